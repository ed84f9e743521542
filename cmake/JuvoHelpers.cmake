# Qt and standard headers that most sources include: precompiled once a library and
# once for all tests, since parsing them is most of each file's compile time.
set(JUVO_PCH_HEADERS
  <algorithm> <cmath> <functional> <memory> <optional> <utility> <vector>
  <QByteArray> <QCoreApplication> <QDateTime> <QDir> <QFile> <QFileInfo> <QHash> <QList>
  <QLocale> <QMap> <QMetaType> <QObject> <QPointer> <QSet> <QString> <QStringList>
  <QTimeZone> <QTimer> <QUrl> <QVariant> <QVariantMap>
  <QColor> <QImage> <QPainter> <QTextCharFormat> <QTextCursor> <QTextDocument>)

# How the tests' own files go through moc (_juvo_moc_own_files), and the compiler's own
# macros, which moc reads before the headers when it needs them.
set(JUVO_MOC_OWN_FILE ${CMAKE_CURRENT_LIST_DIR}/moc-own-file.sh)
set(JUVO_MOC_PREDEFINES ${CMAKE_BINARY_DIR}/moc_predefs.h)
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -std=c++20 -dM -E -x c++ /dev/null
  OUTPUT_FILE ${JUVO_MOC_PREDEFINES} COMMAND_ERROR_IS_FATAL ANY)

# juvo_speed_up_libraries(dir)
# Gives every juvo_* library under dir its precompiled headers (and batched sources
# where JUVO_UNITY is on), so that libraries added later get them without asking.
function(juvo_speed_up_libraries dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(target MATCHES "^juvo_" AND type MATCHES "^(STATIC|SHARED)_LIBRARY$")
      if(JUVO_PCH)
        target_precompile_headers(${target} PRIVATE ${JUVO_PCH_HEADERS})
      endif()
      # A library whose sources clash when batched turns UNITY_BUILD off itself.
      get_target_property(unity ${target} UNITY_BUILD)
      if(JUVO_UNITY AND NOT unity STREQUAL "OFF")
        set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${JUVO_UNITY_BATCH_SIZE})
        # One batch takes in the sources otherwise compiled alone, so that a file-local name
        # defined twice anywhere in the library shows.
        if(JUVO_UNITY_BATCH_SIZE EQUAL 0)
          get_target_property(sources ${target} SOURCES)
          set_source_files_properties(${sources} TARGET_DIRECTORY ${target} PROPERTIES SKIP_UNITY_BUILD_INCLUSION OFF)
        endif()
        # GCC takes a batched file for a header and warns of classes that use its
        # file-local types, which are file-local themselves.
        if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
          target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
        endif()
      endif()
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    juvo_speed_up_libraries(${subdir})
  endforeach()
endfunction()

# Whether linking the given libraries brings Qt Widgets' compile definitions.
function(_juvo_uses_widgets out)
  set(result OFF)
  foreach(lib IN LISTS ARGN)
    if(lib STREQUAL "Qt6::Widgets")
      set(result ON)
    elseif(TARGET ${lib} AND lib MATCHES "^juvo_")
      get_target_property(deps ${lib} INTERFACE_LINK_LIBRARIES)
      if(deps)
        _juvo_uses_widgets(sub ${deps})
        if(sub)
          set(result ON)
        endif()
      endif()
    endif()
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# Coverage guides only the fuzz targets through the libraries they run: a test's own files
# are compiled without its instrumentation, which costs a quarter of their compile time.
function(_juvo_without_coverage target)
  get_target_property(options ${target} COMPILE_OPTIONS)
  if(options)
    list(REMOVE_ITEM options -fsanitize=fuzzer-no-link)
    set_target_properties(${target} PROPERTIES COMPILE_OPTIONS "${options}")
  endif()
endfunction()

