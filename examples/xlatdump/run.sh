#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# Dumps the example translation files with xlatdump: one by its path, one
# found by bare name through OCPINPUTS, one cut short, one missing.
# Usage: run.sh BUILD_DIR
set -u
prog="$1/xlatdump/xlatdump"
case $prog in /*) ;; *) prog="$PWD/$prog" ;; esac

# The search library reads a configuration file first; an empty one keeps
# the demo independent of any installed typesetting set-up.
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
: >"$tmp/texmf.cnf"
TEXMFCNF=$tmp
export TEXMFCNF

# show LABEL ARGS...: prints the command line, then the dump, then any
# message and the exit status.
show() {
    echo "\$ $1"
    shift
    "$prog" "$@" 2>"$tmp/err"
    status=$?
    cat "$tmp/err"
    echo "[exit status $status]"
    echo
}

show "xlatdump ./letters.ocp" ./letters.ocp
OCPINPUTS=.
export OCPINPUTS
show "OCPINPUTS=. xlatdump plain" plain
show "xlatdump ./broken.ocp" ./broken.ocp
show "xlatdump missing" missing
