#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# Formats every C++ source of the project, or with --check lists the files
# that are not formatted and fails.
set -eu
cd "$(dirname "$0")/.."
files=$(scripts/source-files.sh '*.cpp' '*.h')
[ -n "$files" ] || exit 0
if [ "${1:-}" = "--check" ]; then
    # shellcheck disable=SC2086
    clang-format --dry-run --Werror $files
else
    # shellcheck disable=SC2086
    clang-format -i $files
fi
