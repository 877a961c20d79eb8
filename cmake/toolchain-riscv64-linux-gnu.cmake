# SPDX-License-Identifier: BSD-2-Clause
# Cross build for 64-bit RISC-V Linux with Debian's g++-riscv64-linux-gnu: no
# vector rows, the plain ones everywhere. The tests run under
# qemu-riscv64-static. Debian 12 has no riscv64 archive, so there are no
# target libraries beyond the cross C and C++ runtimes (no libjpeg-turbo: the
# JPEG writer's tests skip and say so).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR riscv64)
set(QZ_CROSS_TRIPLET riscv64-linux-gnu)
set(QZ_CROSS_DEB_ARCH riscv64)
include(${CMAKE_CURRENT_LIST_DIR}/QZCrossLinux.cmake)
