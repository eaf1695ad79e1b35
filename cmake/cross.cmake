# SPDX-License-Identifier: GPL-2.0-or-later
# Toolchain for a Debian cross build: cmake -DCMAKE_TOOLCHAIN_FILE=cmake/cross.cmake
#   -DSUITE_CROSS_ARCH=<i386|s390x|armhf|arm64> [-DSUITE_CROSS_SYSROOT=<tree>]
# Without a sysroot the target's libraries come from the host's multiarch
# directories; with one, from that tree (the emulator loads them from it too).
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES SUITE_CROSS_ARCH SUITE_CROSS_SYSROOT)

set(triplet_i386 i686-linux-gnu)
set(triplet_s390x s390x-linux-gnu)
set(triplet_armhf arm-linux-gnueabihf)
set(triplet_arm64 aarch64-linux-gnu)
set(multiarch_i386 i386-linux-gnu)
set(qemu_s390x qemu-s390x)
set(qemu_armhf qemu-arm)
set(qemu_arm64 qemu-aarch64)

set(triplet ${triplet_${SUITE_CROSS_ARCH}})
if(NOT triplet)
  message(FATAL_ERROR "SUITE_CROSS_ARCH must be one of i386, s390x, armhf, arm64")
endif()
set(multiarch ${multiarch_${SUITE_CROSS_ARCH}})
if(NOT multiarch)
  set(multiarch ${triplet})
endif()

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${SUITE_CROSS_ARCH})
set(CMAKE_CXX_COMPILER ${triplet}-g++)
# GCC 12 sees overlapping copies in std::string's inlined code on 32-bit
# targets where there are none.
set(CMAKE_CXX_FLAGS_INIT -Wno-restrict)
set(root "")
if(SUITE_CROSS_SYSROOT)
  set(CMAKE_SYSROOT ${SUITE_CROSS_SYSROOT})
  set(root ${SUITE_CROSS_SYSROOT})
  set(ENV{PKG_CONFIG_SYSROOT_DIR} ${root})
endif()
set(ENV{PKG_CONFIG_LIBDIR} ${root}/usr/lib/${multiarch}/pkgconfig:${root}/usr/share/pkgconfig)
# i386 programs run on the x86-64 kernel as they are.
if(qemu_${SUITE_CROSS_ARCH})
  set(CMAKE_CROSSCOMPILING_EMULATOR ${qemu_${SUITE_CROSS_ARCH}} -L ${root}/)
endif()

set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
