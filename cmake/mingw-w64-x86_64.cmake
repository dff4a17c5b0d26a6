# Cross-compiling for 64-bit Windows with Debian's mingw-w64 (POSIX thread model) on Linux.
# VANTLE_WIN_PREFIX (cache or environment) names the folder the cross-built dependencies were
# installed into; it becomes the only place CMake and pkg-config look for libraries.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${_triple}-windres)
set(CMAKE_AR ${_triple}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${_triple}-gcc-ranlib-posix CACHE FILEPATH "")

if(NOT VANTLE_WIN_PREFIX AND DEFINED ENV{VANTLE_WIN_PREFIX})
  set(VANTLE_WIN_PREFIX $ENV{VANTLE_WIN_PREFIX})
endif()
# try_compile projects re-read this file without the cache; pass the prefix on to them.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VANTLE_WIN_PREFIX)

set(CMAKE_FIND_ROOT_PATH /usr/${_triple})
if(VANTLE_WIN_PREFIX)
  list(APPEND CMAKE_FIND_ROOT_PATH ${VANTLE_WIN_PREFIX})
  list(APPEND CMAKE_PREFIX_PATH ${VANTLE_WIN_PREFIX})
  # pkg-config must never see the host's .pc files.
  set(ENV{PKG_CONFIG_LIBDIR} ${VANTLE_WIN_PREFIX}/lib/pkgconfig:${VANTLE_WIN_PREFIX}/share/pkgconfig)
  set(ENV{PKG_CONFIG_PATH} "")
  set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The GCC and C++ run-times and winpthread are linked into each program, so only the DLLs we
# ship (SDL2.dll) are needed beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")
