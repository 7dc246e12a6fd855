# Shared by the packaging tests: what the installation holds, and how to fail.

APP_ID=br.org.divanel.Divanel
ICON_SIZES=(16 32 48 64 128 256)

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# Skips the test (status 77, which ctest counts as skipped, not passed) when a tool it needs is
# missing. Each argument is TOOL:PACKAGE, the Debian package that brings the tool.
require_tools() {
    local pair missing=()
    for pair in "$@"; do
        command -v "${pair%%:*}" >/dev/null || missing+=("${pair%%:*} (Debian package ${pair#*:})")
    done
    if ((${#missing[@]} > 0)); then
        echo "SKIP: this test needs ${missing[*]}" >&2
        exit 77
    fi
}

# The files (and symbolic links) an installation under /usr holds, one per line, relative
# to the root, sorted. $1 is 1 when the window program is part of the build; $2 is the programs'
# folder (usr/bin for cmake --install --prefix /usr, usr/games in the Debian package).
expected_files() {
    local bindir=${2:-usr/bin}
    {
        echo "$bindir/divanel-cli"
        if [[ $1 == 1 ]]; then
            echo "$bindir/divanel"
        fi
        echo "usr/share/applications/$APP_ID.desktop"
        echo "usr/share/metainfo/$APP_ID.metainfo.xml"
        for size in "${ICON_SIZES[@]}"; do
            echo "usr/share/icons/hicolor/${size}x${size}/apps/$APP_ID.png"
        done
        echo "usr/share/icons/hicolor/scalable/apps/$APP_ID.svg"
        echo usr/share/man/man6/divanel.6.gz
        echo usr/share/man/man6/divanel-cli.6.gz
        echo usr/share/doc/divanel/changelog.gz
        echo usr/share/doc/divanel/copyright
    } | LC_ALL=C sort
}

# Compares two sorted lists given as files; prints what differs.
same_list() {
    local what=$1 expected=$2 actual=$3
    if ! diff -u --label expected --label actual "$expected" "$actual" >&2; then
        fail "$what are not as expected (above: - missing, + unexpected)"
    fi
}

# A conversation through the given divanel-cli; checks its transcript.
check_conversation() {
    local cli=$1 out status
    out=$(printf 'tchau\n' | "$cli" --name Ana --seed 7 --pause 0 2>/dev/null) && status=0 || status=$?
    [[ $status == 0 ]] || fail "$cli ended a piped conversation with status $status"
    local greeting='Terapeuta> Olá Ana! É um prazer imenso falar com você. Me diga, como eu posso te ajudar?'
    mapfile -t lines <<<"$out"
    [[ ${#lines[@]} == 3 && ${lines[0]} == "$greeting" && ${lines[1]} == 'Ana> tchau' &&
        ${lines[2]} == 'Terapeuta> '?* ]] ||
        fail "unexpected transcript from $cli: $out"
}

# Starts the window without a display; it must still be running after two seconds.
check_window_starts() {
    local program=$1 log status
    log=$(mktemp)
    QT_QPA_PLATFORM=offscreen timeout 2 "$program" >"$log" 2>&1 && status=0 || status=$?
    if [[ $status != 124 ]]; then
        cat "$log" >&2
        rm -f "$log"
        fail "$program ended with status $status within two seconds instead of staying open"
    fi
    rm -f "$log"
}
