#!/usr/bin/env bash
# The Debian package: cpack -G DEB into a scratch folder, then its name, control fields and
# contents, and the programs run from it, unpacked into a scratch root (nothing is installed).
#   deb.sh BUILD_DIR VERSION HAS_WINDOW
set -euo pipefail
build=$1 version=$2 has_window=$3
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
# CPack's dependency step quietly leaves Depends empty without file or dpkg-shlibdeps.
require_tools cpack:cmake dpkg-deb:dpkg dpkg-shlibdeps:dpkg-dev file:file readelf:binutils \
    ldd:libc-bin

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if ! (cd "$build" && cpack -G DEB -B "$work/out" --config CPackConfig.cmake) \
    >"$work/cpack.log" 2>&1; then
    cat "$work/cpack.log" >&2
    fail "cpack -G DEB failed"
fi

# --- the file's name: package_version[-release]_architecture.deb ---
shopt -s nullglob
debs=("$work"/out/*.deb)
[[ ${#debs[@]} == 1 ]] || fail "cpack made ${#debs[@]} .deb files: ${debs[*]##*/}"
deb=${debs[0]}
arch=$(dpkg --print-architecture)
name=${deb##*/}
[[ $name =~ ^divanel_${version//./\\.}(-[0-9A-Za-z.+~]+)?_${arch}\.deb$ ]] ||
    fail "the package is named $name"

# --- control fields ---
field() { dpkg-deb -f "$deb" "$1"; }
# Whether the comma-separated relation list $1 names package $2 (any version, any alternative).
names() { tr ',|' '\n\n' <<<"$1" | sed 's/^ *//; s/[ (:].*//' | grep -qx "$2"; }

[[ $(field Package) == divanel ]] || fail "Package: $(field Package)"
[[ $(field Version) =~ ^${version//./\\.}(-.+)?$ ]] || fail "Version: $(field Version)"
[[ $(field Architecture) == "$arch" ]] || fail "Architecture: $(field Architecture)"
[[ $(field Section) == games ]] || fail "Section: $(field Section)"
[[ $(field Maintainer) == 'Equipe Divanel <equipe@divanel.org.br>' ]] ||
    fail "Maintainer: $(field Maintainer)"
[[ $(field Homepage) == https://www.divanel.org.br ]] || fail "Homepage: $(field Homepage)"
description=$(field Description)
[[ $(head -n1 <<<"$description") =~ ^[a-z] && $(wc -l <<<"$description") -gt 1 ]] ||
    fail "Description has no short line or no long text: $description"
depends=$(field Depends)
recommends=$(field Recommends)
for package in libc6 libqt6core6 libedit2; do
    names "$depends" "$package" || fail "Depends does not name $package: $depends"
done
for package in fonts-liberation2 qt6-translations-l10n qt6-wayland; do
    names "$recommends" "$package" || fail "Recommends does not name $package: $recommends"
done
dpkg-deb -I "$deb" md5sums >/dev/null 2>&1 || fail "the package has no md5sums"

# --- contents: the same files as cmake --install, owned by root, with the usual modes ---
dpkg-deb -c "$deb" >"$work/contents"
expected_files "$has_window" >"$work/expected"
awk '$1 !~ /^d/ { sub(/^\.\//, "", $6); print $6 }' "$work/contents" | LC_ALL=C sort >"$work/actual"
same_list "the package's files" "$work/expected" "$work/actual"
while read -r mode owner _ _ _ path _; do
    [[ $owner == root/root ]] || fail "$path belongs to $owner"
    case $mode:$path in
    d*) want=drwxr-xr-x ;;
    *:./usr/bin/*) want=-rwxr-xr-x ;;
    *) want=-rw-r--r-- ;;
    esac
    [[ $mode == "$want" ]] || fail "$path has mode $mode instead of $want"
done <"$work/contents"

# --- unpacked into a scratch root ---
root=$work/root
dpkg-deb -x "$deb" "$root"
cli=$root/usr/bin/divanel-cli
[[ $("$cli" --version | head -n 1) == "divanel-cli $version" ]] || fail "divanel-cli --version: $("$cli" --version)"
check_conversation "$cli"
if [[ $has_window == 1 ]]; then
    check_window_starts "$root/usr/bin/divanel"
fi

# Every library a program links comes from a package Depends names, and the programs are
# stripped.
for program in "$root"/usr/bin/*; do
    if readelf -S "$program" | grep -qE '\.(symtab|debug_info)\b'; then
        fail "${program##*/} is not stripped"
    fi
    ldd "$program" >"$work/ldd" || fail "ldd ${program##*/} failed"
    for soname in $(readelf -d "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
        path=$(awk -v so="$soname" '$1 == so && $2 == "=>" { print $3 }' "$work/ldd")
        [[ -n $path && $path != "not" ]] || fail "${program##*/} needs $soname, which is not found"
        owner=""
        for candidate in "$path" "${path#/usr}" "/usr$path" "$(readlink -f "$path")"; do
            owner=$(dpkg-query -S "$candidate" 2>/dev/null | head -n1 | cut -d: -f1) && [[ -n $owner ]] && break
        done
        [[ -n $owner ]] || fail "no installed package holds $path, which ${program##*/} links"
        names "$depends" "$owner" ||
            fail "${program##*/} links $soname from $owner, which Depends does not name: $depends"
    done
done

echo "$name: Depends: $depends"
