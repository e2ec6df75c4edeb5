# 32-bit Windows, the release build: it runs on every Windows from 32-bit
# editions to today's 64-bit and ARM ones.
set(HARLEQUAY_MINGW_TRIPLE i686-w64-mingw32)
set(HARLEQUAY_WINE_NAMES wine)
set(HARLEQUAY_WINE_PATHS "")
include(${CMAKE_CURRENT_LIST_DIR}/MingwToolchain.cmake)

# Up to 4 GiB of address space on 64-bit Windows instead of 2 GiB.
string(APPEND CMAKE_EXE_LINKER_FLAGS_INIT " -Wl,--large-address-aware")
