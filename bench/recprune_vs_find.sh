#!/bin/sh
# SPDX-License-Identifier: MIT
# recprune -n over a drive of 100,000 recordings against find -mtime -print over the same drive,
# side by side in one run of this script: medians of nine runs of each, taken in turns so that
# both see the same cache. The drive has channel folders 1 to 8, each with 50 dated folders of
# 250 recordings, one folder a day going back 50 days, every file written on the day its name
# says. Two limits: --days 49, about what a daily run meets (the two oldest days, 4% of the files,
# go), and --days 25, a first run on a drive kept too long (half of them go). find counts the
# whole days past N, so -mtime +48 and +24 take the same files.
# Usage: bench/recprune_vs_find.sh BUILD_DIR [RUNS]
set -eu
build=$(cd "${1:?usage: recprune_vs_find.sh BUILD_DIR [RUNS]}" && pwd)
runs=${2:-9}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
drive=$work/drive
days=50
per_day=250
table=0123456789ABCDEFGHJIKLMNOPQRSTUVWXYZ_\$

now=$(date +%s)
day=1
while [ $day -le $days ]; do
  # The middle of the hours the names give, so that both programs take the same days.
  year=$(date -d "@$((now - day * 86400))" +%Y)
  month=$(date -d "@$((now - day * 86400))" +%m)
  dom=$(date -d "@$((now - day * 86400))" +%d)
  stamp=$(date -d "$year-$month-$dom 02:00:00" +%s)
  line=1
  while [ $line -le 8 ]; do
    names=$(awk -v y="$year" -v m="$month" -v d="$dom" -v line="$line" -v n="$per_day" -v t="$table" '
      function c(i) { return substr(t, i + 1, 1) }
      BEGIN {
        prefix = c(y - 2000) c(m + 0) c(d + 0)
        for (i = 0; i < n; ++i)
          printf "%s%s%02d%02d.%d\n", prefix, c(int(i / 60) % 24), i % 60, i % 60, line
      }')
    folder=$drive/$line/$(echo "$names" | head -n 1 | cut -c1-3)
    mkdir -p "$folder"
    (cd "$folder" && echo "$names" | xargs touch -d "@$stamp")
    line=$((line + 1))
  done
  day=$((day + 1))
done
elapsed_ms() {  # wall time of "$@" in milliseconds, its output thrown away
  start=$(date +%s%N)
  "$@" >/dev/null
  end=$(date +%s%N)
  echo $(((end - start) / 1000000))
}

median() { sort -n "$1" | sed -n "$(((runs + 1) / 2))p"; }

for keep_days in 49 25; do
  older=$((keep_days - 1))
  echo "$(find "$drive" -type f | wc -l) recordings:" \
    "$(find "$drive" -type f -mtime +$older | wc -l) found by find -mtime +$older," \
    "$("$build/bin/recprune" -n --days $keep_days "$drive" | grep -c recording_would_delete)" \
    "that recprune -n --days $keep_days would delete"
  : >"$work/recprune" && : >"$work/find"
  i=0
  while [ $i -lt "$runs" ]; do
    elapsed_ms "$build/bin/recprune" -n --days $keep_days "$drive" >>"$work/recprune"
    elapsed_ms find "$drive" -mtime +$older -print >>"$work/find"
    i=$((i + 1))
  done
  recprune_ms=$(median "$work/recprune")
  find_ms=$(median "$work/find")
  echo "recprune -n --days $keep_days: ${recprune_ms} ms," \
    "find -mtime +$older -print: ${find_ms} ms (medians of $runs)," \
    "ratio $(echo "scale=2; $recprune_ms / $find_ms" | bc)"
done
