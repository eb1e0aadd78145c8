#!/usr/bin/env bash
# The README's install steps for a BBS not named in it (the sh block of its
# "Install" section that makes the door's directory) run in the order
# written, in a scratch root: /srv/bbs under the scratch directory, the
# package's examples taken from the source tree, and the owner left out
# (the machine has no user bbs, and the test need not be root). Every file
# the steps copy must land, with its mode.
#   readme_install_steps.sh SOURCE_DIR
set -uo pipefail
source_dir=$1
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT

steps=$(awk '/^## /{inside = ($0 == "## Install"); next}
             inside && /^```sh$/{block = 1; text = ""; next}
             block && /^```$/{block = 0; if (text ~ /install -d/) {printf "%s", text; exit}; next}
             block{text = text $0 "\n"}' "$source_dir/README.md")
if [ -z "$steps" ]; then
    echo "FAIL no install steps with 'install -d' in the README's Install section"
    exit 1
fi
scratch=$(sed -e "s#/srv/bbs#$root/srv/bbs#g" \
              -e "s#/usr/share/doc/lastcallers/examples#$source_dir/packaging/examples#g" \
              -e 's/ -o bbs//g' <<<"$steps")
mkdir -p "$root/srv/bbs"
if ! (set -e; eval "$scratch") 2>"$root/errors"; then
    echo "FAIL the install steps do not run in order:"
    sed 's/^/  /' "$root/errors"
    echo "steps:"
    sed 's/^/  /' <<<"$steps"
    exit 1
fi
fails=0
for want in "755 srv/bbs/doors/lastcallers" "644 srv/bbs/doors/lastcallers/LAST.CTL" \
            "755 srv/bbs/doors/lastcallers/lastcallers-door"; do
    mode=${want%% *} path=${want#* }
    got=$(stat -c %a "$root/$path" 2>/dev/null || echo missing)
    [ "$got" = "$mode" ] || {
        echo "FAIL $path: $got, not $mode"
        fails=$((fails + 1))
    }
done
[ $fails -eq 0 ] && echo "the README's install steps run in order"
exit $((fails > 0))
