# SPDX-License-Identifier: BSD-2-Clause
# The shared part of the Linux cross toolchain files: QZ_CROSS_TRIPLET names
# the Debian cross compiler, its runtime directory /usr/<triplet> and the
# multiarch directories of the target's libraries; QZ_CROSS_DEB_ARCH is
# Debian's name of the architecture.
set(CMAKE_C_COMPILER ${QZ_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${QZ_CROSS_TRIPLET}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${QZ_CROSS_TRIPLET})

# Test programs, test discovery and try-runs go through the user-mode
# emulator, with the cross runtime as the target's root for the loader.
string(REGEX REPLACE "-.*$" "" qz_cross_cpu ${QZ_CROSS_TRIPLET})
find_program(QZ_CROSS_EMULATOR qemu-${qz_cross_cpu}-static)
if(NOT QZ_CROSS_EMULATOR)
  message(FATAL_ERROR "qemu-${qz_cross_cpu}-static not found (Debian package qemu-user-static)")
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR ${QZ_CROSS_EMULATOR} -L /usr/${QZ_CROSS_TRIPLET})

# The cross runtime under /usr/<triplet>, the multiarch libraries under
# /usr/lib/<triplet>; programs are the build machine's.
set(CMAKE_FIND_ROOT_PATH /usr/${QZ_CROSS_TRIPLET} /)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config answers for the target's libraries only: without this it finds
# the build machine's GStreamer, VLC and libpng, whose plugins and hosts are
# not part of a cross build.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${QZ_CROSS_TRIPLET}/pkgconfig:/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")

# Debian's multiarch library directory, which GNUInstallDirs chooses only for
# native builds.
set(CMAKE_INSTALL_LIBDIR lib/${QZ_CROSS_TRIPLET} CACHE PATH "Object code libraries (lib/<triplet>)")

# Debian's name of the target, for the Architecture field of the packages
# (CPack would take the build machine's).
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${QZ_CROSS_DEB_ARCH})

# qzproc needs the target's FFmpeg; the cross build is the library, its
# tests and (where the target's Google Benchmark is installed) the benchmarks.
set(QZ_BUILD_TOOLS OFF CACHE BOOL "" FORCE)
