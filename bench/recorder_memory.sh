#!/usr/bin/env bash
# The recorder's peak memory against the files already on its drive: linerec at PC_SPEED=max for
# a minute of emulated time with calls on lines 1 and 2, on a drive whose C:\1 holds no file,
# 10,000 and 100,000 recordings (one folder, as a drive that is never pruned ends up). Prints
# the peak resident set of each run (wait4's rusage, through /usr/bin/time), which should be flat.
#   bench/recorder_memory.sh [BUILD_DIR]
set -euo pipefail
build=$(realpath "${1:-build}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '2 1 20 noise:1\n5 2 20 noise:2\n30 1 20 noise:3\n' >"$work/calls"
for count in 0 10000 100000; do
  drive="$work/drive_$count"
  mkdir -p "$drive/1"
  # Names as the recorder gives them, from a year long past, so that none is taken by this run.
  (cd "$drive/1" && seq -f 'A%07g.1' 1 "$count" | xargs -r touch)
  # The state folder of the run's own, so that nothing is left in the user's.
  kb=$(XDG_STATE_HOME="$work/state" PC_DRIVES="C=$drive" PC_SPEED=max PC_SCREEN=none LINEBOX="script:$work/calls" \
    PC_KEYS="60 5837<Enter>" /usr/bin/time -f '%M' "$build/bin/linerec" 2>&1 >/dev/null | tail -1)
  recordings=$(( $(find "$drive/1" "$drive/2" -type f | wc -l) - count ))
  echo "$count files in C:\\1: peak resident set ${kb} KB ($recordings recordings made)"
done
