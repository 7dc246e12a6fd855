#!/usr/bin/env bash
# Takes the README's screenshots of both pages from the real window on a virtual X server.
#   bash scripts/screenshots.sh [PROGRAM] [OUTPUT_DIR]
# PROGRAM defaults to the release build; QT_SCALE_FACTOR, if set, is passed through.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

program="${1:-build/release/app/divanel}"
out="${2:-docs/screenshots}"
mkdir -p "$out"

tools=(xvfb xauth xdotool imagemagick fonts-liberation2)
missing=()
for package in "${tools[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'ok installed' || missing+=("$package")
done
if ((${#missing[@]} > 0)); then
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

export program out
xvfb-run -a -s "-screen 0 1600x1200x24" bash -euo pipefail -c '
    "$program" &
    pid=$!
    trap "kill $pid 2>/dev/null || true" EXIT
    for _ in $(seq 50); do
        window=$(xdotool search --name "^Divanel$" 2>/dev/null | head -n 1) && [ -n "$window" ] && break
        sleep 0.1
    done
    sleep 0.5
    shot() { /usr/bin/import -window "$window" "$out/$1.png"; }
    xdotool type --delay 40 "Ana"
    shot entrada
    xdotool key Return
    for line in "Oi, doutora." "Tenho medo do meu pai." "Acho que trabalho demais." "Você acha que eu vou melhorar?"; do
        xdotool type --delay 20 "$line"
        xdotool key Return
        sleep 1.4
    done
    xdotool type --delay 20 "tchau"
    shot terapeuta
'
echo "Screenshots in $out: entrada.png, terapeuta.png"