# The test executables of a folder share one precompiled header (one more for widget
# tests, whose test main differs); so do the fuzz targets. Its target has exactly their
# compile definitions, as the compilers refuse a header precompiled under other macros.
function(_juvo_reuse_test_pch target kind)
  if(NOT JUVO_PCH)
    return()
  endif()
  set(qt Qt6::Core Qt6::Gui Qt6::Network)
  set(headers ${JUVO_PCH_HEADERS})
  _juvo_uses_widgets(widgets ${ARGN})
  if(widgets)
    list(APPEND qt Qt6::Widgets)
    # Widget tests parse most of Qt Widgets through the kit's headers anyway.
    list(APPEND headers <QtWidgets>)
    string(APPEND kind _widgets)
  endif()
  if(kind MATCHES "^test")
    list(APPEND qt Qt6::Test)
    list(APPEND headers <QTest> <QSignalSpy> <QTemporaryDir>)
  endif()
  file(RELATIVE_PATH folder ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  string(MAKE_C_IDENTIFIER "juvo_pch_${folder}_${kind}" pch)
  if(NOT TARGET ${pch})
    file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/${pch}.cpp "")
    add_library(${pch} OBJECT ${CMAKE_CURRENT_BINARY_DIR}/${pch}.cpp)
    set_target_properties(${pch} PROPERTIES AUTOMOC OFF)
    target_link_libraries(${pch} PRIVATE ${qt})
    target_precompile_headers(${pch} PRIVATE ${headers})
    if(kind MATCHES "^test")
      _juvo_without_coverage(${pch})
    endif()
  endif()
  target_precompile_headers(${target} REUSE_FROM ${pch})
endfunction()

# Runs moc on a test's or fuzz target's own files by moc-own-file.sh, which gives moc the
# target's include paths only when the file needs them, instead of AUTOMOC, which always
# does. A file with a conditional keeps AUTOMOC for its target, as moc without the headers
# would not know their macros. A source file gets <name>.moc, which it includes itself; a
# header gets moc_<name>.cpp, compiled beside.
function(_juvo_moc_own_files target)
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/${target}_moc)
  set(jobs)
  foreach(source IN LISTS ARGN)
    get_filename_component(path ${source} ABSOLUTE)
    file(STRINGS ${path} marks REGEX "Q_OBJECT|Q_GADGET|Q_NAMESPACE")
    if(NOT marks)
      continue()
    endif()
    file(STRINGS ${path} conditionals REGEX "^[ \t]*#[ \t]*if")
    if(conditionals)
      return()
    endif()
    get_filename_component(base ${source} NAME_WE)
    if(source MATCHES "\\.cpp$")
      list(APPEND jobs ${path} ${dir}/${base}.moc)
    else()
      list(APPEND jobs ${path} ${dir}/moc_${base}.cpp)
    endif()
  endforeach()
  set_target_properties(${target} PROPERTIES AUTOMOC OFF)
  if(NOT jobs)
    return()
  endif()
  set(definitions "$<TARGET_PROPERTY:${target},COMPILE_DEFINITIONS>")
  set(includes "$<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>")
  set(outs)
  while(jobs)
    list(POP_FRONT jobs path out)
    add_custom_command(OUTPUT ${out}
      COMMAND ${JUVO_MOC_OWN_FILE} $<TARGET_FILE:Qt6::moc> ${path} ${out} ${JUVO_MOC_PREDEFINES}
        "$<$<BOOL:${definitions}>:-D$<JOIN:${definitions},;-D>>" --
        "$<$<BOOL:${includes}>:-I$<JOIN:${includes},;-I>>"
      DEPENDS ${path} Qt6::moc ${JUVO_MOC_OWN_FILE}
      COMMAND_EXPAND_LISTS VERBATIM)
    list(APPEND outs ${out})
    if(out MATCHES "\\.cpp$")
      target_sources(${target} PRIVATE ${out})
    endif()
  endwhile()
  # A target of their own, so that moc waits for none of the libraries the test links.
  add_custom_target(${target}_moc DEPENDS ${outs})
  add_dependencies(${target} ${target}_moc)
  target_include_directories(${target} PRIVATE ${dir})
endfunction()

