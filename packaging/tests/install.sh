#!/usr/bin/env bash
# `cmake --install` into a scratch root: the files it puts there, and that each of them is
# valid for the tools that read it (desktop entry, AppStream metadata, icons, manual pages).
#   install.sh BUILD_DIR VERSION HAS_WINDOW
set -euo pipefail
build=$1 version=$2 has_window=$3
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
require_tools desktop-file-validate:desktop-file-utils appstreamcli:appstream groff:groff-base \
    man:man-db lexgrog:man-db dpkg-parsechangelog:dpkg-dev

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
root=$work/root

if ! DESTDIR=$root cmake --install "$build" --prefix /usr >"$work/install.log" 2>&1; then
    cat "$work/install.log" >&2
    fail "cmake --install failed"
fi

# --- the file list ---
expected_files "$has_window" >"$work/expected"
(cd "$root" && find . \( -type f -o -type l \) -printf '%P\n' | LC_ALL=C sort) >"$work/actual"
same_list "the installed files" "$work/expected" "$work/actual"

bin=$root/usr/bin
share=$root/usr/share
for program in "$bin"/*; do
    [[ -x $program ]] || fail "$program is not executable"
done

# --- icons: each PNG is square and as large as the folder it is in says ---
for size in "${ICON_SIZES[@]}"; do
    png=$share/icons/hicolor/${size}x${size}/apps/$APP_ID.png
    [[ $(od -An -tx1 -N8 "$png" | tr -d ' \n') == 89504e470d0a1a0a ]] || fail "$png is not a PNG"
    read -r width height < <(od -An -tu4 --endian=big -j16 -N8 "$png")
    [[ $width == "$size" && $height == "$size" ]] ||
        fail "$png is ${width}x$height, in the folder for ${size}x$size"
done
grep -q '<svg' "$share/icons/hicolor/scalable/apps/$APP_ID.svg" || fail "the scalable icon is not SVG"

# --- desktop entry ---
desktop=$share/applications/$APP_ID.desktop
report=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate: $report"
[[ -z $report ]] || fail "desktop-file-validate: $report"

key() { sed -n "s/^$1=//p" "$desktop"; }
# Exec= names the window by its full path in the installation, whatever a launcher's PATH.
exec_program=$(key Exec | cut -d' ' -f1)
[[ $exec_program == /usr/bin/divanel ]] || fail "Exec= starts $exec_program, not /usr/bin/divanel"
if [[ $has_window == 1 ]]; then
    [[ -x $root$exec_program ]] || fail "Exec= names $exec_program, which is not installed"
fi
icon=$(key Icon)
for size in "${ICON_SIZES[@]}"; do
    [[ -f $share/icons/hicolor/${size}x${size}/apps/$icon.png ]] ||
        fail "Icon=$icon has no ${size}x$size icon of that name"
done
[[ -f $share/icons/hicolor/scalable/apps/$icon.svg ]] || fail "Icon=$icon has no scalable icon"
[[ $(key Terminal) == false ]] || fail "the desktop entry does not say Terminal=false"

# --- AppStream metadata ---
metainfo=$share/metainfo/$APP_ID.metainfo.xml
report=$(appstreamcli validate --no-net --strict "$metainfo" 2>&1) ||
    fail "appstreamcli validate --strict: $report"
grep -q "<id>$APP_ID</id>" "$metainfo" || fail "the metainfo's <id> is not $APP_ID"
grep -q "<launchable type=\"desktop-id\">$APP_ID.desktop</launchable>" "$metainfo" ||
    fail "the metainfo does not launch $APP_ID.desktop"
releases=$(sed -n 's/.*<release version="\([^"]*\)".*/\1/p' "$metainfo")
[[ $(head -n1 <<<"$releases") == "$version" ]] ||
    fail "the newest release in the metainfo is '$(head -n1 <<<"$releases")', not $version"
for binary in $(sed -n 's/.*<binary>\(.*\)<\/binary>.*/\1/p' "$metainfo"); do
    if [[ $binary != divanel || $has_window == 1 ]]; then
        [[ -x $bin/$binary ]] || fail "the metainfo provides $binary, which is not installed"
    fi
done

# --- manual pages ---
render() { groff -k -t -man -Tutf8 -P-cbou -rLL=2000n "$1" 2>&1; }
for name in divanel divanel-cli; do
    page=$work/$name.6
    gzip -dc "$share/man/man6/$name.6.gz" >"$page" || fail "$name.6.gz is not gzip"
    report=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 \
        man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null) || true
    [[ -z $report ]] || fail "man warns about $name(6): $report"
    report=$(groff -k -ww -z -t -man -Tutf8 "$page" 2>&1) || true
    [[ -z $report ]] || fail "groff warns about $name(6): $report"
    whatis=$(lexgrog "$page" 2>&1) || fail "no whatis entry in $name(6): $whatis"
    [[ $whatis == *"\"$name - "* ]] || fail "the whatis entry of $name(6) is $whatis"
    grep -q "^\.TH [^ ]* 6 [^ ]* \"Divanel $version\"" "$page" ||
        fail "$name(6) does not say it documents Divanel $version"
done

# --- changelog: Debian's tools read it, and its newest entry is this version ---
changelog=$work/changelog
gzip -dc "$root/usr/share/doc/divanel/changelog.gz" >"$changelog" || fail "changelog.gz is not gzip"
logged=$(dpkg-parsechangelog -l "$changelog" -S Version 2>&1) || fail "dpkg-parsechangelog: $logged"
[[ $logged == "$version" ]] || fail "the changelog's newest entry is $logged, not $version"

# divanel-cli(6) documents the options exactly as divanel-cli --help prints them.
help=$("$bin/divanel-cli" --help)
manual=$(render "$work/divanel-cli.6" | tr -s ' \n' '  ')
usage=$(sed -n 's/^Uso: //p' <<<"$help")
[[ -n $usage ]] || fail "divanel-cli --help prints no 'Uso:' line"
[[ $manual == *"SINOPSE $usage "* ]] || fail "the synopsis in divanel-cli(6) is not '$usage'"
awk '
    function flush() { if (tag != "") print tag "\t" text; tag = "" }
    match($0, /^  --[a-z]+( [A-Z]+)?/) {
        flush(); tag = substr($0, 3, RLENGTH - 2)
        text = substr($0, RLENGTH + 1); sub(/^ +/, "", text); next
    }
    tag != "" && /^     / { line = $0; sub(/^ +/, "", line); text = text " " line; next }
    { flush() }
    END { flush() }' <<<"$help" >"$work/help-options"
[[ -s $work/help-options ]] || fail "found no options in divanel-cli --help"
while IFS=$'\t' read -r tag text; do
    [[ $manual == *"$tag $text"* ]] ||
        fail "divanel-cli(6) does not document '$tag' as --help does: '$text'"
done <"$work/help-options"
cut -f1 "$work/help-options" | cut -d' ' -f1 | LC_ALL=C sort >"$work/help-names"
# The options divanel-cli(6) describes: the tags under its OPÇÕES heading.
sed -n '/^\.SH OPÇÕES/,/^\.SH /p' "$work/divanel-cli.6" | sed -n '/^\.TP/{n;p}' |
    grep -o '^\.[BI]*  *\\-\\-[a-z]*' | sed 's/.*\\-\\-/--/' | LC_ALL=C sort >"$work/manual-names"
same_list "the options in divanel-cli(6)" "$work/help-names" "$work/manual-names"

echo "installed: $(wc -l <"$work/actual") files, all valid"
