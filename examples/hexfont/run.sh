#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# Converts the example fonts with hexfont; $1 is the build directory.
# The fonts are copied to a scratch folder so the outputs land there.
set -u
hexfont=$(cd "$1" && pwd)/hexfont/hexfont
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$here"/*.pfb "$work"
cd "$work" || exit 1

run() {
    echo "\$ hexfont $*"
    "$hexfont" "$@" 2>&1
    echo "[exit status $?]"
}

# A whole font, with the segment trace; the output name is derived.
run -v tiny.pfb
echo "\$ cat tiny.pfa"
cat tiny.pfa
# A font cut short inside its binary segment: an error, earlier text kept.
run cut.pfb
echo "\$ cat cut.pfa"
cat cut.pfa; echo " <- ends where the input did"
# The derived output name would be the input itself: refused.
cp tiny.pfb copy.pfa
run copy.pfa
# Unknown option and missing file name.
run -x tiny.pfb
run -v
