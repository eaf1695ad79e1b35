#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# Prints the Debian mirror that this machine's apt sources name for a suite
# (default bookworm), from one-line entries in sources.list and *.list or
# deb822 stanzas in *.sources; the first one found wins. Fails, saying so,
# where none is configured: a tree made for a check comes from the mirror
# the machine already trusts, or not at all.
set -eu
suite=${1:-bookworm}
dir=/etc/apt

found=$(
    for f in "$dir/sources.list" "$dir"/sources.list.d/*.list; do
        [ -f "$f" ] || continue
        awk -v suite="$suite" '
            $1 == "deb" {
                i = 2
                if ($i ~ /^\[/) {
                    while ($i !~ /\]$/) i++
                    i++
                }
                if ($(i + 1) == suite) print $i
            }' "$f"
    done
    for f in "$dir"/sources.list.d/*.sources; do
        [ -f "$f" ] || continue
        awk -v suite="$suite" '
            function stanza_end() {
                if (enabled != "no" && (" " types " ") ~ / deb / && (" " suites " ") ~ (" " suite " "))
                    print uri
                types = suites = uri = enabled = field = ""
            }
            /^[ \t]*#/ { next }
            /^[ \t]*$/ { stanza_end(); next }
            /^[^ \t]/ {
                field = tolower(substr($0, 1, index($0, ":") - 1))
                sub(/^[^:]*:[ \t]*/, "")
            }
            field == "types" { types = types " " $0 }
            field == "suites" { suites = suites " " $0 }
            field == "enabled" { enabled = $1 }
            field == "uris" && uri == "" { uri = $1 }
            END { stanza_end() }' "$f"
    done
)
mirror=$(printf '%s\n' "$found" | sed -n '1p')
if [ -z "$mirror" ]; then
    echo "apt-mirror.sh: no Debian $suite mirror in $dir/sources.list or $dir/sources.list.d/ (*.list, *.sources); add one there" >&2
    exit 1
fi
printf '%s\n' "$mirror"
