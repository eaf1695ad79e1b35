#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# Every manual page must be clean under mandoc's strictest lint.
set -eu
dir=$1
status=0
found=0
for page in "$dir"/*.1; do
    [ -f "$page" ] || continue
    found=1
    out=$(mandoc -Tlint -W style "$page" 2>&1) || true
    if [ -n "$out" ]; then
        printf '%s\n' "$out"
        status=1
    fi
done
[ "$found" -eq 1 ] || { echo "no manual pages in $dir"; exit 1; }
exit $status
