# Cross-building for 32-bit Windows with Debian's MinGW-w64 (the -posix compilers: the
# default ones reject std::thread and std::mutex). Everything is linked statically, so
# nothing but Windows' own DLLs sits beside the exe, and test discovery under Wine finds
# no MinGW runtime missing. KAVURO_WINDOWS_LIBS is the folder scripts/build-windows-libs
# built PCRE2 and curl into.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)
set(triple i686-w64-mingw32)
set(CMAKE_C_COMPILER ${triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${triple}-g++-posix)
set(CMAKE_RC_COMPILER ${triple}-windres)
set(CMAKE_AR ${triple}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${triple}-ranlib CACHE FILEPATH "")

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Windows 7 SP1 and every Windows after it: Kavuro and every library built with this file
# see no declaration newer than Windows 7, so that nothing newer is imported; what newer
# Windows add (the DPI calls) is looked up at run time.
set(CMAKE_C_FLAGS_INIT "-D_WIN32_WINNT=0x0601 -DWINVER=0x0601")
set(CMAKE_CXX_FLAGS_INIT "-D_WIN32_WINNT=0x0601 -DWINVER=0x0601")

if(NOT KAVURO_WINDOWS_LIBS AND DEFINED ENV{KAVURO_WINDOWS_LIBS})
    set(KAVURO_WINDOWS_LIBS $ENV{KAVURO_WINDOWS_LIBS})
endif()
set(KAVURO_WINDOWS_LIBS "${KAVURO_WINDOWS_LIBS}" CACHE PATH "PCRE2 and curl built for Windows")
# try_compile projects see the same settings.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KAVURO_WINDOWS_LIBS)

set(CMAKE_FIND_ROOT_PATH /usr/${triple} ${KAVURO_WINDOWS_LIBS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config reads only the libraries built for Windows, never the build machine's.
if(KAVURO_WINDOWS_LIBS)
    set(ENV{PKG_CONFIG_LIBDIR} "${KAVURO_WINDOWS_LIBS}/lib/pkgconfig")
    set(ENV{PKG_CONFIG_PATH} "")
    set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
endif()

# Tests run under Wine (test discovery runs them too), in a prefix of the build's own, so
# that two builds' runs never end each other's Wine.
set(CMAKE_CROSSCOMPILING_EMULATOR env KAVURO_WINEPREFIX=${CMAKE_BINARY_DIR}/wine-prefix
    ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run)
