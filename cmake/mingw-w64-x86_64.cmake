# 64-bit Windows. Not released: it runs the test suite under a Wine that can
# run only 64-bit programs (a machine without 32-bit support in its kernel).
set(HARLEQUAY_MINGW_TRIPLE x86_64-w64-mingw32)
# Debian keeps the 64-bit loader out of the PATH; `wine` would try the
# 32-bit one first.
set(HARLEQUAY_WINE_NAMES wine64)
set(HARLEQUAY_WINE_PATHS /usr/lib/wine /usr/lib64/wine /usr/lib/x86_64-linux-gnu/wine)
include(${CMAKE_CURRENT_LIST_DIR}/MingwToolchain.cmake)
