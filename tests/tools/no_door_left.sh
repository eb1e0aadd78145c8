#!/bin/bash
# After the tests: no door they started is still running. Every program the
# tests start carries KIVA_TEST_TREE=<this build tree> in its environment
# (tests/main.cpp sets it), so doors of other builds and other runs are not
# counted. A door still running a few seconds after the last test is named,
# killed, and fails this check.
tree="$1"
marker="KIVA_TEST_TREE=$tree"
left() {
    for comm in $(grep -lx lastcallers /proc/[0-9]*/comm 2>/dev/null); do
        dir=${comm%/comm}
        tr '\0' '\n' 2>/dev/null <"$dir/environ" | grep -qxF "$marker" && echo "${dir#/proc/}"
    done
}
for _ in $(seq 50); do
    pids=$(left)
    [ -z "$pids" ] && exit 0
    sleep 0.1
done
for pid in $pids; do
    echo "still running after the tests: $(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null) (pid $pid)"
    kill -KILL "$pid" 2>/dev/null
done
exit 1
