#!/usr/bin/env bash
# Appends COUNT records (default 1,000,000) to an exclusively opened table
# and loads the same rows into SQLite (sqlite3 shell, one transaction, same
# two secondary indexes), then prints records/s, peak memory and the ratio.
# Wall-clock and CPU (user + system) rates are both shown: on a busy machine
# the CPU figures are the steadier comparison.
#
# Usage: bench/append_bench.sh [COUNT] [BUILD_DIR] [CACHE_BYTES]
#   BUILD_DIR holds bench/bench_append (default build; use a Release build);
#   CACHE_BYTES, when given, sets the engine's per-file buffer cache limit
#   (SQLite's default page cache is 2 MB).
set -euo pipefail
cd "$(dirname "$0")/.."

COUNT="${1:-1000000}"
BUILD="${2:-build}"
CACHE="${3:-}"
BENCH="$BUILD/bench/bench_append"
[ -x "$BENCH" ] || { echo "append_bench.sh: $BENCH is not built" >&2; exit 2; }
command -v sqlite3 >/dev/null || { echo "append_bench.sh: sqlite3 is not installed" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "append_bench.sh: /usr/bin/time is not installed" >&2; exit 2; }

WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
mkdir "$WORK/varnex"

# field from /usr/bin/time -v output
measure() { grep -F "$2" "$1" | sed 's/.*: //'; }
seconds() {  # h:mm:ss or m:ss.cc -> seconds
  awk -F: '{ s = 0; for (i = 1; i <= NF; i++) s = s * 60 + $i; print s }' <<<"$1"
}

"$BENCH" sql "$COUNT" "$WORK/load.sql"

/usr/bin/time -v -o "$WORK/varnex.time" "$BENCH" varnex "$COUNT" "$WORK/varnex" $CACHE
/usr/bin/time -v -o "$WORK/sqlite.time" sqlite3 "$WORK/load.db" <"$WORK/load.sql"

report() {  # name time-file
  local wall user sys rss cpu
  wall=$(seconds "$(measure "$2" "Elapsed (wall clock)")")
  user=$(measure "$2" "User time")
  sys=$(measure "$2" "System time")
  rss=$(measure "$2" "Maximum resident set size")
  cpu=$(awk -v u="$user" -v s="$sys" 'BEGIN { print u + s }')
  awk -v n="$1" -v c="$COUNT" -v w="$wall" -v p="$cpu" -v r="$rss" 'BEGIN {
    printf "%-7s %9d records  wall %7.2f s %9.0f rec/s  cpu %7.2f s %9.0f rec/s  peak %7.1f MB\n",
           n, c, w, c / w, p, c / p, r / 1024 }'
  echo "$wall $cpu" >"$WORK/$1.sum"
}
report varnex "$WORK/varnex.time"
report sqlite "$WORK/sqlite.time"
read -r vw vc <"$WORK/varnex.sum"
read -r sw sc <"$WORK/sqlite.sum"
awk -v vw="$vw" -v vc="$vc" -v sw="$sw" -v sc="$sc" 'BEGIN {
  printf "speed varnex / sqlite: wall %.2f, cpu %.2f (above 1 = varnex faster)\n", sw / vw, sc / vc }'
du -sh "$WORK/varnex" "$WORK/load.db" | sed 's#'"$WORK"'/##'
