#!/usr/bin/env bash
# The recorder against its floor in one run: rounds of recorder_floor_bench (the plain loop, with
# 1 KB writes as the recorder makes them and with 64 KB writes), recorder_hour_bench's eight busy
# lines and its hour without calls, taken in turn so that the load of the machine falls on all
# alike. Prints the medians and the ratios to both floors and of the hour without calls to the
# busy hour. What the floor does and does not do is said at the top of recorder_floor_bench.cpp.
#   bench/recorder_vs_floor.sh [BUILD_DIR] (ROUNDS=5 by default)
set -euo pipefail
build=${1:-build}
rounds=${ROUNDS:-5}
floor=() floor64=() busy=() idle=()

# Seconds of the one benchmark that FILTER selects, from Google Benchmark's CSV output.
seconds_of() {
  "$1" --benchmark_filter="$2" --benchmark_format=csv 2>/dev/null |
    awk -F, '/^"/ { t = $3; u = $5; gsub(/"/, "", u);
                     f = (u == "s") ? 1 : (u == "ms") ? 1e-3 : (u == "us") ? 1e-6 : 1e-9;
                     printf "%.3f\n", t * f }'
}

median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

for ((round = 1; round <= rounds; ++round)); do
  floor+=("$(seconds_of "$build/bench/recorder_floor_bench" 'BM_FloorEightBusyLines/3600/1024/')")
  floor64+=("$(seconds_of "$build/bench/recorder_floor_bench" 'BM_FloorEightBusyLines/3600/65536/')")
  busy+=("$(seconds_of "$build/bench/recorder_hour_bench" 'BM_EightBusyLines/3600')")
  idle+=("$(seconds_of "$build/bench/recorder_hour_bench" 'BM_NoCalls/3600')")
  echo "round $round: floor ${floor[-1]} s (64 KB writes ${floor64[-1]} s)," \
    "eight busy lines ${busy[-1]} s, no calls ${idle[-1]} s"
done
f=$(median "${floor[@]}")
g=$(median "${floor64[@]}")
b=$(median "${busy[@]}")
i=$(median "${idle[@]}")
awk -v f="$f" -v g="$g" -v b="$b" -v i="$i" -v n="$rounds" 'BEGIN {
  printf "medians of %d: floor %.2f s with 1 KB writes, %.2f s with 64 KB writes\n", n, f, g
  printf "  eight busy lines %.2f s: %.2fx the floor (%.2fx with 64 KB writes), %.0fx real time\n", b, b / f, b / g, 3603 / b
  printf "  no calls %.2f s: %.2fx the busy hour, %.2fx the floor, %.0fx real time\n", i, i / b, i / f, 3603 / i
}'
