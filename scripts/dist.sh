#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# Writes NAME.tar.gz, the release of the current commit: what git tracks
# there, less what .gitattributes marks export-ignore (what only the
# repository needs), all under NAME/. One commit gives the same bytes
# wherever and whenever it is packed: entries sorted by name, owned by 0:0,
# modes 644 or 755, dated SOURCE_DATE_EPOCH (default: the commit's time),
# compressed without a name or time stamp.
#   scripts/dist.sh NAME
set -eu
name=${1:?usage: dist.sh NAME}
cd "$(dirname "$0")/.."
if [ "$(git rev-parse --show-toplevel 2>/dev/null)" != "$(pwd -P)" ]; then
    echo "dist.sh: a release is made from a git clone; $(pwd) is none" >&2
    exit 1
fi
[ -z "$(git status --porcelain --untracked-files=no)" ] ||
    echo "dist.sh: note: uncommitted changes are not part of the release" >&2
epoch=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct)}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
git archive --format=tar --prefix="$name/" HEAD | tar -x -C "$work"
chmod -R u=rwX,go=rX "$work/$name"
tar -C "$work" --sort=name --owner=0 --group=0 --numeric-owner --mtime="@$epoch" --format=gnu \
    -cf - "$name" | gzip -9n >"$work/$name.tar.gz"
mv "$work/$name.tar.gz" "$name.tar.gz"
echo "dist.sh: $name.tar.gz, $(git log -1 --format=%h) dated $(date -u -d "@$epoch" '+%F %T') UTC"