# juvo_add_test(NAME SOURCES ... LIBS ... [LABELS ...] [ENVIRONMENT ...] [FIXTURES ...] [LAUNCHER ...])
# The environment of a test run with a home and XDG folders of its own, so that no test
# touches the user's settings, data or caches, and a fixed zone and locale.
set(JUVO_FRESH_HOME ${CMAKE_CURRENT_LIST_DIR}/fresh-home.sh)
function(_juvo_private_home out name)
  set(home ${CMAKE_BINARY_DIR}/test-home/${name})
  file(MAKE_DIRECTORY ${home}/runtime)
  file(CHMOD ${home}/runtime DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
  set(${out}
    HOME=${home}
    XDG_CONFIG_HOME=${home}/config
    XDG_DATA_HOME=${home}/data
    XDG_CACHE_HOME=${home}/cache
    XDG_RUNTIME_DIR=${home}/runtime
    TZ=America/New_York
    LC_ALL=C.UTF-8
    PARENT_SCOPE)
endfunction()

# One QtTest executable a test file, run headless with private XDG folders so that
# no test touches the user's settings, data or caches. LAUNCHER is a command that
# runs the test executable (given as its last argument), e.g. inside a private
# session bus.
function(juvo_add_test name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS;LABELS;ENVIRONMENT;FIXTURES;LAUNCHER" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE Qt6::Test ${T_LIBS})
  # Tests in a subfolder include the shared support headers of their layer's test folder.
  target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  _juvo_without_coverage(${name})
  _juvo_reuse_test_pch(${name} test ${T_LIBS})
  _juvo_moc_own_files(${name} ${T_SOURCES})
  add_test(NAME ${name} COMMAND ${JUVO_FRESH_HOME} ${T_LAUNCHER} $<TARGET_FILE:${name}>)
  _juvo_private_home(home ${name})
  set(env QT_QPA_PLATFORM=offscreen ${home} JUVO_TEST_DATA=${CMAKE_CURRENT_SOURCE_DIR}/data ${T_ENVIRONMENT})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}" TIMEOUT ${T_TIMEOUT} LABELS "${T_LABELS}")
  if(T_FIXTURES)
    set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED "${T_FIXTURES}")
  endif()
endfunction()

# juvo_add_x11_test(NAME TARGET test [FUNCTIONS ...] [ENVIRONMENT ...])
# Functions of a test executable run again on a virtual X server, where windows, their
# placement, focus and the X selection are real. No session bus: the X11 platform would
# otherwise look for one (and leak when none answers).
function(juvo_add_x11_test name)
  cmake_parse_arguments(X "" "TARGET" "FUNCTIONS;ENVIRONMENT" ${ARGN})
  add_test(NAME ${name} COMMAND ${JUVO_FRESH_HOME} xvfb-run -a -s "-screen 0 1280x1024x24" $<TARGET_FILE:${X_TARGET}> ${X_FUNCTIONS})
  _juvo_private_home(home ${name})
  # Mesa's driver, unloaded at exit, takes the only pointer to some of its memory with it;
  # only the full unwinder reaches the callers that the suppressions name.
  set(env QT_QPA_PLATFORM=xcb DBUS_SESSION_BUS_ADDRESS=disabled: ${home}
    LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/lsan.supp:fast_unwind_on_malloc=0 ${X_ENVIRONMENT})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}" TIMEOUT 120)
endfunction()

# juvo_add_fuzzer(NAME SOURCES ... LIBS ... [CORPUS dir] [SECONDS n] [EXTERNAL path])
# A libFuzzer target, run by CTest for a bounded time over its seed corpus. The fixed
# seed makes the suite's short run repeatable; longer runs by hand explore further.
# EXTERNAL runs a target that another project builds (the importer's) instead.
function(juvo_add_fuzzer name)
  cmake_parse_arguments(F "" "CORPUS;SECONDS;EXTERNAL" "SOURCES;LIBS" ${ARGN})
  if(F_EXTERNAL)
    set(command ${F_EXTERNAL})
  else()
    set(command ${name})
    add_executable(${name} ${F_SOURCES})
    target_link_libraries(${name} PRIVATE ${F_LIBS})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    _juvo_reuse_test_pch(${name} fuzz ${F_LIBS})
    _juvo_moc_own_files(${name} ${F_SOURCES})
  endif()
  if(NOT F_SECONDS)
    set(F_SECONDS 20)
  endif()
  set(work ${CMAKE_CURRENT_BINARY_DIR}/${name}-corpus)
  file(MAKE_DIRECTORY ${work})
  add_test(NAME ${name}
    COMMAND ${command} -seed=1 -max_total_time=${F_SECONDS} -rss_limit_mb=2048 -timeout=10 -print_final_stats=1 ${work} ${F_CORPUS})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ASAN_OPTIONS=detect_leaks=1;UBSAN_OPTIONS=print_stacktrace=1"
    TIMEOUT 300 LABELS fuzz)
endfunction()
