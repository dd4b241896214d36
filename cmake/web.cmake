# The browser build's libraries: the same target names as cmake/dependencies.cmake, made
# from the WebAssembly prefix that scripts/build-web-deps.sh fills (IRONCOG_WEB_DEPS).
# Configured under emcmake; `make web` does it all.
if(NOT IRONCOG_WEB_DEPS OR NOT EXISTS "${IRONCOG_WEB_DEPS}/.built")
  message(FATAL_ERROR "IRONCOG_WEB_DEPS must name the prefix scripts/build-web-deps.sh made (`make web` does it)")
endif()
find_package(Threads REQUIRED)

# What the standard library of Debian's emscripten (libc++ 13) lacks of C++20 and the code
# uses: <coroutine> and std::bit_cast (cmake/web-compat/).
add_compile_options("SHELL:-isystem ${CMAKE_SOURCE_DIR}/cmake/web-compat")
# clang 14 takes std::experimental's coroutine types with a warning on every co_await.
add_compile_options(-Wno-deprecated-experimental-coroutine)
# A routine hands over to the one it waits for by a tail call (symmetric transfer), which
# WebAssembly makes with its tail-call instructions (every current browser has them). Only
# those: clang 14 turns other calls in tail position into tail calls that lose arguments
# passed by value on the stack (a Vec3), hence no sibling-call optimisation.
add_compile_options(-mtail-call -fno-optimize-sibling-calls)
add_link_options(-mtail-call)
# clang 14 crashes splitting some coroutines at -O2 and above; -Os is also the smaller.
if(NOT CMAKE_BUILD_TYPE STREQUAL "MinSizeRel")
  message(FATAL_ERROR "The browser build is configured with CMAKE_BUILD_TYPE=MinSizeRel (`make web` does it)")
endif()

# web_library(NAME INCLUDE_DIR LIBS...): an imported target over static libraries of the prefix.
function(web_library name include_dir)
  add_library(${name} INTERFACE IMPORTED GLOBAL)
  set(libs "")
  foreach(lib ${ARGN})
    list(APPEND libs "${IRONCOG_WEB_DEPS}/lib/lib${lib}.a")
  endforeach()
  set_target_properties(${name} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${IRONCOG_WEB_DEPS}/include/${include_dir}"
                                           INTERFACE_LINK_LIBRARIES "${libs}")
endfunction()

web_library(PkgConfig::SDL2 SDL2 SDL2)
web_library(PkgConfig::BULLET bullet BulletDynamics BulletCollision LinearMath)
web_library(PkgConfig::SQLITE3 "" sqlite3)
web_library(PkgConfig::RE2 "" re2)
web_library(PkgConfig::ENET "" enet)
web_library(PkgConfig::NETTLE "" nettle)
web_library(ZLIB::ZLIB "" z)
web_library(ironcog_stb stb stb)
web_library(ironcog_recast recastnavigation DetourCrowd Detour Recast)
# Its headers are included both as <recastnavigation/X.h> and as <X.h>.
set_property(TARGET ironcog_recast APPEND PROPERTY INTERFACE_INCLUDE_DIRECTORIES "${IRONCOG_WEB_DEPS}/include")
web_library(nlohmann_json::nlohmann_json "")
# WebGL 2 comes with emscripten's own GL ES headers: there is no loader to link.
add_library(PkgConfig::EPOXY INTERFACE IMPORTED GLOBAL)

# What the page's program is linked with: WebGL 2 only, SDL's web audio, the memory it
# grows into, the preference store's folder kept in IndexedDB, the browser's WebSocket for
# multiplayer, and the assets packed in.
set(IRONCOG_WEB_LINK_OPTIONS
    -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2 -sFULL_ES3=0
    -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=134217728
    -sEXIT_RUNTIME=0 -sENVIRONMENT=web -sMODULARIZE=0
    -sEXPORTED_RUNTIME_METHODS=ccall,cwrap,FS -sEXPORTED_FUNCTIONS=_main,_ironcog_console
    # SDL's web audio calls helpers of emscripten's own library (named in a file: their
    # names start with a dollar sign, which no shell or make should see).
    -sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=@${CMAKE_SOURCE_DIR}/cmake/web-library-funcs.json
    -lidbfs.js -lwebsocket.js)
