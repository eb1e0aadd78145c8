#!/usr/bin/env bash
# tools/install-deps against fake dpkg-query, id, sudo and apt-get: nothing
# is run when every package is there; otherwise apt-get installs just the
# missing ones, through sudo when not root, and a user without sudo is told
# what to run.
#   install_deps_test.sh PATH_TO_INSTALL_DEPS
set -uo pipefail
script=$1
fails=0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# One case: missing packages (space separated), uid, whether sudo exists,
# the expected exit code, the expected log of commands run, and the
# script's arguments.
run_case() {
    local name=$1 missing=$2 uid=$3 have_sudo=$4 want_rc=$5 want_log=$6 args=${7:-}
    local bin="$work/bin-$name" log="$work/log-$name"
    mkdir -p "$bin"
    : >"$log"
    cat >"$bin/dpkg-query" <<FAKE
#!/bin/bash
for p in $missing; do [ "\${@: -1}" = "\$p" ] && exit 1; done
printf 'install ok installed'
FAKE
    printf '#!/bin/bash\necho %s\n' "$uid" >"$bin/id"
    printf '#!/bin/bash\necho "apt-get $*" >>%s\n' "$log" >"$bin/apt-get"
    if [ "$have_sudo" = yes ]; then
        printf '#!/bin/bash\necho "sudo" >>%s\n"$@"\n' "$log" >"$bin/sudo"
    fi
    chmod +x "$bin"/*
    # Only the fakes and the basic tools: no real apt-get or sudo is reachable.
    local base
    base=$(mktemp -d "$work/base.XXXX")
    for tool in bash env cat; do ln -s "$(command -v $tool)" "$base/$tool"; done
    # shellcheck disable=SC2086
    PATH="$bin:$base" bash "$script" $args >/dev/null 2>"$work/err-$name"
    local rc=$?
    local got
    got=$(cat "$log")
    if [ "$rc" != "$want_rc" ] || [ "$got" != "$want_log" ]; then
        echo "FAIL $name: exit $rc (want $want_rc), commands:"
        echo "$got"
        echo "want:"
        echo "$want_log"
        cat "$work/err-$name"
        fails=$((fails + 1))
    fi
}

install="apt-get install -y --no-install-recommends"
run_case all-there "" 0 no 0 ""
run_case all-there-user "" 1000 no 0 ""
run_case root-missing "socat python3-pyte" 0 no 0 \
    "$(printf 'apt-get update\n%s python3-pyte socat' "$install")"
run_case user-missing "tmux" 1000 yes 0 \
    "$(printf 'sudo\napt-get update\nsudo\n%s tmux' "$install")"
run_case user-no-sudo "tmux" 1000 no 1 ""
# A package build takes only what building and packing need: no test,
# fuzzing or picture package.
run_case package-only "cmake libgtest-dev clang ansilove debhelper" 0 no 0 \
    "$(printf 'apt-get update\n%s cmake debhelper' "$install")" --package
run_case package-all-there "libgtest-dev clang" 0 no 0 "" --package
run_case unknown-argument "" 0 no 2 "" --tests
if ! grep -q "apt-get install tmux" "$work/err-user-no-sudo"; then
    echo "FAIL user-no-sudo: no advice on standard error"
    fails=$((fails + 1))
fi
exit $((fails > 0))
