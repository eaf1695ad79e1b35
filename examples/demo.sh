#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# Runs every program of the suite on its bundled examples. Each program's
# folder here holds its example files and a run.sh that shows them off.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
bin=$(cd "${1:-build}" && pwd)
status=0
for script in "$here"/*/run.sh; do
    [ -f "$script" ] || continue
    name=$(basename "$(dirname "$script")")
    printf '\n======== %s ========\n' "$name"
    (cd "$(dirname "$script")" && sh ./run.sh "$bin") || status=1
done
exit $status
