#!/usr/bin/env bash
# The recorder against its floor in one run: rounds of recorder_floor_bench (the plain loop),
# recorder_hour_bench's eight busy lines and its hour without calls, taken in turn so that the
# load of the machine falls on all three alike. Prints the medians and the ratios to the floor.
#   bench/recorder_vs_floor.sh [BUILD_DIR] (ROUNDS=5 by default)
set -euo pipefail
build=${1:-build}
rounds=${ROUNDS:-5}
floor=() busy=() idle=()

# Seconds of the one benchmark that FILTER selects, from Google Benchmark's CSV output.
seconds_of() {
  "$1" --benchmark_filter="$2" --benchmark_format=csv 2>/dev/null |
    awk -F, '/^"/ { t = $3; u = $5; gsub(/"/, "", u);
                     f = (u == "s") ? 1 : (u == "ms") ? 1e-3 : (u == "us") ? 1e-6 : 1e-9;
                     printf "%.3f\n", t * f }'
}

median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

for ((round = 1; round <= rounds; ++round)); do
  floor+=("$(seconds_of "$build/bench/recorder_floor_bench" 'BM_FloorEightBusyLines/3600')")
  busy+=("$(seconds_of "$build/bench/recorder_hour_bench" 'BM_EightBusyLines/3600')")
  idle+=("$(seconds_of "$build/bench/recorder_hour_bench" 'BM_NoCalls/3600')")
  echo "round $round: floor ${floor[-1]} s, eight busy lines ${busy[-1]} s, no calls ${idle[-1]} s"
done
f=$(median "${floor[@]}")
b=$(median "${busy[@]}")
i=$(median "${idle[@]}")
awk -v f="$f" -v b="$b" -v i="$i" -v n="$rounds" 'BEGIN {
  printf "medians of %d: floor %.2f s; eight busy lines %.2f s (%.2fx the floor, %.0fx real time);", n, f, b, b / f, 3603 / b
  printf " no calls %.2f s (%.2fx the floor, %.2fx the busy hour, %.0fx real time)\n", i, i / f, i / b, 3603 / i
}'
