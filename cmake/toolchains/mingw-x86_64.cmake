# Cross-build for x86_64 Windows with Debian's MinGW-w64 (posix thread model, for std::thread).
# Tests run through Wine as CTest's cross-compiling emulator.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
# The static Qt (with libjpeg) that scripts/qt-mingw.sh builds lives in a cache folder of its own.
if(CW_QT_MINGW_PREFIX)
    list(APPEND CMAKE_FIND_ROOT_PATH "${CW_QT_MINGW_PREFIX}")
    list(APPEND CMAKE_PREFIX_PATH "${CW_QT_MINGW_PREFIX}")
    list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES CW_QT_MINGW_PREFIX)
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Debian puts the 64-bit loader outside PATH.
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/lib/wine/wine64)
