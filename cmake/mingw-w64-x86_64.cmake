# Cross-compiling for 64-bit Windows with mingw-w64, tests run under Wine.
# The -posix compilers are named outright: when both thread models are installed the
# plain names point at the win32 model, whose libstdc++ has no std::mutex or std::thread.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(MINGW_TRIPLET x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MINGW_TRIPLET}-g++-posix)
set(CMAKE_ASM_COMPILER ${MINGW_TRIPLET}-gcc-posix)
set(CMAKE_RC_COMPILER ${MINGW_TRIPLET}-windres)

# giflib, libpng and libwebp are built into this prefix by cmake/windows-deps.sh.
set(ANIGIF_WINDOWS_DEPS "${CMAKE_CURRENT_LIST_DIR}/../build-windows/deps" CACHE PATH
    "Prefix holding the static giflib, libpng and libwebp built for Windows")
set(CMAKE_FIND_ROOT_PATH /usr/${MINGW_TRIPLET} ${ANIGIF_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)

# Nothing to ship beside the programs: the C and C++ runtimes and winpthreads go inside.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Test programs and the build-time steps (the assets, the stored design) run through Wine.
find_program(ANIGIF_WINE NAMES wine wine-stable REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${ANIGIF_WINE})
