#!/usr/bin/env bash
# Figures of ostrel-backup against simulated DVRs on loopback (not a test; prints ratios):
#   manifest  transfer time of one file at FT Speed 0 with the SHA-256 manifest (hashed
#             while the blocks are written) against the same run with --no-manifest
#   jobs      aggregate rate and CPU per MB of a jobs run over 1, 10 and 50 DVRs at FT
#             Speed 1, each DVR its own simulator and its own ostrel-backup process
# Usage: bench/ostrel_cli_backup.sh [manifest|jobs|all] (after a build; sizes by
# MANIFEST_SIZE (default 1G), JOB_SIZE (default 16M), JOB_COUNTS (default "1 10 50")).
set -euo pipefail
cd "$(dirname "$0")/.."
bin="$PWD/build/default/bin"
what="${1:-all}"
work="$(mktemp -d "${TMPDIR:-/tmp}/ostrel-cli-bench.XXXXXX")"
sims=()
cleanup() {
  for pid in "${sims[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${sims[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

export HOME="$work/home" XDG_STATE_HOME="$work/state" XDG_DATA_HOME="$work/data"
export XDG_RUNTIME_DIR="$work/runtime" STOLVAR_DB="$work/stolvar.db" ZELVO_APP_DIR="$work/app"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" "$ZELVO_APP_DIR/config"
chmod 700 "$XDG_RUNTIME_DIR"
DVRSIM_PASSWORD="bench-$$"
export DVRSIM_PASSWORD
span=/sdate:20260105000000/edate:20260105235959/ch:0/evid:00
next_port=$((20000 + RANDOM % 30000))

# Starts a simulator with "$@" on the next free pair of ports; sets $port.
start_sim() {
  for _ in $(seq 30); do
    next_port=$((next_port + 3))
    local out="$work/sim-$next_port.out"
    "$bin/dvrsim" "$@" --port "$next_port" --log /dev/null >"$out" 2>&1 &
    local pid=$!
    for _ in $(seq 100); do
      if grep -q listening "$out"; then sims+=("$pid"); port=$next_port; return 0; fi
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.05
    done
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  echo "bench: a simulator did not start" >&2
  exit 1
}

# Store records 1..N named dvrI, each at the port given, in one settings file.
seed_store() {
  rm -f "$STOLVAR_DB"
  printf '[OPTION]\nBackup Path=%s\n[PORT]\n' "$work/backup" >"$ZELVO_APP_DIR/config/RemoteBackup.ini"
  local i=1
  for p in "$@"; do
    printf '%s\n' "$DVRSIM_PASSWORD" | "$bin/zelvo-servers" add "$i" "dvr$i" 127.0.0.1 admin >/dev/null
    printf '%d=%d\n' "$i" "$p" >>"$ZELVO_APP_DIR/config/RemoteBackup.ini"
    i=$((i + 1))
  done
}

stop_sims() {
  for pid in "${sims[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${sims[@]}"; do wait "$pid" 2>/dev/null || true; done
  sims=()
}

calc() { awk "BEGIN { print $* }"; }

# Seconds of one backup run: $wall, and $cpu (user + system of it and its children).
timed() {
  local TIMEFORMAT='%R %U %S' status=0
  { time "$@" >"$work/run.out" 2>"$work/run.err" || status=$?; } 2>"$work/time"
  if [ "$status" != 0 ]; then
    echo "bench: run failed ($status): $*" >&2
    tail -5 "$work/run.err" >&2
    exit 1
  fi
  read -r wall user sys <"$work/time"
  cpu=$(calc "$user + $sys")
}

if [ "$what" = manifest ] || [ "$what" = all ]; then
  size="${MANIFEST_SIZE:-1G}"
  start_sim --days 1 --channels 1 --files-per-channel 1 --file-size "$size"
  seed_store "$port"
  declare -A total=([with]=0 [without]=0)
  # Alternating runs, so that a change of the machine's load falls on both sides.
  for round in 1 2 3; do
    for mode in without with; do
      rm -rf "$work/backup"
      extra=()
      [ "$mode" = without ] && extra=(--no-manifest)
      timed "$bin/ostrel-backup" --quiet --ft-speed 0 "${extra[@]}" "/id:1/product:DVR$span"
      total[$mode]=$(calc "${total[$mode]} + $wall")
      printf 'manifest round %d %-7s %6.2f s\n' "$round" "$mode" "$wall"
    done
  done
  printf 'manifest: %s file at FT Speed 0: with/without = %.3f (%.2f s / %.2f s over 3 runs each)\n' \
    "$size" "$(calc "${total[with]} / ${total[without]}")" "${total[with]}" "${total[without]}"
  stop_sims
fi

if [ "$what" = jobs ] || [ "$what" = all ]; then
  size="${JOB_SIZE:-16M}"
  bytes=$(numfmt --from=iec "$size")
  one_rate=""
  one_cpu=""
  for n in ${JOB_COUNTS:-1 10 50}; do
    ports=()
    for _ in $(seq "$n"); do
      start_sim --days 1 --channels 1 --files-per-channel 1 --file-size "$size"
      ports+=("$port")
    done
    seed_store "${ports[@]}"
    : >"$work/bench.jobs"
    for i in $(seq "$n"); do echo "/id:$i/product:DVR$span" >>"$work/bench.jobs"; done
    rm -rf "$work/backup"
    timed "$bin/ostrel-backup" --jobs "$work/bench.jobs" --parallel "$n" --ft-speed 1
    done_files=$(grep -c '\] completed ' "$work/run.out" || true)
    [ "$done_files" = "$n" ] || { echo "bench: $done_files of $n files completed" >&2; exit 1; }
    mb=$(calc "$n * $bytes / 1048576")
    rate=$(calc "$mb / $wall")
    cpu_mb=$(calc "$cpu / $mb")
    if [ -z "$one_rate" ]; then one_rate=$rate; one_cpu=$cpu_mb; fi
    printf 'jobs: %2d DVRs x %s: %6.1f MB/s aggregate, %.2f of %d x one DVR; CPU %.4f s/MB, %.2f x one DVR (%.2f s wall)\n' \
      "$n" "$size" "$rate" "$(calc "$rate / ($n * $one_rate)")" "$n" "$cpu_mb" \
      "$(calc "$cpu_mb / $one_cpu")" "$wall"
    awk '/^job [0-9]+ exit/ { t = $(NF-2) + 0; s += t; if (min == "" || t < min) min = t; if (t > max) max = t; n++ }
         END { printf "      each job %.2f s on average (%.2f to %.2f s)\n", s / n, min, max }' "$work/run.out"
    stop_sims
  done
fi
