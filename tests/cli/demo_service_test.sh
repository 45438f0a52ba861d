#!/usr/bin/env bash
# kavuro-list against the sample service of `make demo`: the service answers as the real
# one does, so the numbers it documents list, come back empty and fail as it says.
set -euo pipefail
kavuro_list=$1
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'kill "$service" 2> /dev/null || true; rm -rf "$work"' EXIT

"$here/../../scripts/demo-service" --log > "$work/address" 2> "$work/requests" &
service=$!
for _ in $(seq 100); do
    [ -s "$work/address" ] && break
    sleep 0.1
done
host=$(sed 's|^http://||' "$work/address")

status=0
# Its English words, whatever the locale of the run that started it.
LC_ALL=C.UTF-8 LANGUAGE= "$kavuro_list" --host "$host" 1234567890 10000 40404 \
    > "$work/out" 2> "$work/err" || status=$?
fail() {
    echo "demo service: $1"
    cat "$work/err"
    exit 1
}
[ "$status" -eq 1 ] || fail "exit $status, not 1 (40404 fails)"
[ "$(wc -l < "$work/out")" -eq 300 ] || fail "$(wc -l < "$work/out") songs, not 300"
grep -q '1234567890 listed, songs in all: 300' "$work/err" || fail "no total of 300"
grep -q '10000 listed, songs in all: 0' "$work/err" || fail "10000 is not empty"
grep -q '40404 failed: the server answered 404' "$work/err" || fail "40404 did not fail with 404"
# The names come with character references, read as the service meant them.
grep -q "Morning's Light\|Rock & Roll\|<无题>" "$work/out" || fail "no reference was decoded"
grep -q '^GET /fcg-bin/cgi_playlist_xml.fcg?uin=40404' "$work/requests" ||
    fail "--log wrote no line for the request of 40404: $(cat "$work/requests")"
echo "demo service: 300 songs, an empty list and a 404, as documented"
