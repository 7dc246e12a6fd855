#!/usr/bin/env bash
# The Debian package as a packager makes it: `dpkg-buildpackage -us -uc -b` in a clean clone of
# the committed HEAD, then lintian, its control fields, its contents and hardening, and the
# programs run from it, unpacked into a scratch folder (packaging.deb_install installs it into
# a pristine Debian 12 root). The package stays in OUT_DIR for that test.
#   deb.sh SOURCE_DIR OUT_DIR VERSION HOMEPAGE
set -euo pipefail
source_dir=$1 out=$2 version=$3 homepage=$4
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
require_tools git:git dpkg-buildpackage:dpkg-dev dpkg-checkbuilddeps:dpkg-dev dh:debhelper \
    lintian:lintian hardening-check:devscripts readelf:binutils
git -C "$source_dir" rev-parse --verify -q HEAD >/dev/null || {
    echo "SKIP: $source_dir is not a git clone with a commit to build the package from" >&2
    exit 77
}

rm -rf "$out"
mkdir -p "$out"
src=$out/divanel
git clone --quiet --no-local "$source_dir" "$src"
echo "building the package of $(git -C "$src" log -1 --format='%h %s')"
if [[ -n $(git -C "$source_dir" status --porcelain --untracked-files=no) ]]; then
    echo "note: the work tree has changes that are not committed; the package is of HEAD"
fi
unmet=$(cd "$src" && dpkg-checkbuilddeps 2>&1) || {
    echo "SKIP: $unmet (bash scripts/dev.sh deb installs them)" >&2
    exit 77
}

started=$SECONDS
if ! (cd "$src" && DEB_BUILD_OPTIONS=parallel=4 dpkg-buildpackage -us -uc -b) \
    >"$out/build.log" 2>&1; then
    tail -n 60 "$out/build.log" >&2
    fail "dpkg-buildpackage -us -uc -b failed (whole log: $out/build.log)"
fi
echo "dpkg-buildpackage: $((SECONDS - started)) s"

arch=$(dpkg --print-architecture)
deb=$out/divanel_${version}_$arch.deb
changes=$out/divanel_${version}_$arch.changes
[[ -f $deb && -f $changes ]] || fail "no $(basename "$deb") and .changes; made: $(ls "$out")"
# The build's warnings about the flags: the project must take dpkg-buildflags' own.
if grep -E 'dpkg-shlibdeps: warning|CMAKE_[A-Z_]*FLAGS.*not used|_FORTIFY_SOURCE.*requires' \
    "$out/build.log" >&2; then
    fail "the build warned about its dependencies or flags (above)"
fi

# --- lintian: nothing at any level, pedantic and informational tags too (a tag that cannot be
# fixed would be overridden with its reason in debian/divanel.lintian-overrides) ---
lintian --fail-on error,warning,info,pedantic --pedantic --display-info --display-experimental \
    --tag-display-limit 0 "$changes" >"$out/lintian.log" 2>&1 && status=0 || status=$?
# (as root lintian says it would rather not be)
if [[ $status != 0 ]] || grep -v '^running with root privileges' "$out/lintian.log" >&2; then
    cat "$out/lintian.log" >&2
    fail "lintian found problems (above; status $status)"
fi

# --- control fields ---
field() { dpkg-deb -f "$deb" "$1"; }
# The packages a relation list names, one a line (every alternative, no versions).
named() { tr ',|' '\n\n' <<<"$1" | sed 's/^ *//; s/[ (:].*//' | sed '/^$/d' | LC_ALL=C sort -u; }
names() { named "$1" | grep -qx "$2"; }

[[ $(field Package) == divanel ]] || fail "Package: $(field Package)"
[[ $(field Version) == "$version" ]] || fail "Version: $(field Version), not the project's $version"
[[ $(field Architecture) == "$arch" ]] || fail "Architecture: $(field Architecture)"
[[ $(field Section) == games ]] || fail "Section: $(field Section)"
[[ $(field Priority) == optional ]] || fail "Priority: $(field Priority)"
[[ $(field Maintainer) == 'Equipe Divanel <equipe@divanel.org.br>' ]] ||
    fail "Maintainer: $(field Maintainer)"
[[ $(field Homepage) == "$homepage" ]] || fail "Homepage: $(field Homepage), not $homepage"
description=$(field Description)
[[ $(head -n1 <<<"$description") =~ ^[a-z] && $(wc -l <<<"$description") -gt 1 ]] ||
    fail "Description has no short line or no long text: $description"
depends=$(field Depends)
recommends=$(field Recommends)
for package in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libedit2 fonts-liberation2; do
    names "$depends" "$package" || fail "Depends does not name $package: $depends"
done
[[ $(named "$recommends" | paste -sd' ') == 'qt6-translations-l10n qt6-wayland' ]] ||
    fail "Recommends is '$recommends', not qt6-translations-l10n and qt6-wayland"
for relation in Suggests Pre-Depends Conflicts Breaks Replaces Provides; do
    [[ -z $(field "$relation") ]] || fail "$relation: $(field "$relation")"
