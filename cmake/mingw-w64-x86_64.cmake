# Cross build for 64-bit Windows with Debian's mingw-w64 (package g++-mingw-w64-x86-64-posix):
# the POSIX-threads flavour, so std::thread and std::mutex work, with libgcc, libstdc++ and
# winpthreads linked in statically so that the executables need no DLL beside them.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(kzisp_mingw x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${kzisp_mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${kzisp_mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${kzisp_mingw}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${kzisp_mingw})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
# Windows 10 is the oldest Windows the program is built for.
set(CMAKE_C_FLAGS_INIT "-D_WIN32_WINNT=0x0A00 -DWINVER=0x0A00")
set(CMAKE_CXX_FLAGS_INIT "-D_WIN32_WINNT=0x0A00 -DWINVER=0x0A00")

find_program(kzisp_ccache ccache)
if(kzisp_ccache)
    set(CMAKE_C_COMPILER_LAUNCHER ${kzisp_ccache})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${kzisp_ccache})
endif()
