#!/usr/bin/env bash
# The package that packaging.deb built, installed with `apt-get install ./divanel_*.deb` into a
# pristine Debian 12 root (debootstrap --variant=minbase bookworm) with its dependencies only:
# the window opens (offscreen, and on an X server it is mapped), divanel-cli holds a turn, and
# `apt-get purge divanel` with the autoremoval of what came with it leaves the root's file list
# as it was. Needs root; the debootstrapped root is kept as a tarball between runs, under
# DIVANEL_ROOT_CACHE (default /var/tmp/divanel-root-cache), and made again when a week old.
#   deb-install.sh DEB_DIR
set -euo pipefail
deb_dir=$1
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/common.sh"

if [[ $(id -u) != 0 ]]; then
    echo "SKIP: installing into a debootstrapped root needs root" >&2
    exit 77
fi
require_tools debootstrap:debootstrap chroot:coreutils unshare:util-linux flock:util-linux \
    Xvfb:xvfb xwininfo:x11-utils dpkg-deb:dpkg
arch=$(dpkg --print-architecture)
shopt -s nullglob
debs=("$deb_dir"/divanel_*_"$arch".deb)
if ((${#debs[@]} != 1)); then
    echo "SKIP: no package in $deb_dir to install (packaging.deb builds it)" >&2
    exit 77
fi
deb=${debs[0]}
version=$(dpkg-deb -f "$deb" Version)

# Everything this test mounts lives in a mount namespace of its own, gone with the test.
if [[ -z ${DIVANEL_OWN_MOUNTS:-} ]]; then
    DIVANEL_OWN_MOUNTS=1 exec unshare --mount --propagation private bash "$0" "$@"
fi

source "$here/../../scripts/bookworm-root.sh"
archive=$(bookworm_mirror | head -n 1)
[[ -n $archive ]] || fail "this machine's apt lists no bookworm source to build the root from"

work=$(mktemp -d /var/tmp/divanel-deb-install.XXXXXX)
root=$work/root
xvfb_pid= window_pid=
cleanup() {
    local status=$?
    set +e
    [[ -n $window_pid ]] && kill "$window_pid" 2>/dev/null
    [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null
    wait 2>/dev/null
    umount -R "$root/dev" "$root/proc" 2>/dev/null
    rm -rf --one-file-system "$work"
    exit "$status"
}
trap cleanup EXIT

# --- the pristine root, from the cache when it is less than a week old ---
cache=${DIVANEL_ROOT_CACHE:-/var/tmp/divanel-root-cache}
tarball=$cache/bookworm-minbase-$arch.tar
mkdir -p "$cache"
started=$SECONDS
(
    flock 9
    if [[ ! -f $tarball || -n $(find "$tarball" -mmin +10080) ]]; then
        echo "debootstrap --variant=minbase bookworm (cached in $tarball)"
        fresh=$work/fresh
        debootstrap --variant=minbase bookworm "$fresh" "$archive" >"$work/debootstrap.log" 2>&1 ||
            { tail -n 30 "$work/debootstrap.log" >&2; fail "debootstrap failed"; }
        tar --numeric-owner -C "$fresh" -cf "$tarball.new" .
        mv "$tarball.new" "$tarball"
        rm -rf --one-file-system "$fresh"
    fi
) 9>"$cache/.lock"
mkdir "$root"
tar --numeric-owner -C "$root" -xpf "$tarball"
echo "pristine root: $((SECONDS - started)) s"

bookworm_root_apt_setup "$root"
mount -t proc proc "$root/proc"
mount --rbind /dev "$root/dev"

# A command inside the root, with a new machine's root environment: no locale, Debian's PATH.
# (A simple command, so that one started in the background has the program's own process id.)
root_env=(chroot "$root" /usr/bin/env -i HOME=/root TERM=dumb DEBIAN_FRONTEND=noninteractive
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin:/usr/local/games:/usr/games)
in_root() { "${root_env[@]}" "$@"; }
# The root's files and folders, but for what the kernel shows and apt's own lists, caches,
# logs and record of which packages came in as dependencies (extended_states).
file_list() {
    (cd "$root" && find . -mindepth 1 \( -path ./proc -o -path ./dev -o -path ./sys -o -path ./tmp \
        -o -path ./var/lib/apt/lists -o -path ./var/lib/apt/extended_states -o -path ./var/cache/apt \
        -o -path ./var/log \) -prune \
        -o -printf '%P\n' | LC_ALL=C sort)
}

in_root apt-get update -qq >"$work/update.log" 2>&1 ||
    { cat "$work/update.log" >&2; fail "apt-get update failed in the root"; }
file_list >"$work/before"

# --- install: the package and what it depends on, nothing it only recommends ---
cp "$deb" "$root/tmp/"
started=$SECONDS
in_root apt-get install -y -q --no-install-recommends "/tmp/${deb##*/}" >"$work/install.log" 2>&1 ||
    { tail -n 40 "$work/install.log" >&2; fail "apt-get install ./${deb##*/} failed"; }
echo "apt-get install: $((SECONDS - started)) s," \
    "$(grep -c '^Setting up ' "$work/install.log") packages"
for package in qt6-translations-l10n qt6-wayland; do
    ! in_root dpkg-query -W -f='${db:Status-Status}\n' "$package" 2>/dev/null | grep -qx installed ||
        fail "$package, only a recommendation, came with --no-install-recommends"
done

# --- the programs, found on Debian's PATH ---
for program in divanel divanel-cli; do
    [[ $(in_root sh -c "command -v $program") == /usr/games/$program ]] ||
        fail "$program is not found as /usr/games/$program on Debian's PATH"
done
[[ $(in_root divanel-cli --version | head -n1) == "divanel-cli $version" ]] ||
    fail "divanel-cli --version: $(in_root divanel-cli --version 2>&1)"
out=$(printf 'Ana\nOlá\n' | in_root divanel-cli --pause 0 --seed 1 2>"$work/cli.err") ||
    { cat "$work/cli.err" >&2; fail "divanel-cli ended a piped conversation with an error"; }
mapfile -t lines <<<"$out"
[[ ${#lines[@]} == 3 &&
    ${lines[0]} == 'Terapeuta> Olá Ana! É um prazer imenso falar com você. Me diga, como eu posso te ajudar?' &&
    ${lines[1]} == 'Ana> Olá' && ${lines[2]} == 'Terapeuta> '?* ]] ||
    fail "divanel-cli's conversation in the root: $out"

# The window program answers --help and --version without a display, and opens no window.
for option in --help --version; do
    answer=$(in_root env -u DISPLAY -u WAYLAND_DISPLAY divanel "$option" 2>"$work/window.err") ||
        { cat "$work/window.err" >&2; fail "divanel $option ended with an error"; }
    [[ -n $answer ]] || fail "divanel $option printed nothing"
done
[[ $(in_root divanel --version | head -n1) == "divanel $version" ]] ||
    fail "divanel --version: $(in_root divanel --version 2>&1)"

# The window without a display: it starts and stays up until it is ended.
"${root_env[@]}" QT_QPA_PLATFORM=offscreen divanel >"$work/offscreen.log" 2>&1 &
window_pid=$!
for _ in $(seq 30); do
    kill -0 "$window_pid" 2>/dev/null || break
    sleep 0.1
done
sleep 3
if ! kill -0 "$window_pid" 2>/dev/null; then
    wait "$window_pid" && status=0 || status=$?
    window_pid=
    cat "$work/offscreen.log" >&2
    fail "divanel (offscreen) ended with status $status instead of staying open"
fi
kill "$window_pid"
wait "$window_pid" 2>/dev/null || true
window_pid=

# The window on an X server (Xvfb on this machine; the root reaches it through the display's
# abstract socket): it is mapped, titled Divanel, with the package's libraries only.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 150); do
    [[ -s $work/display ]] && break
    sleep 0.2
done
[[ -s $work/display ]] || { cat "$work/xvfb.log" >&2; fail "Xvfb did not start"; }
display=":$(tr -d '[:space:]' <"$work/display")"
"${root_env[@]}" DISPLAY="$display" divanel >"$work/x11.log" 2>&1 &
window_pid=$!
mapped=
for _ in $(seq 300); do
    kill -0 "$window_pid" 2>/dev/null || break
    window=$(DISPLAY=$display xwininfo -root -tree 2>/dev/null | awk '/"Divanel"/ { print $1; exit }')
    if [[ -n $window ]] && DISPLAY=$display xwininfo -id "$window" | grep -q 'Map State: IsViewable'; then
        mapped=$window
        break
    fi
    sleep 0.2
done
if [[ -z $mapped ]]; then
    cat "$work/x11.log" >&2
    fail "divanel's window was never mapped on the X server"
fi
kill "$window_pid"
wait "$window_pid" 2>/dev/null || true
window_pid=
echo "divanel: stayed open offscreen, and its window was mapped on X ($mapped)"

# --- purge, and what came with it: the root's file list is as it was ---
in_root apt-get purge -y -q divanel >"$work/purge.log" 2>&1 ||
    { tail -n 40 "$work/purge.log" >&2; fail "apt-get purge divanel failed"; }
in_root apt-get autoremove --purge -y -q >>"$work/purge.log" 2>&1 ||
    { tail -n 40 "$work/purge.log" >&2; fail "apt-get autoremove --purge failed"; }
file_list >"$work/after"
same_list "the root's files after the purge" "$work/before" "$work/after"
echo "installed, ran and purged ${deb##*/}; the root is as it was"
