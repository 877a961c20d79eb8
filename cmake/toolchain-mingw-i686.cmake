# SPDX-License-Identifier: BSD-2-Clause
# Cross build of the 32-bit Windows DLL with mingw-w64 (Debian g++-mingw-w64-i686).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(QZ_MINGW_PREFIX i686-w64-mingw32)
set(CMAKE_C_COMPILER ${QZ_MINGW_PREFIX}-gcc)
set(CMAKE_CXX_COMPILER ${QZ_MINGW_PREFIX}-g++)
set(CMAKE_RC_COMPILER ${QZ_MINGW_PREFIX}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${QZ_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# The Linux-only parts (tools, benchmarks) have no Windows build; the tests
# are the DLL's host tests alone (tests/CMakeLists.txt).
set(QZ_BUILD_TOOLS OFF CACHE BOOL "" FORCE)
set(QZ_BUILD_BENCH OFF CACHE BOOL "" FORCE)
