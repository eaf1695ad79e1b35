#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# The tests' program wrapper in an emulated cross build: a program of the
# build starts under the emulator in CROSS_EMULATOR, a host program (the
# tests' /bin/sh) as it is. Takes "-0 NAME" for argv[0], as qemu does.
set -eu
if [ "$1" = "-0" ]; then
    name=$2
    shift 2
    exec $CROSS_EMULATOR -0 "$name" "$@"
fi
case "$1" in
/bin/* | /usr/bin/*) exec "$@" ;;
esac
exec $CROSS_EMULATOR "$@"
