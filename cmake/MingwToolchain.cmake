# The body of the toolchain files for Debian's mingw-w64 cross compilers.
# Set HARLEQUAY_MINGW_TRIPLE before including it.
set(CMAKE_SYSTEM_NAME Windows)

# The "-posix" thread variant: the "-win32" one has no std::thread or
# std::mutex, which GoogleTest needs.
set(CMAKE_C_COMPILER ${HARLEQUAY_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${HARLEQUAY_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${HARLEQUAY_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${HARLEQUAY_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Each program is one .exe with the C and C++ runtimes and winpthreads inside,
# so nothing has to be copied beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Test programs and gtest run under Wine. HARLEQUAY_WINE names the loader
# binary; set it when the toolchain file's names and paths do not find it.
if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
    find_program(HARLEQUAY_WINE NAMES ${HARLEQUAY_WINE_NAMES} PATHS ${HARLEQUAY_WINE_PATHS})
    if(HARLEQUAY_WINE)
        set(CMAKE_CROSSCOMPILING_EMULATOR ${HARLEQUAY_WINE})
    endif()
endif()
