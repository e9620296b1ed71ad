#!/usr/bin/env bash
# End-to-end benchmark of a whole synchronisation: qm_sync_run (the run
# driver with the mail profile's stores, as the add-in makes runs) against
# qm_sync_service on loopback, for profiles of N generated contacts (names,
# three phone numbers, two e-mail addresses, an address, a short note; one
# in ten with a Chinese name). For each N it measures, as the median of
# REPEAT runs: the first run (slow, every contact goes up), a run with no
# changes, a run after 1% of the contacts were edited, and a restore into an
# empty profile (every contact comes down); wall time, client CPU time,
# client peak RSS and messages sent. The SyncEvolution command-line client's
# first run of the same contacts against the same service is measured side
# by side when it is installed.
#
#   bench/end_to_end.sh [BUILD_DIR] [N...]        (default: build 1000 10000)
#   REPEAT=5 by default.
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
BUILD=${1:-$HERE/../build}
shift || true
SIZES=("$@")
[ ${#SIZES[@]} -gt 0 ] || SIZES=(1000 10000)
REPEAT=${REPEAT:-5}
BIN=$BUILD/bin
for tool in qm_sync_run qm_sync_service qm_mailstore qm_reg; do
  [ -x "$BIN/$tool" ] || { echo "build first: $BIN/$tool is missing" >&2; exit 1; }
done
PEER=$HERE/../../shared/peers/syncevolution-client/client.sh
[ -f "$PEER" ] || PEER=$HERE/../../../shared/peers/syncevolution-client/client.sh
USER_ID=10000001
PASSWORD=secret1

WORK=$(mktemp -d)
SERVICE_PID=
cleanup() { [ -n "$SERVICE_PID" ] && kill "$SERVICE_PID" 2>/dev/null; rm -rf "$WORK"; }
trap cleanup EXIT

median() { sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Writes N contacts: one file per contact into $2 and all of them into $3.
generate() {
  local n=$1 folder=$2 all=$3
  mkdir -p "$folder"
  awk -v n="$n" -v folder="$folder" -v all="$all" 'BEGIN {
    for (i = 1; i <= n; i++) {
      if (i % 10 == 0) name = sprintf("N;CHARSET=UTF-8:王;小明%d", i); else name = sprintf("N:Person%d;Bench", i);
      card = sprintf("BEGIN:VCARD\r\nVERSION:2.1\r\n%s\r\nTEL;CELL:+86138%08d\r\nTEL;WORK;VOICE:010-%08d\r\nTEL;HOME;VOICE:021-%08d\r\nEMAIL;INTERNET:p%d@example.org\r\nEMAIL;INTERNET;WORK:w%d@example.com\r\nADR;HOME:;;Street %d;Town;;%05d;Land\r\nNOTE:Generated contact %d.\r\nEND:VCARD\r\n", name, i, i, i, i, i, i, i, i)
      file = sprintf("%s/%06d.vcf", folder, i)
      printf "%s", card > file; close(file)
      printf "%s", card > all
    }
  }'
}

start_service() {
  "$BIN/qm_sync_service" --data "$WORK/service" --listen 127.0.0.1:0 --quiet >"$WORK/service.out" 2>"$WORK/service.err" &
  SERVICE_PID=$!
  for _ in $(seq 200); do grep -q listening "$WORK/service.out" 2>/dev/null && break; sleep 0.05; done
  PORT=$(sed -n 's/.*127\.0\.0\.1:\([0-9]*\).*/\1/p' "$WORK/service.out")
}

service_cpu() { awk -v hz="$(getconf CLK_TCK)" '{ printf "%.3f\n", ($14 + $15) / hz }' "/proc/$SERVICE_PID/stat"; }

# One timed run of qm_sync_run; appends "wall cpu rss_kb messages
# service_cpu" to $1.
timed_run() {
  local out=$1 before after
  shift
  before=$(service_cpu)
  /usr/bin/time -f "%e %U %S %M" -o "$WORK/time" "$BIN/qm_sync_run" --password "$PASSWORD" --quiet "$@" >"$WORK/run.out" 2>&1 ||
    { cat "$WORK/run.out" >&2; echo "the run failed" >&2; exit 1; }
  after=$(service_cpu)
  local messages
  messages=$(sed -n 's/.*messages: \([0-9]*\) sent.*/\1/p' "$WORK/run.out")
  awk -v m="$messages" -v s="$(echo "$after - $before" | bc)" '{ printf "%s %.3f %s %s %s\n", $1, $2 + $3, $4, m, s }' "$WORK/time" >>"$out"
}

report() {
  local label=$1 file=$2
  printf "%-30s wall %6.3f s  client CPU %6.3f s  peak RSS %5.1f MB  messages %4s  service CPU %6.3f s\n" "$label" \
    "$(cut -d' ' -f1 "$file" | median)" "$(cut -d' ' -f2 "$file" | median)" \
    "$(cut -d' ' -f3 "$file" | median | awk '{ print $1 / 1024 }')" "$(cut -d' ' -f4 "$file" | median)" \
    "$(cut -d' ' -f5 "$file" | median)"
}

echo "end-to-end runs, median of $REPEAT, on $(nproc) cores (load: $(cut -d' ' -f1-3 /proc/loadavg))"
for N in "${SIZES[@]}"; do
  rm -rf "$WORK"/*
  mkdir -p "$WORK/install" "$WORK/Documents"
  export QM_REGISTRY=$WORK/registry.db QM_MAILSTORE=$WORK/profile.db XDG_DOCUMENTS_DIR=$WORK/Documents
  generate "$N" "$WORK/cards" "$WORK/all.vcf"
  "$BIN/qm_sync_service" --data "$WORK/service" account create "$USER_ID" "$PASSWORD" >/dev/null
  start_service
  "$BIN/qm_mailstore" import contacts "$WORK/all.vcf" >/dev/null
  options='HKCU\Software\Qumo\Office Outlook'
  for value in "AutoSave /t REG_DWORD /d 1" "User /d $USER_ID" "Address /d http://127.0.0.1:$PORT/sync" \
    "Path /d $WORK/install" "SyncCalendar /t REG_DWORD /d 0" "SyncTask /t REG_DWORD /d 0"; do
    # shellcheck disable=SC2086
    "$BIN/qm_reg" add "$options" /v $value /f >/dev/null
  done
  changes=$WORK/install/User/$USER_ID
  echo "== $N contacts"

  : >"$WORK/first"
  for _ in $(seq "$REPEAT"); do
    "$BIN/qm_sync_service" --data "$WORK/service" account reset "$USER_ID" >/dev/null
    rm -rf "$changes"
    timed_run "$WORK/first"
  done
  report "first run (slow, all up)" "$WORK/first"

  : >"$WORK/nochange"
  for _ in $(seq "$REPEAT"); do timed_run "$WORK/nochange"; done
  report "no changes" "$WORK/nochange"

  : >"$WORK/edit"
  ids=$("$BIN/qm_mailstore" list contacts | cut -f1)
  for round in $(seq "$REPEAT"); do
    echo "$ids" | awk -v n="$N" -v r="$round" 'NR % 100 == r % 100' | while read -r id; do
      "$BIN/qm_mailstore" edit "$id" "JobTitle=Edited $round" >/dev/null
    done
    timed_run "$WORK/edit"
  done
  report "1% edited" "$WORK/edit"

  : >"$WORK/restore"
  for round in $(seq "$REPEAT"); do
    export QM_MAILSTORE=$WORK/empty$round.db
    rm -rf "$changes"
    timed_run "$WORK/restore" --kind restore
  done
  report "restore into an empty profile" "$WORK/restore"
  export QM_MAILSTORE=$WORK/profile.db

  if [ -f "$PEER" ] && command -v syncevolution >/dev/null; then
    : >"$WORK/peer"
    export SYNCEVO_USER=$USER_ID SYNCEVO_PASSWORD=$PASSWORD
    for round in $(seq "$REPEAT"); do
      "$BIN/qm_sync_service" --data "$WORK/service" account reset "$USER_ID" >/dev/null
      rm -rf "$WORK/se"
      "$PEER" "$WORK/se" init "http://127.0.0.1:$PORT/sync" "bench-device-$round" >/dev/null 2>&1
      cp "$WORK/cards"/* "$WORK/se/cont/"
      t0=$(date +%s.%N)
      "$PEER" "$WORK/se" sync slow >"$WORK/se.log" 2>&1 || { cat "$WORK/se.log" >&2; exit 1; }
      t1=$(date +%s.%N)
      echo "$t1 - $t0" | bc >>"$WORK/peer"
    done
    printf "%-30s wall %6.3f s\n" "SyncEvolution first run" "$(median <"$WORK/peer")"
  fi
  kill "$SERVICE_PID"; wait "$SERVICE_PID" 2>/dev/null || true; SERVICE_PID=
done
