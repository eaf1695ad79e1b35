#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# Shows pagesift on a small reference stream, then on one that breaks
# off in its second page. Usage: run.sh BUILD_DIR
set -u
prog="$(cd "$1" && pwd)/pagesift/pagesift"
cd "$(dirname "$0")" || exit 1
err=$(mktemp)
trap 'rm -f "$err"' EXIT

for input in refs.txt broken.txt; do
    echo "\$ pagesift < $input"
    "$prog" <"$input" 2>"$err"
    status=$?
    if [ -s "$err" ]; then
        echo "standard error:"
        cat "$err"
    fi
    echo "[exit status $status]"
    echo
done
