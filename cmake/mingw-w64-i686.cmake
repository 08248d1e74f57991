# Cross build for 32-bit (x86) Windows 10 and later with Debian's mingw-w64 (posix threads):
# the build that binds a 32-bit hiddfu.dll.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(VANTEL3_MINGW_TRIPLE i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
