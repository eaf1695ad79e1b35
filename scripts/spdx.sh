#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# Puts the licence line at the top of every source, script and build file:
# first, or right after a "#!" line. With --check it only lists the files
# that lack it, and fails if there are any.
set -eu
cd "$(dirname "$0")/.."
id="SPDX-License-Identifier: GPL-2.0-or-later"

# licence_line FILE: the line FILE should carry, in its comment syntax.
licence_line() {
    case "$1" in
    *.cpp | *.h) echo "// $id" ;;
    *.1) echo ".\\\" $id" ;;
    *) echo "# $id" ;;
    esac
}

check=0
[ "${1:-}" = "--check" ] && check=1
files=$(scripts/source-files.sh '*.cpp' '*.h' '*.sh' CMakeLists.txt '*/CMakeLists.txt' '*.cmake' \
    Makefile .ci/run 'man/*.1')
status=0
for file in $files; do
    # A link (the filters share one page) carries what it points to.
    [ -f "$file" ] && [ ! -L "$file" ] || continue
    line=$(licence_line "$file")
    at=1
    [ "$(head -c 2 "$file")" = "#!" ] && at=2
    [ "$(sed -n "${at}p" "$file")" = "$line" ] && continue
    if [ $check -eq 1 ]; then
        echo "$file"
        status=1
        continue
    fi
    tmp=$(mktemp)
    { head -n $((at - 1)) "$file"; printf '%s\n' "$line"; tail -n +$at "$file"; } >"$tmp"
    # Written back in place, so the file keeps its mode.
    cat "$tmp" >"$file"
    rm -f "$tmp"
done
# Ends here without reading on: the shell may still be reading this very
# file, which the loop has just changed.
exit $status
