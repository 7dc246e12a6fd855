#!/usr/bin/env bash
# Proves that the README's two commands work on a fresh Debian 12 machine: builds a pristine
# Debian 12 root (debootstrap --variant=minbase bookworm) in a scratch folder, puts a fresh clone
# of this repository's committed HEAD into it, and runs there, as root, with no locale set and
# nothing installed but what each command installs itself:
#   1. `bash scripts/dev.sh run`, on a virtual X display this script provides (Xvfb on the
#      machine; the root reaches it through the display's abstract socket), until the window has
#      painted: a screenshot of it with more than a few colours, kept as
#      SCRATCH_PARENT/divanel-first-paint.png; then the window is ended;
#   2. `bash scripts/dev.sh test`, in the same root.
# Each one's time is printed. Everything it mounted, started and made is ended, unmounted and
# removed on every exit path. Needs root and about 4 GB of disk.
#   bash scripts/fresh-root.sh [SCRATCH_PARENT]     (default: /var/tmp)
# The exit status is 0 when both pass, else that of the first to fail (1 if the root could not
# be built or the window never painted).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
repo="$PWD"

if [[ $(id -u) != 0 ]]; then
    echo "fresh-root.sh: needs root (debootstrap, chroot and mounts)" >&2
    exit 1
fi

source scripts/bookworm-root.sh
archive=$(bookworm_mirror | head -n 1)
if [[ -z $archive ]]; then
    echo "fresh-root.sh: this machine's apt lists no bookworm source to build the root from" >&2
    exit 1
fi

# The tools this script uses on the machine itself: the root builder, and the virtual display
# with what looks at it.
missing=()
for tool in debootstrap:debootstrap Xvfb:xvfb xwininfo:x11-utils import:imagemagick; do
    command -v "${tool%%:*}" >/dev/null || missing+=("${tool#*:}")
done
if ((${#missing[@]} > 0)); then
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

parent="${1:-/var/tmp}"
scratch=$(mktemp -d "$parent/divanel-fresh-root.XXXXXX")
root="$scratch/root"

# Every mount point at or below the root, deepest first.
mounts_below_root() {
    awk -v root="$root" '$5 == root || index($5, root "/") == 1 { print $5 }' \
        /proc/self/mountinfo | sort -r
}

xvfb_pid=
cleanup() {
    local status=$? pid link mount
    set +e
    [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null
    # Whatever still runs inside the root was started by this script.
    for pid in /proc/[0-9]*; do
        link=$(readlink "$pid/root" 2>/dev/null) || continue
        if [[ $link == "$root" ]]; then
            kill -KILL "${pid#/proc/}" 2>/dev/null
        fi
    done
    for mount in $(mounts_below_root); do
        umount "$mount" 2>/dev/null || umount --lazy "$mount"
    done
    if [[ -n $(mounts_below_root) ]]; then
        echo "fresh-root.sh: could not unmount everything below $root; left it in place" >&2
    else
        rm -rf --one-file-system "$scratch"
    fi
    exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

echo "== building a pristine Debian 12 root in $root"
started=$SECONDS
debootstrap --variant=minbase bookworm "$root" "$archive" >"$scratch/debootstrap.log" 2>&1 || {
    tail -n 30 "$scratch/debootstrap.log" >&2
    echo "fresh-root.sh: debootstrap failed" >&2
    exit 1
}
echo "   done in $((SECONDS - started)) s"

bookworm_root_apt_setup "$root"

# The root is a mount point of its own, as a machine's root file system is: a mount namespace
# made inside it (unshare, as the package's install test does) sets the propagation of "/",
# which only a mount point has. Private, so nothing mounted inside reaches this machine.
mount --bind "$root" "$root"
mount --make-private "$root"
mount -t proc proc "$root/proc"
mount --rbind /sys "$root/sys"
mount --make-rslave "$root/sys"
mount --rbind /dev "$root/dev"
mount --make-rslave "$root/dev"

# A clone holds exactly what is committed, as a new user's would.
git clone --quiet --no-local "$repo" "$root/src/divanel"
echo "== $(git -C "$root/src/divanel" log -1 --format='%h %s')"

# A command inside the root, with the environment a new machine's root shell has: no locale.
in_root() {
    chroot "$root" /usr/bin/env -i HOME=/root TERM=dumb CI=true \
        PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin "$@"
}

# The processes inside the root whose command is the given name.
root_processes() {
    local pid link
    for pid in /proc/[0-9]*; do
        link=$(readlink "$pid/root" 2>/dev/null) || continue
        [[ $link == "$root" && $(cat "$pid/comm" 2>/dev/null) == "$1" ]] && echo "${pid#/proc/}"
    done
}

echo "== bash scripts/dev.sh run, inside the root, on a virtual display"
# Xvfb picks a free display number itself and writes it out once it listens.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$scratch/display" \
    >"$scratch/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 300); do
    [[ -s $scratch/display ]] && break
    sleep 0.2
done
[[ -s $scratch/display ]] || { cat "$scratch/xvfb.log" >&2; echo "fresh-root.sh: no Xvfb" >&2; exit 1; }
export DISPLAY=":$(tr -d '[:space:]' <"$scratch/display")"
started=$SECONDS
in_root env DISPLAY="$DISPLAY" bash -c 'cd /src/divanel && bash scripts/dev.sh run' \
    </dev/null >"$scratch/run.log" 2>&1 &
run_pid=$!
shot="$parent/divanel-first-paint.png"
painted=0
while kill -0 "$run_pid" 2>/dev/null && ((SECONDS - started < 3600)); do
    window=$(xwininfo -root -tree 2>/dev/null | awk '/"Divanel"/ { print $1; exit }')
    if [[ -n $window ]] && import -window "$window" "$shot" 2>/dev/null &&
        (($(identify -format %k "$shot") > 16)); then
        painted=1
        break
    fi
    sleep 0.2
done
run_time=$((SECONDS - started))
for pid in $(root_processes divanel); do
    kill "$pid"
done
run_status=0
wait "$run_pid" || run_status=$?
if ((painted == 0)); then
    tail -n 40 "$scratch/run.log" >&2
    echo "== the run command never painted its window (status $run_status, $run_time s)"
    exit 1
fi
echo "== the run command had the window painted after $run_time s ($shot)"

echo "== bash scripts/dev.sh test, inside the root"
started=$SECONDS
status=0
in_root bash -c 'cd /src/divanel && bash scripts/dev.sh test' </dev/null || status=$?
echo "== the test command ended with status $status after $((SECONDS - started)) s"
exit "$status"
