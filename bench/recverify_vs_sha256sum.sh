#!/bin/sh
# SPDX-License-Identifier: MIT
# recverify over a year of 100,000 sealed recordings (eight lines, 365 daily journals of opened
# and sealed entries: 200,000 signed entries) against sha256sum over the same files, side by
# side in one run of this script: medians of five runs of each, taken in turns so that both see
# the same cache. sha256sum is given the file list made beforehand (the walk is recverify's
# own, and counted in its time); recverify also reads every journal, follows the chain and
# checks the signatures it needs, reading with one thread per processor (at most 8).
# Usage: bench/recverify_vs_sha256sum.sh BUILD_DIR [RUNS] [COUNT]
set -eu
build=$(cd "${1:?usage: recverify_vs_sha256sum.sh BUILD_DIR [RUNS] [COUNT]}" && pwd)
runs=${2:-5}
count=${3:-100000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$build/bench/seal_year_maker" "$work/drive" "$work/seals" "$count"
find "$work/drive" -type f -print0 >"$work/list"
echo "$(du -sh "$work/drive" | cut -f1) of recordings;" \
  "$("$build/bin/recverify" --seals "$work/seals" "$work/drive" | tail -n 1)"

elapsed_ms() {  # wall time of "$@" in milliseconds, its output thrown away
  start=$(date +%s%N)
  "$@" >/dev/null
  end=$(date +%s%N)
  echo $(((end - start) / 1000000))
}

sha256sum_all() { xargs -0 sha256sum <"$work/list"; }

median() { sort -n "$1" | sed -n "$(((runs + 1) / 2))p"; }

: >"$work/recverify" && : >"$work/sha256sum"
i=0
while [ $i -lt "$runs" ]; do
  elapsed_ms "$build/bin/recverify" --seals "$work/seals" "$work/drive" >>"$work/recverify"
  elapsed_ms sha256sum_all >>"$work/sha256sum"
  i=$((i + 1))
done
recverify_ms=$(median "$work/recverify")
sha256sum_ms=$(median "$work/sha256sum")
echo "recverify: ${recverify_ms} ms, sha256sum: ${sha256sum_ms} ms (medians of $runs)," \
  "ratio $(awk -v a="$recverify_ms" -v b="$sha256sum_ms" 'BEGIN { printf "%.2f", a / b }')"
