# Every outside library the system links, found once here so that each Source/ folder only names targets.
find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Widgets PrintSupport Network)
# A second launch hands its files to the running instance over the session bus.
find_package(Qt6 6.4 REQUIRED COMPONENTS DBus)
find_package(PkgConfig REQUIRED)
find_package(SQLite3 REQUIRED)
find_package(ZLIB REQUIRED)
find_package(ICU 72 REQUIRED COMPONENTS uc i18n)
pkg_check_modules(PLIST REQUIRED IMPORTED_TARGET libplist-2.0)
# PDF editing (links, empty documents, page insertion) and PDF rendering.
pkg_check_modules(QPDF REQUIRED IMPORTED_TARGET libqpdf)
find_package(Qt6 6.4 REQUIRED COMPONENTS Pdf)
pkg_check_modules(SYSTEMD REQUIRED IMPORTED_TARGET libsystemd)
# Scripts of the console and of layout placeholders.
find_package(Qt6 6.4 REQUIRED COMPONENTS Qml)
# Backups and archives; payment QR codes.
find_package(LibArchive REQUIRED)
pkg_check_modules(QRENCODE REQUIRED IMPORTED_TARGET libqrencode)
# The interchange file; the HTTP service's TLS, digests, JSON and service announcement.
find_package(LibXml2 REQUIRED)
find_package(OpenSSL 3 REQUIRED)
find_package(nlohmann_json 3 REQUIRED)
pkg_check_modules(AVAHI REQUIRED IMPORTED_TARGET avahi-client)
# Avahi asks for -D_REENTRANT, which changes nothing for g++ (its _GNU_SOURCE already selects the newer
# POSIX level the macro would) but makes GCC refuse the shared precompiled headers in the two libraries
# that use Avahi: without it they reuse them instead of each precompiling a set of its own.
set_property(TARGET PkgConfig::AVAHI PROPERTY INTERFACE_COMPILE_OPTIONS "")
# The SMTP password in the desktop's secret service.
pkg_check_modules(LIBSECRET REQUIRED IMPORTED_TARGET libsecret-1)

if(AMBREL_BUILD_TESTS)
    find_package(GTest REQUIRED)
    # Widget tests type and click through QTest.
    find_package(Qt6 6.4 REQUIRED COMPONENTS Test)
    # The end-to-end tests follow the windows of the application's display from the X server's notices.
    pkg_check_modules(XCB REQUIRED IMPORTED_TARGET xcb)
endif()
if(AMBREL_BUILD_BENCH)
    find_package(benchmark REQUIRED)
endif()
