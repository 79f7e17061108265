# Cross-compiles for 64-bit Windows with Debian's clang against the MinGW-w64 headers and
# import libraries, linked by the MinGW-w64 linker. Clang finds neither the C++ library of
# the -posix MinGW-w64 GCC (Debian versions its folder "12-posix") nor that it needs
# winpthreads, so both are named here; the C++ library is the one the GCC build uses.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(tavolin_mingw_triple x86_64-w64-mingw32)
set(tavolin_mingw_root /usr/${tavolin_mingw_triple})

file(GLOB tavolin_gcc_dirs LIST_DIRECTORIES true /usr/lib/gcc/${tavolin_mingw_triple}/*-posix)
list(SORT tavolin_gcc_dirs COMPARE NATURAL ORDER DESCENDING)
list(GET tavolin_gcc_dirs 0 tavolin_gcc_dir)
if(NOT IS_DIRECTORY "${tavolin_gcc_dir}/include/c++")
  message(FATAL_ERROR "No -posix MinGW-w64 GCC with a C++ library under /usr/lib/gcc/${tavolin_mingw_triple}")
endif()

set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_C_COMPILER_TARGET ${tavolin_mingw_triple})
set(CMAKE_CXX_COMPILER_TARGET ${tavolin_mingw_triple})
set(CMAKE_RC_COMPILER ${tavolin_mingw_triple}-windres)
set(CMAKE_SYSROOT ${tavolin_mingw_root})

set(CMAKE_CXX_STANDARD_INCLUDE_DIRECTORIES
    ${tavolin_gcc_dir}/include/c++ ${tavolin_gcc_dir}/include/c++/${tavolin_mingw_triple}
    ${tavolin_gcc_dir}/include/c++/backward)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-fuse-ld=lld -static -pthread -L${tavolin_gcc_dir}")

set(CMAKE_FIND_ROOT_PATH ${tavolin_mingw_root})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# Packages too: the host's own GoogleTest (a Linux build) must not be taken for Windows.
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Wine, through a wrapper that starts again a process Wine ended before it began.
set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run.sh")
