#!/usr/bin/env bash
# Maintenance benchmark against SQLite, in one run.
#
# Usage: bench/maintenance_bench.sh [records] [rounds] [work dir]
#   records   rows in the table (default 1000000)
#   rounds    timed rounds per operation, the median is reported (default 3)
#   work dir  where the tables go (default a fresh directory under /tmp)
#
# Environment: BENCH_BIN (default build-bench/bench/bench_maintenance),
# SQLITE (default sqlite3).
#
# 1. The engine table is built by `bench_maintenance build`, the SQLite
#    database from the same rows (`bench_maintenance sql`), with the same
#    indexes and the memo as TEXT.
# 2. Every timed operation runs as its own process under /usr/bin/time -v:
#    wall seconds and peak resident memory (KiB) come from there.
# 3. Pairs: verify / PRAGMA integrity_check; repair with a forced index
#    rebuild / REINDEX; optimize on ByName / VACUUM; then verify again on the
#    optimized table (record identifiers no longer in physical order).
# 4. The floor is one read of the three files with an MD5 of every record.
set -euo pipefail

records=${1:-1000000}
rounds=${2:-3}
root=$(cd "$(dirname "$0")/.." && pwd)
bin=${BENCH_BIN:-$root/build-bench/bench/bench_maintenance}
sqlite=${SQLITE:-sqlite3}
work=${3:-$(mktemp -d /tmp/varnex-mbench.XXXXXX)}
mkdir -p "$work"
db="$work/varnex"
lite="$work/bench.sqlite"

[[ -x $bin ]] || { echo "missing $bin (build target bench_maintenance)" >&2; exit 2; }

# timed, median, max
source "$root/bench/bench_timing.sh"

declare -A secs kibs
# measure <label> <command...>: one timed round; appends to the label.
measure() {
  local label=$1; shift
  local out s k
  out=$(timed "$@")
  s=${out% *}; k=${out#* }
  secs[$label]+="$s "
  kibs[$label]+="$k "
}
med() { echo ${secs[$1]} | tr ' ' '\n' | grep . | median; }
peak() { echo ${kibs[$1]} | tr ' ' '\n' | grep . | max; }

echo "records=$records rounds=$rounds work=$work"
rm -rf "$db" "$lite"; mkdir -p "$db"
out=$(timed "$bin" build "$db" "$records"); echo "engine build: ${out% *} s, peak ${out#* } KiB"
t0=$(date +%s.%N)
"$bin" sql "$records" | "$sqlite" "$lite"
echo "sqlite build: $(echo "$(date +%s.%N) - $t0" | bc) s"
ls -l "$db" "$lite" | grep -v '^total'

# Page cache warm for both.
cat "$db"/* "$lite" > /dev/null

for ((r = 1; r <= rounds; ++r)); do
  measure verify "$bin" verify "$db"
  grep -q "result=true findings=0" "$work/last.out" || { echo "verify found problems:"; cat "$work/last.out" "$work/last.err"; }
  measure integrity "$sqlite" "$lite" "PRAGMA integrity_check;"
  grep -qx ok "$work/last.out" || { echo "integrity_check:"; head "$work/last.out"; }
  measure floor "$bin" floor "$db"
  floor_only=$(sed -n 's/.*floor seconds=\([0-9.]*\).*/\1/p' "$work/last.out")
  read_only=$(sed -n 's/.*read_seconds=\([0-9.]*\).*/\1/p' "$work/last.out")
  secs[floor_inner]+="$floor_only "
  secs[read_inner]+="$read_only "
done
for ((r = 1; r <= rounds; ++r)); do
  measure repair "$bin" repair "$db"
  grep -q "result=true findings=0" "$work/last.out" || { echo "repair reported:"; cat "$work/last.out" "$work/last.err"; }
  measure reindex "$sqlite" "$lite" "REINDEX;"
done
for ((r = 1; r <= rounds; ++r)); do
  measure optimize "$bin" optimize "$db" ByName
  measure vacuum "$sqlite" "$lite" "VACUUM;"
done
cat "$db"/* "$lite" > /dev/null
for ((r = 1; r <= rounds; ++r)); do
  measure verify2 "$bin" verify "$db"
  grep -q "result=true findings=0" "$work/last.out" || { echo "verify after optimize found problems:"; cat "$work/last.out" "$work/last.err"; }
done

ratio() { echo "scale=3; $1 / $2" | bc; }
row() {  # label engine-op sqlite-op
  local a b
  a=$(med "$2"); b=$(med "$3")
  printf "%-28s %9.3f s %9.3f s  ratio %6s  peak %7d KiB / %7d KiB\n" "$1" "$a" "$b" \
    "$(ratio "$a" "$b")" "$(peak "$2")" "$(peak "$3")"
}
echo
echo "medians of $rounds rounds, $records records (engine vs sqlite, wall, peak RSS)"
row "verify / integrity_check" verify integrity
row "repair forced / REINDEX" repair reindex
row "optimize ByName / VACUUM" optimize vacuum
row "verify after opt / integ." verify2 integrity
fl=$(echo ${secs[floor_inner]} | tr ' ' '\n' | grep . | median)
rd=$(echo ${secs[read_inner]} | tr ' ' '\n' | grep . | median)
printf "floor: read+MD5 %.3f s (read alone %.3f s); verify = %sx floor, verify after optimize = %sx floor\n" \
  "$fl" "$rd" "$(ratio "$(med verify)" "$fl")" "$(ratio "$(med verify2)" "$fl")"
echo "raw seconds:"
for k in verify integrity repair reindex optimize vacuum verify2; do echo "  $k: ${secs[$k]} (KiB ${kibs[$k]})"; done
