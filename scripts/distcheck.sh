#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# Checks a release tarball as a distribution builds it: unpacked in an empty
# temporary folder with no git repository above it, and with no git command
# at all, `make check` and `make package` must pass there.
#   scripts/distcheck.sh typeset-tools-VERSION.tar.gz
set -eu
tarball=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
name=$(basename "$tarball" .tar.gz)
work=$(mktemp -d "${TMPDIR:-/tmp}/distcheck.XXXXXX")
trap 'rm -rf "$work"' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

dir=$work
while :; do
    if [ -e "$dir/.git" ]; then
        echo "distcheck.sh: $dir/.git is above $work; set TMPDIR to a folder outside any repository" >&2
        exit 1
    fi
    [ "$dir" != / ] || break
    dir=$(dirname "$dir")
done

tar -xzf "$tarball" -C "$work"
if [ "$(ls -A "$work")" != "$name" ]; then
    echo "distcheck.sh: $tarball must hold one folder, $name" >&2
    exit 1
fi
# A git command fails here as on a machine without git.
mkdir "$work/no-git"
printf '#!/bin/sh\necho "git: not on this machine" >&2\nexit 127\n' >"$work/no-git/git"
chmod +x "$work/no-git/git"
cd "$work/$name"
export PATH="$work/no-git:$PATH"
start=$(date +%s)
# The folder is new every time: the test builds take compiled objects from
# ccache by paths relative to it. That puts relative paths in their debug
# information, which is why the package is built without it.
CCACHE_BASEDIR="$work/$name" make check
echo "distcheck.sh: make check passed in the unpacked release in $(($(date +%s) - start)) s"
start=$(date +%s)
make package
echo "distcheck.sh: make package passed in the unpacked release in $(($(date +%s) - start)) s"
echo "distcheck.sh: $name.tar.gz builds, passes its checks and packages without git"
