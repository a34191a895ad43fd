#!/bin/sh
# SPDX-License-Identifier: MIT
# rec2wav exporting 1,000 recordings while another program's data waits for the disk: just
# before each run, dd writes 1.5 GB into a file on the same file system without conv=fsync (as
# a copy in progress leaves it), against the same export with nothing waiting. Medians of five
# runs of each, in one run of this script; with a second rec2wav (an earlier build), the same
# for it, side by side. The dirty data is written back and its file removed between runs.
# Usage: bench/rec2wav_dirty_data.sh BUILD_DIR [OTHER_REC2WAV] [EXPORT_COUNT] [DIRTY_MB]
set -eu
build=$(cd "${1:?usage: rec2wav_dirty_data.sh BUILD_DIR [OTHER_REC2WAV] [EXPORT_COUNT] [DIRTY_MB]}" && pwd)
other=${2:-}
export_count=${3:-1000}
dirty_mb=${4:-1536}
work=$(mktemp -d "${TMPDIR:-/var/tmp}/rec2wav_dirty.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/src" "$work/out"
"$build/bench/viewer_make_recording" 2 "$work/one.1" "$work/one.raw"
seq -w 0 $((export_count - 1)) | sed 's/$/.1/' |
  (cd "$work/src" && xargs -s 100000 sh -c 'tee "$@" <../one.1 >/dev/null' tee)
sources=$(cd "$work/src" && ls)

elapsed_ms() {  # wall time of "$@" in milliseconds
  start=$(date +%s%N)
  "$@" >/dev/null 2>"$work/errors" || cat "$work/errors" >&2
  end=$(date +%s%N)
  echo $(((end - start) / 1000000))
}

# median REC2WAV DIRTY: five runs, each into an empty folder with everything written back first
median() {
  for _ in 1 2 3 4 5; do
    find "$work/out" -name '*.wav' -delete
    rm -f "$work/copy.dat"
    sync
    if [ "$2" = dirty ]; then
      dd if=/dev/zero of="$work/copy.dat" bs=1M count="$dirty_mb" status=none
    fi
    # shellcheck disable=SC2086
    elapsed_ms "$1" -o "$work/out" $sources
  done | sort -n | sed -n 3p
}

export PC_DRIVES="C=$work"
cd "$work/src"
report() {
  quiet_ms=$(median "$2" quiet)
  dirty_ms=$(median "$2" dirty)
  echo "$1: $export_count exports ${quiet_ms} ms with nothing waiting," \
    "${dirty_ms} ms with ${dirty_mb} MB of another program's data waiting," \
    "ratio $(echo "scale=2; $dirty_ms / $quiet_ms" | bc)"
}
report "this build" "$build/bin/rec2wav"
if [ -n "$other" ]; then report "$other" "$other"; fi
rm -f "$work/copy.dat"
