# Every dependency is a Debian package installed by scripts/setup.sh.
if(JUVO_HEADLESS)
  find_package(Qt6 6.4 REQUIRED COMPONENTS Core Concurrent Gui Network DBus WebEngineCore Pdf)
else()
  find_package(Qt6 6.4 REQUIRED COMPONENTS Core Concurrent Gui Network Widgets PrintSupport Test DBus Multimedia WebEngineCore Pdf PdfWidgets WebEngineWidgets)
endif()
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

pkg_check_modules(PLIST REQUIRED IMPORTED_TARGET libplist-2.0)
pkg_check_modules(ICU REQUIRED IMPORTED_TARGET icu-uc icu-i18n)

# Intel's decimal floating-point library: the variant with arguments by value,
# no global rounding mode and no global exception flags.
find_path(INTEL_BID_INCLUDE_DIR bid_functions.h REQUIRED)
find_library(INTEL_BID_LIBRARY NAMES libbidgcc000.a bidgcc000 REQUIRED)
add_library(IntelBid::bid STATIC IMPORTED)
set_target_properties(IntelBid::bid PROPERTIES
  IMPORTED_LOCATION ${INTEL_BID_LIBRARY}
  INTERFACE_INCLUDE_DIRECTORIES ${INTEL_BID_INCLUDE_DIR}
  INTERFACE_COMPILE_DEFINITIONS "DECIMAL_CALL_BY_REFERENCE=0;DECIMAL_GLOBAL_ROUNDING=0;DECIMAL_GLOBAL_EXCEPTION_FLAGS=0")

# SHA-1 digests (libssl-dev) and the keychain (qtkeychain-qt6-dev, Secret Service).
find_package(OpenSSL REQUIRED COMPONENTS Crypto)
find_package(Qt6Keychain REQUIRED)
