#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# Shows unidex merging the index files of three documents (algebra,
# geometry, notes) into one master index, then a run with a missing
# document to show that one bad file does not stop the others.
bin="$1/unidex/unidex"

show() {
    echo "\$ unidex $*"
    "$bin" "$@" 2>&1
    echo "[exit status $?]"
}

show algebra.tex geometry.tex notes.tex
show notes.tex missing.tex
