#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# Shows stepcalc on the magnification steps in magsteps.txt and on the
# printer resolutions in resolutions.txt (one value per word).
bin="$1/stepcalc/stepcalc"

show() {
    echo "\$ stepcalc $*"
    "$bin" "$@" 2>&1
    echo "[exit status $?]"
}

show $(cat magsteps.txt)
show -R600 $(cat magsteps.txt)
show -r $(cat resolutions.txt)
show -r -R 600 300 1200
show -r 0 -300
show -x 1
show -r
