#!/usr/bin/env bash
# Start-up time and idle memory of kavuro.exe under Wine, for bench/run: each run starts
# the exe, waits for its window to show, waits a second, reads the process's resident
# memory and closes the window with Esc. Prints one JSON object with the medians. Run
# under an X server (bench/run uses xvfb-run). Wine is not Windows: these figures catch
# regressions, they do not say how fast Kavuro is on Windows.
# Usage: wine_startup.sh EXE [RUNS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
exe=$1
runs=${2:-5}
"$root/scripts/wine-run" --prepare
shown=()
resident=()
for _ in $(seq "$runs"); do
    start=$(date +%s%N)
    "$root/scripts/wine-run" "$exe" &
    runner=$!
    window=$(xdotool search --sync --onlyvisible --name "^Kavuro$" | head -n 1)
    shown+=($((($(date +%s%N) - start) / 1000000)))
    sleep 1
    pid=$(pgrep -n -x kavuro.exe)
    resident+=($(awk '/^VmRSS:/ { print $2 }' "/proc/$pid/status"))
    xdotool key --window "$window" Escape
    wait "$runner"
done
median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
printf '{"to_shown_ms": %s, "rss_mb": %s}\n' "$(median "${shown[@]}")" \
    "$(awk -v kb="$(median "${resident[@]}")" 'BEGIN { printf "%.1f", kb / 1024 }')"
