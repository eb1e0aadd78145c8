#!/usr/bin/env bash
# The manual pages as built: man reads them without a warning, each has the
# sections a reader looks for, the gzipped page is the page, and the
# ENVIRONMENT section of each names exactly the environment variables its
# program reads (GetEnv or getenv in its sources), so a new setting cannot
# go undocumented and a removed one cannot stay documented.
#   man_pages_check.sh SOURCE_DIR BUILT_MAN_DIR
set -uo pipefail
source_dir=$1
built=$2
fails=0

fail() {
    echo "FAIL $*"
    fails=$((fails + 1))
}

# The variable names read in the given source files, sorted.
variables_read() {
    grep -ohE '(GetEnv|getenv)\("[A-Za-z_][A-Za-z0-9_]*"\)' "$@" |
        sed -E 's/.*\("([^"]*)"\)/\1/' | sort -u
}

# The names of the .TP entries of the page's ENVIRONMENT section, sorted.
variables_documented() {
    awk '/^\.SH /{inside = ($0 ~ /^\.SH "?ENVIRONMENT"?$/); next}
         inside && tp && /^\.B /{print $2}
         {tp = ($0 == ".TP")}' "$1" | sort -u
}

# Bytes below space other than tab and newline, and DEL.
control_bytes=$'[\x01-\x08\x0b-\x1f\x7f]'
has_control_bytes() {
    LC_ALL=C grep -q "$control_bytes" "$1"
}

# One page: its name, the sources of its program, and its required sections.
check_page() {
    local page=$1 sources=$2 sections=$3
    local file="$built/$page"
    if [ ! -s "$file" ]; then
        fail "$page: not built in $built"
        return
    fi
    local warnings
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$file" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "$page: man warns: $warnings"
    grep -q '@[A-Z_]*@' "$file" && fail "$page: a @VARIABLE@ was not filled in"
    # roff takes a stray control byte (a form feed where \f was meant) as text.
    if has_control_bytes "$file"; then
        fail "$page: control characters: $(LC_ALL=C grep -n "$control_bytes" "$file" | cat -v)"
    fi
    grep -qE '^\.TH [^ ]+ 1 "[0-9]{4}-[0-9]{2}-[0-9]{2}" "Vorel Last Callers [0-9.]+"' "$file" ||
        fail "$page: .TH has no date or no version: $(grep '^\.TH' "$file")"
    if [ -e "$file.gz" ] && ! zcat "$file.gz" | cmp -s - "$file"; then
        fail "$page: $page.gz is not the page"
    fi
    local section
    while IFS= read -r section; do
        grep -qE "^\.SH \"?$section\"?\$" "$file" || fail "$page: no $section section"
    done <<<"$(tr ',' '\n' <<<"$sections")"
    if [ -n "$sources" ]; then
        local read documented
        # shellcheck disable=SC2086
        read=$(variables_read $sources)
        documented=$(variables_documented "$file")
        if [ "$read" != "$documented" ]; then
            fail "$page: ENVIRONMENT names"
            diff <(echo "$documented") <(echo "$read") | sed 's/^</  documented, not read:/; s/^>/  read, not documented:/' | grep '^ '
        fi
    fi
}

common="NAME,SYNOPSIS,DESCRIPTION,EXIT STATUS,EXAMPLES,SEE ALSO"
door_sources=$(find "$source_dir/door" "$source_dir/bulletin" -name '*.cpp' | sort | tr '\n' ' ')
check_page lastcallers.1 "$door_sources" \
    "$common,OPTIONS,ENVIRONMENT,FILES,SYSOP KEYS,THE CALLER'S LINE"
check_page lastcallers-monitor.1 "$source_dir/tools/lastcallers_monitor.cpp $source_dir/door/line/terminal_view.cpp" \
    "$common,OPTIONS,ENVIRONMENT,FILES"
check_page lastcallers-sample-bbs.1 "" "$common,OPTIONS"

# The fault finder itself: a page that warns, and one that leaves out a
# variable, must fail.
probe=$(mktemp -d)
trap 'rm -rf "$probe"' EXIT
printf '.TH X 1\n.SH NAME\nx \\- y\n.SH ENVIRONMENT\n.TP\n.B KivaLine\nz\n.BOGUS\n' >"$probe/x.1"
[ -n "$(man --warnings -E UTF-8 -l -Tutf8 -Z "$probe/x.1" 2>&1 >/dev/null)" ] ||
    fail "man --warnings does not report an unknown macro"
printf 'GetEnv("KivaLine"); GetEnv("KivaLocal");\n' >"$probe/x.cpp"
[ "$(variables_read "$probe/x.cpp")" != "$(variables_documented "$probe/x.1")" ] ||
    fail "a variable left out of ENVIRONMENT is not found"

printf '.BI dorinfo n .def\fR,\n' >"$probe/ff.1"
has_control_bytes "$probe/ff.1" || fail "a form feed in a page is not found"

[ $fails -eq 0 ] && echo "manual pages: all checks passed"
exit $((fails > 0))
