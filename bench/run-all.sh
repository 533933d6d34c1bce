#!/usr/bin/env bash
# Builds the benchmarks (optimised, in build-bench/) and runs every comparison of our operations with the bare
# loops on the same fixtures, then prints the table of them all. Usage: bench/run-all.sh [program ...]
# (by default all of them). A quiet machine gives steady ratios; each program also prints as it goes.
set -euo pipefail
cd "$(dirname "$0")/.."

programs=("$@")
[ ${#programs[@]} -gt 0 ] || programs=(phonebook_bench cascade_bench sent_bench startup_bench)

cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DVORNIK_BUILD_TESTS=OFF -DVORNIK_BUILD_BENCH=ON >/dev/null
cmake --build build-bench -j2 --target "${programs[@]}" >/dev/null

rows="$(mktemp)"
trap 'rm -f "$rows"' EXIT
for program in "${programs[@]}"; do
  echo "== $program"
  QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}" "build-bench/bench/$program" 2>/dev/null | tee -a "$rows" | grep -v '^ROW' || true
  # A user starts the program on a display: the start is measured there too, on a virtual one when no
  # display is at hand.
  if [ "$program" = startup_bench ] && command -v xvfb-run >/dev/null 2>&1; then
    echo "== $program on a display (Xvfb)"
    xvfb-run -a -s "-screen 0 1024x768x24" env QT_QPA_PLATFORM=xcb "build-bench/bench/$program" 2>/dev/null |
      tee -a "$rows" | grep -v '^ROW' || true
  fi
done

echo
echo "| operation | size | ours | bare loop | ratio | goal |"
echo "|---|---:|---:|---:|---:|---|"
awk -F'\t' '
function number(x) { return x < 1 ? sprintf("%.3f", x) : x < 100 ? sprintf("%.1f", x) : sprintf("%.0f", x) }
$1 == "ROW" {
  goal = ($7 + 0 > 0) ? sprintf("<= %.1fx %s", $7, ($6 + 0 <= $7 + 0) ? "met" : "MISSED") : ""
  bare = ($5 + 0 > 0) ? number($5) " " $8 : "-"
  printf "| %s | %s | %s %s | %s | %.2fx | %s |\n", $2, $3, number($4), $8, bare, $6, goal
}' "$rows"
