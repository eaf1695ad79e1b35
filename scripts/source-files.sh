#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# Lists the project's own files that match any of the given patterns (shell
# patterns, in which * also matches /), one a line, relative to the top. In
# a git clone these are the files git tracks or would track; in an unpacked
# release, which has no git, every file but those of build trees (folders
# that hold a CMakeCache.txt) and of fuzzing's findings.
set -eu
cd "$(dirname "$0")/.."
all_files() {
    if [ "$(git rev-parse --show-toplevel 2>/dev/null)" = "$(pwd -P)" ]; then
        git ls-files --cached --others --exclude-standard
    else
        find . -type d \( -name .git -o -name fuzz-findings -o -exec test -e '{}/CMakeCache.txt' ';' \) -prune \
            -o ! -type d -print | sed 's|^\./||' | LC_ALL=C sort
    fi
}
all_files | while IFS= read -r file; do
    for pattern in "$@"; do
        # shellcheck disable=SC2254
        case "$file" in
        $pattern)
            printf '%s\n' "$file"
            break
            ;;
        esac
    done
done
