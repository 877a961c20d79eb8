# SPDX-License-Identifier: BSD-2-Clause
# Cross build for 64-bit Arm Linux with Debian's g++-aarch64-linux-gnu; the
# tests run under qemu-aarch64-static (qemu-user-static), called explicitly
# because a build machine need not register binfmt handlers. Libraries of the
# target come from Debian multiarch (dpkg --add-architecture arm64):
# scripts/install-deps.sh --cross.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(QZ_CROSS_TRIPLET aarch64-linux-gnu)
set(QZ_CROSS_DEB_ARCH arm64)
include(${CMAKE_CURRENT_LIST_DIR}/QZCrossLinux.cmake)
