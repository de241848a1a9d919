#!/usr/bin/env bash
# Scale benchmark against SQLite: verify, forced repair and optimize of the
# same table at growing sizes, each beside SQLite's command on the same rows
# in the same run, in one table with times, ratios, peak memory and the
# growth from each size to the next.
#
# Usage: bench/scale.sh [--10m] [rounds] [work dir]
#   --10m     adds a 10,000,000-record size to 300,000, 1,000,000, 3,000,000
#   rounds    timed rounds per operation, the median is reported (default 1)
#   work dir  where the tables go (default a fresh directory under /tmp,
#             removed at the end; a given one is kept)
#
# Environment: BENCH_BIN (default build-bench/bench/bench_maintenance, a
# Release build), SQLITE (default sqlite3), SCALE_SIZES (replaces the list
# of sizes, e.g. "30000 100000" for a quick try).
#
# Pairs (one process each, under /usr/bin/time -v): verify / PRAGMA
# integrity_check; repair with a forced index rebuild / REINDEX; optimize on
# ByName / VACUUM. The table is bench_maintenance's: integer key, name, city
# and date, a float, a 200-byte memo in 7 of 10 records, primary and two
# secondary indexes. Growth is time at this size / time at the previous size.
set -euo pipefail

sizes=${SCALE_SIZES:-"300000 1000000 3000000"}
if [[ ${1:-} == --10m ]]; then sizes="$sizes 10000000"; shift; fi
rounds=${1:-1}
root=$(cd "$(dirname "$0")/.." && pwd)
bin=${BENCH_BIN:-$root/build-bench/bench/bench_maintenance}
sqlite=${SQLITE:-sqlite3}
if [[ -n ${2:-} ]]; then
  work=$2
  mkdir -p "$work"
else
  work=$(mktemp -d /tmp/varnex-scale.XXXXXX)
  trap 'rm -rf "$work"' EXIT
fi

[[ -x $bin ]] || { echo "missing $bin (build target bench_maintenance)" >&2; exit 2; }
command -v "$sqlite" > /dev/null || { echo "missing $sqlite" >&2; exit 2; }
[[ -x /usr/bin/time ]] || { echo "missing /usr/bin/time" >&2; exit 2; }

# timed, median, max
source "$root/bench/bench_timing.sh"

declare -A secs kibs
# measure <key> <command...>: one timed round, appended to the key.
measure() {
  local key=$1; shift
  local out
  out=$(timed "$@")
  secs[$key]+="${out% *} "
  kibs[$key]+="${out#* } "
}
med() { echo ${secs[$1]} | tr ' ' '\n' | grep . | median; }
peak() { echo ${kibs[$1]} | tr ' ' '\n' | grep . | max; }
expect() {  # what-the-output-must-contain label
  grep -q "$1" "$work/last.out" || { echo "$2:" >&2; cat "$work/last.out" "$work/last.err" >&2; }
}

for n in $sizes; do
  db="$work/varnex-$n"
  lite="$work/bench-$n.sqlite"
  rm -rf "$db" "$lite"; mkdir -p "$db"
  echo "building $n records ..." >&2
  "$bin" build "$db" "$n" > /dev/null
  "$bin" sql "$n" | "$sqlite" "$lite" > /dev/null
  cat "$db"/* "$lite" > /dev/null  # page cache warm for both
  for ((r = 1; r <= rounds; ++r)); do
    measure "verify/$n" "$bin" verify "$db"
    expect "result=true findings=0" "verify at $n reported"
    measure "integrity/$n" "$sqlite" "$lite" "PRAGMA integrity_check;"
    measure "repair/$n" "$bin" repair "$db"
    expect "result=true findings=0" "repair at $n reported"
    measure "reindex/$n" "$sqlite" "$lite" "REINDEX;"
    measure "optimize/$n" "$bin" optimize "$db" ByName
    measure "vacuum/$n" "$sqlite" "$lite" "VACUUM;"
  done
  rm -rf "$db" "$lite"
done

echo
echo "medians of $rounds round(s); time in s, peak RSS in MiB, growth = time / time at the previous size"
printf "%-10s %-22s %9s %9s %7s %8s %8s %8s %8s\n" records operation ours sqlite ratio "rss" "rss-sql" growth growth-sql
for pair in "verify integrity verify/integrity_check" "repair reindex repair-forced/REINDEX" \
            "optimize vacuum optimize-ByName/VACUUM"; do
  read -r ours theirs label <<<"$pair"
  prev_a="" prev_b=""
  for n in $sizes; do
    a=$(med "$ours/$n"); b=$(med "$theirs/$n")
    ka=$(peak "$ours/$n"); kb=$(peak "$theirs/$n")
    ga="-" gb="-"
    if [[ -n $prev_a ]]; then
      ga=$(awk -v x="$a" -v y="$prev_a" 'BEGIN { printf "%.2fx", x / y }')
      gb=$(awk -v x="$b" -v y="$prev_b" 'BEGIN { printf "%.2fx", x / y }')
    fi
    awk -v n="$n" -v l="$label" -v a="$a" -v b="$b" -v ka="$ka" -v kb="$kb" -v ga="$ga" -v gb="$gb" 'BEGIN {
      printf "%-10d %-22s %9.3f %9.3f %6.2fx %8.1f %8.1f %8s %8s\n", n, l, a, b, a / b, ka / 1024, kb / 1024, ga, gb }'
    prev_a=$a prev_b=$b
  done
done
