# The desktop search's extractor plug-in (importer/) is a Qt 5 and KF5 project of its own:
# KF5FileMetaData's package asks for Qt6Core5Compat as soon as Qt6::Core is known, so it
# cannot be found in this project. It builds as an external project with this project's
# compiler, flags and options, into JUVO_IMPORTER_BINARY_DIR, on every build (a no-op
# rebuild is quick); tests/importer and tests/fuzz run what it builds.
include(ExternalProject)

set(JUVO_IMPORTER_BINARY_DIR ${CMAKE_BINARY_DIR}/importer)
set(JUVO_IMPORTER_JOBS 2 CACHE STRING "Parallel jobs of the importer's build, beside those of the program's")
string(TOUPPER "${CMAKE_BUILD_TYPE}" juvo_build_type)

ExternalProject_Add(juvo_importer
  SOURCE_DIR ${CMAKE_SOURCE_DIR}/importer
  BINARY_DIR ${JUVO_IMPORTER_BINARY_DIR}
  CMAKE_GENERATOR ${CMAKE_GENERATOR}
  CMAKE_CACHE_ARGS
    -DCMAKE_BUILD_TYPE:STRING=${CMAKE_BUILD_TYPE}
    -DCMAKE_CXX_COMPILER:FILEPATH=${CMAKE_CXX_COMPILER}
    -DCMAKE_CXX_COMPILER_LAUNCHER:STRING=${CMAKE_CXX_COMPILER_LAUNCHER}
    -DCMAKE_CXX_FLAGS:STRING=${CMAKE_CXX_FLAGS}
    -DCMAKE_CXX_FLAGS_${juvo_build_type}:STRING=${CMAKE_CXX_FLAGS_${juvo_build_type}}
    -DCMAKE_EXE_LINKER_FLAGS:STRING=${CMAKE_EXE_LINKER_FLAGS}
    -DCMAKE_MODULE_LINKER_FLAGS:STRING=${CMAKE_MODULE_LINKER_FLAGS}
    -DCMAKE_EXPORT_COMPILE_COMMANDS:BOOL=${CMAKE_EXPORT_COMPILE_COMMANDS}
    -DJUVO_WERROR:BOOL=${JUVO_WERROR}
    -DJUVO_SANITIZE:BOOL=${JUVO_SANITIZE}
    -DJUVO_FUZZ:BOOL=${JUVO_FUZZ}
    -DJUVO_BENCHMARKS:BOOL=${JUVO_BENCHMARKS}
  BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> -j ${JUVO_IMPORTER_JOBS}
  BUILD_ALWAYS ON
  INSTALL_COMMAND "")
