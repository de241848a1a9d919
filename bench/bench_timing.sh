# Shell helpers shared by the benchmark scripts (sourced, not run).
#
# timed CMD...   runs CMD under /usr/bin/time -v with stdout in $work/last.out
#                and stderr in $work/last.err; prints "seconds peak_kib".
#                Needs $work.
# median / max   of the numbers on stdin, one a line.

timed() {
  /usr/bin/time -v -o "$work/time.txt" "$@" > "$work/last.out" 2> "$work/last.err" || {
    echo "command failed: $*" >&2
    cat "$work/last.err" >&2
    return 1
  }
  local wall kib
  wall=$(awk -F': ' '/Elapsed \(wall clock\)/ {print $2}' "$work/time.txt")
  kib=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$work/time.txt")
  # h:mm:ss or m:ss.cc
  echo "$wall" | awk -F: -v kib="$kib" '{ s = 0; for (i = 1; i <= NF; ++i) s = s * 60 + $i; printf "%.3f %s\n", s, kib }'
}

median() { sort -g | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }
max() { sort -g | tail -1; }
