#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# Shows modecalc on files of chosen modes; $1 is the build directory.
# Each line of cases.txt gives a file's mode and a MODE to apply to it.
set -u
# Found through PATH, so messages carry the plain name.
PATH=$(cd "$1" && pwd)/modecalc:$PATH
here=$(pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

run() {
    echo "\$ modecalc $*"
    modecalc "$@" 2>&1
    echo "[exit status $?]"
}

grep -v '^#' "$here/cases.txt" | while read -r start mode; do
    touch file
    chmod "$start" file
    echo "# file has mode $start"
    run "$mode" file
done

# File-type bits never show; a link reports what it points to.
mkdir -m 1777 shared
run = shared
ln -s file link
run = link
# The file itself is left alone.
chmod 600 file
run a+rwx file
echo "\$ stat -c %a file"
stat -c %a file
run = missing
run u+x
