# SPDX-License-Identifier: GPL-2.0-or-later
# Toolchain for a Debian cross build against a tree of the target's packages
# (scripts/cross-check.sh makes one with mmdebstrap):
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/cross.cmake -DSUITE_CROSS_ARCH=<arch> -DSUITE_CROSS_SYSROOT=<tree>
# The programs run under qemu-user, which loads the tree's libraries, or for
# i386 on this kernel with the tree's loader and libraries.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES SUITE_CROSS_ARCH SUITE_CROSS_SYSROOT)

# For each architecture: the cross compiler's triplet, the multiarch folder
# and the emulator.
set(cross_i386 i686-linux-gnu i386-linux-gnu none)
set(cross_s390x s390x-linux-gnu s390x-linux-gnu qemu-s390x)
set(cross_armhf arm-linux-gnueabihf arm-linux-gnueabihf qemu-arm)
set(cross_armel arm-linux-gnueabi arm-linux-gnueabi qemu-arm)
set(cross_arm64 aarch64-linux-gnu aarch64-linux-gnu qemu-aarch64)
set(cross_ppc64el powerpc64le-linux-gnu powerpc64le-linux-gnu qemu-ppc64le)
set(cross_mips64el mips64el-linux-gnuabi64 mips64el-linux-gnuabi64 qemu-mips64el)

if(NOT DEFINED cross_${SUITE_CROSS_ARCH})
  message(FATAL_ERROR "SUITE_CROSS_ARCH must be one of i386, s390x, armhf, armel, arm64, ppc64el, mips64el")
endif()
if(NOT IS_DIRECTORY "${SUITE_CROSS_SYSROOT}/usr/lib")
  message(FATAL_ERROR "SUITE_CROSS_SYSROOT must name a tree of the target's packages")
endif()
list(GET cross_${SUITE_CROSS_ARCH} 0 triplet)
list(GET cross_${SUITE_CROSS_ARCH} 1 multiarch)
list(GET cross_${SUITE_CROSS_ARCH} 2 emulator)
set(root ${SUITE_CROSS_SYSROOT})

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${SUITE_CROSS_ARCH})
set(CMAKE_CXX_COMPILER ${triplet}-g++)
# GCC 12 sees overlapping copies in std::string's inlined code on 32-bit
# targets where there are none.
set(CMAKE_CXX_FLAGS_INIT -Wno-restrict)
set(CMAKE_SYSROOT ${root})
set(ENV{PKG_CONFIG_SYSROOT_DIR} ${root})
set(ENV{PKG_CONFIG_LIBDIR} ${root}/usr/lib/${multiarch}/pkgconfig:${root}/usr/share/pkgconfig)
if(emulator STREQUAL none)
  # This kernel runs i386 programs itself, but the host has no i386 loader
  # or libraries: the programs name the tree's. An RPATH, unlike a RUNPATH,
  # also serves the libraries' own dependencies.
  string(APPEND CMAKE_EXE_LINKER_FLAGS_INIT " -Wl,--dynamic-linker=${root}/lib/ld-linux.so.2"
         " -Wl,--disable-new-dtags,-rpath,${root}/lib/${multiarch}:${root}/usr/lib/${multiarch}")
else()
  set(CMAKE_CROSSCOMPILING_EMULATOR ${emulator} -L ${root}/)
  # For the programs the tests start (scripts/cross-run.sh).
  set(SUITE_CROSS_EMULATOR "${emulator} -L ${root}/" CACHE INTERNAL "")
endif()

set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
