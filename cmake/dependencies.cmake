# Third-party libraries, each wrapped in an imported target so that only the
# engine folder that owns a library links against it.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

pkg_check_modules(BULLET REQUIRED IMPORTED_TARGET bullet)
if(NOT IRONCOG_SERVER_ONLY)
  pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
  pkg_check_modules(EPOXY REQUIRED IMPORTED_TARGET epoxy)
endif()
pkg_check_modules(SQLITE3 REQUIRED IMPORTED_TARGET sqlite3)
pkg_check_modules(RE2 REQUIRED IMPORTED_TARGET re2)
pkg_check_modules(ENET REQUIRED IMPORTED_TARGET libenet)
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
pkg_check_modules(OPENSSL REQUIRED IMPORTED_TARGET openssl)
pkg_check_modules(MICROHTTPD REQUIRED IMPORTED_TARGET libmicrohttpd)
pkg_check_modules(NETTLE REQUIRED IMPORTED_TARGET nettle)
# WebSocket frames for the server's browser players (Debian ships its CMake package only).
find_package(wslay REQUIRED)
find_package(ZLIB REQUIRED)
find_package(nlohmann_json 3 REQUIRED)

add_library(ironcog_stb INTERFACE)
target_include_directories(ironcog_stb SYSTEM INTERFACE /usr/include/stb)
target_link_libraries(ironcog_stb INTERFACE stb)

add_library(ironcog_recast INTERFACE)
target_include_directories(ironcog_recast SYSTEM INTERFACE /usr/include/recastnavigation)
target_link_libraries(ironcog_recast INTERFACE DetourCrowd Detour Recast)

if(IRONCOG_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()
if(IRONCOG_BENCH)
  find_package(benchmark REQUIRED)
endif()