done

# --- contents: the files of cmake --install with the programs in /usr/games, owned by root,
# with the usual modes ---
dpkg-deb -c "$deb" >"$out/contents"
{
    expected_files 1 usr/games
    if [[ -f $src/debian/divanel.lintian-overrides ]]; then
        echo usr/share/lintian/overrides/divanel
    fi
} | LC_ALL=C sort >"$out/expected"
awk '$1 !~ /^d/ { sub(/^\.\//, "", $6); print $6 }' "$out/contents" | LC_ALL=C sort >"$out/actual"
same_list "the package's files" "$out/expected" "$out/actual"
while read -r mode owner _ _ _ path _; do
    [[ $owner == root/root ]] || fail "$path belongs to $owner"
    case $mode:$path in
    d*) want=drwxr-xr-x ;;
    *:./usr/games/*) want=-rwxr-xr-x ;;
    *) want=-rw-r--r-- ;;
    esac
    [[ $mode == "$want" ]] || fail "$path has mode $mode instead of $want"
done <"$out/contents"

# --- unpacked into a scratch folder ---
root=$out/unpacked
dpkg-deb -x "$deb" "$root"
desktop=$root/usr/share/applications/br.org.divanel.Divanel.desktop
[[ $(sed -n 's/^Exec=//p' "$desktop") == /usr/games/divanel ]] ||
    fail "the desktop entry's $(grep '^Exec=' "$desktop"), not Exec=/usr/games/divanel"
cli=$root/usr/games/divanel-cli
[[ $("$cli" --version | head -n1) == "divanel-cli $version" ]] ||
    fail "divanel-cli --version: $("$cli" --version)"
check_conversation "$cli"
check_window_starts "$root/usr/games/divanel"

# Hardened: every compiler and linker line of the build has dpkg-buildflags' flags, and the
# programs show them (PIE, stack protector, read-only relocations, immediate binding); and
# stack clash protection where debian/rules adds it.
flags=$(cd "$src" && DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get CXXFLAGS)
ldflags=$(cd "$src" && DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get LDFLAGS)
grep -E '^\[[0-9]+/[0-9]+\] /usr/bin/c\+\+ .* -c /' "$out/build.log" >"$out/compile-lines" ||
    fail "found no compiler line in the build's log"
if grep -E -e ' -O([013sz]|fast|g)? ' "$out/compile-lines" | head -n 3 | grep . >&2; then
    fail "the compiler lines above change dpkg-buildflags' optimisation level, -O2"
fi
stack_clash=()
[[ $arch == amd64 || $arch == i386 || $arch == arm64 ]] && stack_clash=(-fstack-clash-protection)
for flag in -O2 -D_FORTIFY_SOURCE=2 -DNDEBUG $(grep -o -- '-f[a-z-]*protect[a-z=-]*' <<<"$flags") \
    "${stack_clash[@]}"; do
    if grep -v -F -e " $flag " "$out/compile-lines" | head -n 3 | grep . >&2; then
        fail "the compiler lines above lack $flag"
    fi
done
for flag in $ldflags; do
    if grep -E '^\[[0-9]+/[0-9]+\] : && /usr/bin/c\+\+ .* -o (app|terminal)/' "$out/build.log" |
        grep -v -F -e " $flag " | grep . >&2; then
        fail "the programs' linker lines above lack $flag"
    fi
done
for program in "$root"/usr/games/*; do
    # No program linked on Debian 12 has control-flow protection (debian/rules).
    report=$(hardening-check --nocfprotection "$program" 2>&1) ||
        fail "hardening-check: $report"
    if readelf -S "$program" | grep -qE '\.(symtab|debug_info)\b'; then
        fail "${program##*/} is not stripped"
    fi
done

# Depends is what the programs use: every library they link comes from a package it names, and
# every package it names (but the font the window's layout is made for) holds a library one of
# them links.
: >"$out/owners"
for program in "$root"/usr/games/*; do
    ldd "$program" >"$out/ldd" || fail "ldd ${program##*/} failed"
    for soname in $(readelf -d "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
        path=$(awk -v so="$soname" '$1 == so && $2 == "=>" { print $3 }' "$out/ldd")
        [[ -n $path && $path != "not" ]] || fail "${program##*/} needs $soname, which is not found"
        owner=""
        for candidate in "$path" "${path#/usr}" "/usr$path" "$(readlink -f "$path")"; do
            owner=$(dpkg-query -S "$candidate" 2>/dev/null | head -n1 | cut -d: -f1) && [[ -n $owner ]] && break
        done
        [[ -n $owner ]] || fail "no installed package holds $path, which ${program##*/} links"
        names "$depends" "$owner" ||
            fail "${program##*/} links $soname from $owner, which Depends does not name: $depends"
        echo "$owner" >>"$out/owners"
    done
done
for package in $(named "$depends"); do
    [[ $package == fonts-liberation2 ]] && continue
    grep -qx "$package" "$out/owners" || fail "Depends names $package, which neither program links"
done

echo "$(basename "$deb"): Depends: $depends; Recommends: $recommends"
