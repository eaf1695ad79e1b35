#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# Shows the three entity filters at work. Their output holds the separator
# byte 0x7F and raw Big Five or Shift-JIS bytes, so it is shown through
# `cat -v`: 0x7F appears as ^? and a byte from 0x80 up as M- and a character.
set -eu
bin=$1
here=$(dirname "$0")

show() {
    echo "\$ $1 < $2 | cat -v"
    "$bin/entfilt/$1" <"$here/$2" | cat -v
    echo
}

show entfilt references.txt
show entfiltb chinese.big5
show entfiltj japanese.sjis
echo "# The same Big Five text through the plain filter: only the reference changes."
show entfilt chinese.big5
