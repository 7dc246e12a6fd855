#!/usr/bin/env bash
# Installs the Debian package on this machine for real, runs both programs from it, removes it
# and checks that nothing of it is left. Needs root; it changes the machine, so it is not part
# of the test suite.
#   bash packaging/install-test.sh divanel_1.0_amd64.deb
#   bash packaging/install-test.sh BUILD_DIR     (packs BUILD_DIR with cpack first)
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/tests/common.sh"

[[ $# == 1 ]] || { echo "usage: $0 DEB|BUILD_DIR" >&2; exit 2; }
[[ $(id -u) == 0 ]] || fail "run as root: it installs and removes the package with apt-get"
if [[ $(dpkg-query -W -f='${db:Status-Status}' divanel 2>/dev/null) == installed ]]; then
    fail "divanel is already installed; remove it first"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if [[ -d $1 ]]; then
    (cd "$1" && cpack -G DEB -B "$work/out" --config CPackConfig.cmake) >"$work/cpack.log" 2>&1 ||
        { cat "$work/cpack.log" >&2; fail "cpack -G DEB failed"; }
    debs=("$work"/out/*.deb)
    deb=${debs[0]}
else
    deb=$(realpath "$1")
fi
[[ -f $deb ]] || fail "no package at $deb"
echo "== $deb"

# What the package holds, and which of its folders do not exist before it comes.
dpkg-deb -c "$deb" | awk '{ sub(/^\.\//, "", $6); sub(/\/$/, "", $6); print substr($1, 1, 1), "/" $6 }' \
    >"$work/contents"
while read -r kind path; do
    if [[ $kind == d && ! -d $path ]]; then
        echo "$path"
    fi
done <"$work/contents" >"$work/new-dirs"

echo "== apt-get install"
DEBIAN_FRONTEND=noninteractive apt-get install -y "$deb"
[[ $(dpkg-query -W -f='${db:Status-Status}' divanel) == installed ]] || fail "divanel is not installed"
while read -r kind path; do
    [[ $kind == d || -e $path ]] || fail "$path is missing after the installation"
done <"$work/contents"

echo "== the programs"
[[ $(command -v divanel-cli) == /usr/bin/divanel-cli ]] || fail "divanel-cli is not /usr/bin/divanel-cli"
divanel-cli --version
check_conversation divanel-cli
if grep -qxF -e '- /usr/bin/divanel' "$work/contents"; then
    check_window_starts /usr/bin/divanel
    echo "divanel: the window opened and stayed open"
fi
if command -v man >/dev/null; then
    for page in divanel divanel-cli; do
        [[ $(man -w 6 "$page") == "/usr/share/man/man6/$page.6.gz" ]] || fail "man does not find $page(6)"
    done
fi

echo "== apt-get remove"
DEBIAN_FRONTEND=noninteractive apt-get remove -y divanel
status=$(dpkg-query -W -f='${db:Status-Status}' divanel 2>/dev/null || true)
[[ -z $status || $status == not-installed ]] || fail "after the removal divanel is '$status'"
left=0
while read -r kind path; do
    if [[ $kind != d && -e $path ]]; then
        echo "left behind: $path" >&2
        left=1
    fi
done <"$work/contents"
# A folder the package brought stays only if a package that came with it holds it too.
while read -r path; do
    if [[ -e $path ]] && ! dpkg-query -S "$path" >/dev/null 2>&1; then
        echo "left behind: $path/" >&2
        left=1
    fi
done <"$work/new-dirs"
[[ $left == 0 ]] || fail "the removal left files behind"
echo "install-test: installed, ran and removed $(basename "$deb") cleanly"
