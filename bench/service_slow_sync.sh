#!/usr/bin/env bash
# Measures qm_sync_service with the SyncEvolution client: a slow sync of N
# generated contacts (all new to the server), then a repeated slow sync of
# the same contacts (all matched), reporting items per second, the
# service's CPU time and its peak and resident memory.
#   bench/service_slow_sync.sh [N] [BUILD_DIR]
set -euo pipefail
N=${1:-2000}
HERE=$(cd "$(dirname "$0")" && pwd)
BIN=${2:-$HERE/../build}/bin/qm_sync_service
CLIENT=$HERE/../../shared/peers/syncevolution-client/client.sh
# A checkout in a worktree folder has the shared folder one level further up.
[ -f "$CLIENT" ] || CLIENT=$HERE/../../../shared/peers/syncevolution-client/client.sh
[ -x "$BIN" ] || { echo "build first: $BIN is missing" >&2; exit 1; }
[ -f "$CLIENT" ] && command -v syncevolution >/dev/null || { echo "the SyncEvolution client is not installed" >&2; exit 1; }

WORK=$(mktemp -d)
trap 'kill "$PID" 2>/dev/null || true; rm -rf "$WORK"' EXIT
"$BIN" --data "$WORK/data" account create 10000001 secret1 >/dev/null
"$BIN" --data "$WORK/data" --listen 127.0.0.1:0 --quiet >"$WORK/out" 2>"$WORK/err" &
PID=$!
for _ in $(seq 100); do grep -q listening "$WORK/out" 2>/dev/null && break; sleep 0.05; done
PORT=$(sed -n 's/.*127\.0\.0\.1:\([0-9]*\).*/\1/p' "$WORK/out")

export SYNCEVO_USER=10000001 SYNCEVO_PASSWORD=secret1
"$CLIENT" "$WORK/se" init "http://127.0.0.1:$PORT/sync" bench-device >/dev/null
for i in $(seq "$N"); do
  printf 'BEGIN:VCARD\r\nVERSION:2.1\r\nN:Person%d;Bench\r\nTEL;CELL:+4930%07d\r\nEMAIL;INTERNET:p%d@example.org\r\nADR;HOME:;;Street %d;Town;;%05d;Land\r\nNOTE:Generated contact number %d for the benchmark.\r\nEND:VCARD\r\n' \
    "$i" "$i" "$i" "$i" "$i" "$i" >"$WORK/se/cont/$i"
done

cpu() { awk '{print $14 + $15}' "/proc/$PID/stat"; }
tick=$(getconf CLK_TCK)
run() {
  local label=$1 c0 c1 t0 t1
  c0=$(cpu); t0=$(date +%s.%N)
  "$CLIENT" "$WORK/se" sync slow >"$WORK/sync.log" 2>&1 || { cat "$WORK/sync.log"; exit 1; }
  t1=$(date +%s.%N); c1=$(cpu)
  awk -v n="$N" -v t0="$t0" -v t1="$t1" -v c="$((c1 - c0))" -v hz="$tick" -v l="$label" \
    'BEGIN { w = t1 - t0; printf "%-28s %6d items in %6.2f s: %7.0f items/s (service CPU %.2f s, %.0f items per CPU second)\n", l, n, w, n / w, c / hz, (c > 0 ? n * hz / c : 0) }'
}
run "slow sync, all new:"
run "slow sync again, all matched:"
stored=$("$BIN" --data "$WORK/data" account list | awk 'NR == 2 {print $3}')
echo "contacts stored: $stored"
grep -E 'VmHWM|VmRSS' "/proc/$PID/status" | sed 's/^/service memory: /'
echo "store size: $(du -ck "$WORK/data"/store.db* | tail -1 | cut -f1) KiB (with its write-ahead log)"
