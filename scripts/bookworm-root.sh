# Sourced by scripts/fresh-root.sh and packaging/tests/deb-install.sh: a pristine Debian 12 root
# (debootstrap --variant=minbase bookworm) that reaches the archive as this machine does.

# The archive as this machine's own apt reaches it: the first bookworm source it lists.
bookworm_mirror() {
    local file
    for file in /etc/apt/sources.list.d/*.sources; do
        [[ -f $file ]] || continue
        awk '
            /^URIs:/ { uri = $2 }
            /^Suites:/ { for (i = 2; i <= NF; i++) if ($i == "bookworm") found = 1 }
            /^$/ { if (found && uri) { print uri; exit } uri = ""; found = 0 }
            END { if (found && uri) print uri }' "$file"
    done
    if [[ -f /etc/apt/sources.list ]]; then
        awk '$1 == "deb" && $3 == "bookworm" { print $2 }' /etc/apt/sources.list
    fi
}

# Gives the root at $1 the same sources and apt settings as this machine, so that it reaches
# the archive the same way; nothing else of the machine goes in.
bookworm_root_apt_setup() {
    local root=$1 conf
    rm -f "$root/etc/apt/sources.list"
    cp -a /etc/apt/sources.list.d/. "$root/etc/apt/sources.list.d/"
    [[ -f /etc/apt/sources.list ]] && cp /etc/apt/sources.list "$root/etc/apt/"
    for conf in /etc/apt/apt.conf.d/*; do
        [[ -f $conf ]] && cp "$conf" "$root/etc/apt/apt.conf.d/"
    done
    cp -L /etc/resolv.conf "$root/etc/resolv.conf"
    # ... and trusts the certificates this machine's own network path needs (a local authority
    # of a proxy, say): ca-certificates, when something installs it, adds them to the root's
    # store.
    if [[ -d /usr/local/share/ca-certificates ]]; then
        mkdir -p "$root/usr/local/share/ca-certificates"
        cp -a /usr/local/share/ca-certificates/. "$root/usr/local/share/ca-certificates/"
    fi
}
