# What the benchmark scripts share; each sources it after `set -euo pipefail`:
#   . "$(dirname "${BASH_SOURCE[0]}")/common.sh"
#
#   repo                    the repository's root
#   bench_args USAGE "$@"   the usual arguments: --no-build (build=0) and numbers, kept in
#                           numbers[]; anything else prints "usage: SCRIPT USAGE" and ends the run
#   build_release TARGET…   builds those targets on the release preset (with the benchmarks when
#                           one is a bench_ program), unless --no-build was given
#   need_time               /usr/bin/time, installed as root (Debian package time) when missing
#   disk_folder DIR VAR     makes DIR; ends the run if it is on a tmpfs, where fsync costs nothing
#                           (VAR: the variable that names another folder)
#   now_ns                  the wall clock in nanoseconds
#   median                  the median of the numbers on standard input, one a line

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=1
numbers=()

bench_args() {
    local usage=$1 arg
    shift
    for arg in "$@"; do
        case "$arg" in
        --no-build) build=0 ;;
        *[!0-9]* | '') echo "usage: $0 $usage" >&2; exit 2 ;;
        *) numbers+=("$arg") ;;
        esac
    done
}

build_release() {
    [ "$build" = 1 ] || return 0
    local benchmarks=OFF target
    for target in "$@"; do
        [[ "$target" == bench_* ]] && benchmarks=ON
    done
    (cd "$repo" && cmake --preset release -DDIVANEL_BENCHMARKS=$benchmarks >/dev/null &&
        cmake --build --preset release --target "$@" >/dev/null)
}

need_time() {
    [ -x /usr/bin/time ] && return 0
    if [ "$(id -u)" = 0 ]; then
        apt-get install -y time >/dev/null
    else
        echo "needs /usr/bin/time (Debian package: time)" >&2
        exit 1
    fi
}

disk_folder() {
    mkdir -p "$1"
    if [ "$(stat -f -c %T "$1")" = tmpfs ]; then
        echo "$1 is on a tmpfs: use a folder on the disk ($2)" >&2
        exit 1
    fi
}

now_ns() { date +%s%N; }

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
