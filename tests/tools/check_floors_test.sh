#!/usr/bin/env bash
# The floor check on a small tree of its own: clean, then with an include that
# goes up a floor and one that goes sideways, each named by file and line;
# then files of one folder in layers, ARCHITECTURE.md's table of them true
# and false, and a cycle among them, named by the includes that make it.
#   check_floors_test.sh CHECK_FLOORS SOURCE_DIR
set -u
check=$1
source=$2
fail() { echo "FAIL: $*" >&2; exit 1; }

"$check" "$source" >/tmp/check-floors.$$ 2>&1 || { cat /tmp/check-floors.$$; fail "the project's own tree is not clean"; }

tree=$(mktemp -d)
trap 'rm -rf "$tree" /tmp/check-floors.$$' EXIT
mkdir -p "$tree/door/low" "$tree/door/high" "$tree/door/side" "$tree/bulletin" "$tree/tools"
printf '# bottom up\nlow\nhigh side\nbulletin tools\n' >"$tree/door/floors.txt"
printf '#include "door/low/a.h"\n' >"$tree/door/high/b.cpp"
printf '#include "door/high/b.h"\n' >"$tree/bulletin/main.cpp"
"$check" "$tree" >/dev/null || fail "a tree with only downward includes was refused"

printf '#pragma once\n#include <string>\n#include "door/high/b.h"\n' >"$tree/door/low/a.h"
printf '#include "door/high/b.h"\n' >"$tree/door/side/c.cpp"
out=$("$check" "$tree" 2>/dev/null) && fail "an upward include passed"
grep -qx 'door/low/a.h:3: includes door/high/, a floor above low/' <<<"$out" || fail "upward include not named: $out"
grep -q '^door/side/c.cpp:1: includes door/high/ sideways' <<<"$out" || fail "sideways include not named: $out"
[ "$(wc -l <<<"$out")" -eq 2 ] || fail "more than the two faults: $out"

rm "$tree/door/side/c.cpp"
printf '#pragma once\n' >"$tree/door/low/a.h"
# a.cpp and its a.h are one file; a -> d -> e are layers.
printf '#include "door/low/a.h"\n#include "door/low/d.h"\n' >"$tree/door/low/a.cpp"
printf '#pragma once\n' >"$tree/door/low/d.h"
printf '#include "door/low/d.h"\n#include "door/low/e.h"\n' >"$tree/door/low/d.cpp"
printf '#pragma once\n' >"$tree/door/low/e.h"
"$check" "$tree" >/dev/null || fail "files of a folder in layers were refused"

# ARCHITECTURE.md's table of layers: true, then with a file on another layer
# and one left out, then without the folder's row.
table() { printf '# Notes\n\n| folder | layers, bottom up (`<`) |\n|---|---|\n%s\n\nMore.\n' "$1" >"$tree/ARCHITECTURE.md"; }
table '| `low/` | e < d, and so on < a |'
"$check" "$tree" >/dev/null || fail "a true table of layers was refused"
table '| `low/` | d, e < a |'
out=$("$check" "$tree" 2>/dev/null) && fail "a file on the wrong layer passed"
grep -qx 'ARCHITECTURE.md: the layers of low/ put a on layer 2; its includes put it on 3' <<<"$out" ||
    fail "wrong layer not named: $out"
grep -qx 'ARCHITECTURE.md: the layers of low/ put d on layer 1; its includes put it on 2' <<<"$out" ||
    fail "wrong layer not named: $out"
[ "$(wc -l <<<"$out")" -eq 2 ] || fail "more than the two faults: $out"
table '| `low/` | e < a |'
out=$("$check" "$tree" 2>/dev/null) && fail "a file left out of the table passed"
grep -qx 'ARCHITECTURE.md: the layers of low/ leave out d (layer 2)' <<<"$out" || fail "left-out file not named: $out"
table '| `high/` | b |'
out=$("$check" "$tree" 2>/dev/null) && fail "a folder with layers but no row passed"
grep -qx 'ARCHITECTURE.md: the table of layers has no row for low/' <<<"$out" || fail "missing row not named: $out"
rm "$tree/ARCHITECTURE.md"

printf '#pragma once\n#include "door/low/a.h"\n' >"$tree/door/low/e.h"
out=$("$check" "$tree" 2>/dev/null) && fail "a cycle inside a folder passed"
grep -qx 'door/low/a.cpp:2, door/low/d.cpp:2, door/low/e.h:2: files of low/ include each other in a cycle: a -> d -> e -> a' <<<"$out" ||
    fail "cycle not named: $out"
[ "$(wc -l <<<"$out")" -eq 1 ] || fail "more than the one cycle: $out"
echo "check-floors: ok"
