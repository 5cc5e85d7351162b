# Text reaches Windows as UTF-16: the API's plain names are its wide-character ones.
add_compile_definitions(UNICODE _UNICODE)
# mingw's GCC at -O3 reports std::string members of constant test tables as maybe
# uninitialised in their static initialisers; the Linux build (same GCC release) does not.
add_compile_options(-Wno-maybe-uninitialized)

# The libraries of the Windows build: static giflib, libpng and libwebp from cmake/windows-deps.sh,
# mingw-w64's zlib, and GoogleTest built here from the sources Debian installs. Targets
# carry the names the Linux build gives them, so the layer files stay the same.
find_library(GIF_LIBRARY gif REQUIRED)
find_path(GIF_INCLUDE_DIR gif_lib.h REQUIRED)
find_library(PNG_STATIC_LIBRARY png REQUIRED)
find_path(PNG_STATIC_INCLUDE_DIR png.h REQUIRED)
# The static archive, not the import library of zlib1.dll beside it.
find_library(ZLIB_LIBRARY NAMES libz.a REQUIRED)
find_package(ZLIB REQUIRED)
add_library(PkgConfig::PNG INTERFACE IMPORTED)
set_target_properties(PkgConfig::PNG PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES "${PNG_STATIC_INCLUDE_DIR}"
  INTERFACE_LINK_LIBRARIES "${PNG_STATIC_LIBRARY};ZLIB::ZLIB")
# libwebp's three static libraries, under the names pkg-config gives them on Linux; the
# animation decoder and the encoder's animation writer sit on libwebp itself.
find_path(WEBP_STATIC_INCLUDE_DIR webp/decode.h REQUIRED)
foreach(lib WEBP WEBPDEMUX WEBPMUX)
  string(TOLOWER ${lib} name)
  find_library(${lib}_STATIC_LIBRARY NAMES lib${name}.a REQUIRED)
  add_library(PkgConfig::${lib} INTERFACE IMPORTED)
  set_target_properties(PkgConfig::${lib} PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${WEBP_STATIC_INCLUDE_DIR}"
    INTERFACE_LINK_LIBRARIES "${${lib}_STATIC_LIBRARY}")
endforeach()
set_property(TARGET PkgConfig::WEBPDEMUX PkgConfig::WEBPMUX APPEND PROPERTY INTERFACE_LINK_LIBRARIES PkgConfig::WEBP)
# There is no X server to talk to on Windows; the tests that need one are Linux-only.
add_library(PkgConfig::X11 INTERFACE IMPORTED)
find_package(Threads REQUIRED)

set(GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources (Debian's googletest package)")
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
add_subdirectory(${GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
foreach(target gtest gtest_main gmock gmock_main)
  # Their warnings are not ours to fix.
  target_compile_options(${target} PRIVATE -w)
endforeach()

# Test lists are read from the test programs when CTest runs, under Wine, not while building.
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
