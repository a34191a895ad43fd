#!/bin/sh
# SPDX-License-Identifier: MIT
# rec2wav writing 1,000 WAV files into a folder that already holds 30,000 entries, against the
# same export into an empty folder (medians of five runs, in one run of this script), and then
# 100,000 recordings exported into one folder, once.
# Usage: bench/rec2wav_crowded_folder.sh BUILD_DIR [EXPORT_COUNT]
set -eu
build=$(cd "${1:?usage: rec2wav_crowded_folder.sh BUILD_DIR [EXPORT_COUNT]}" && pwd)
export_count=${2:-100000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/src" "$work/empty" "$work/crowded" "$work/all"
"$build/bench/viewer_make_recording" 2 "$work/one.1" "$work/one.raw"
# Every source is the same two-second recording under a name of its own.
seq -w 0 $((export_count - 1)) | sed 's/$/.1/' |
  (cd "$work/src" && xargs -s 100000 sh -c 'tee "$@" <../one.1 >/dev/null' tee)
seq -w 0 29999 | sed 's/^/F/; s/$/.DAT/' | (cd "$work/crowded" && xargs -s 100000 touch)
sources=$(cd "$work/src" && ls | head -n 1000)

median() {  # median wall time in seconds of five runs of "$@", the WAVs removed between runs
  out=$1
  shift
  for _ in 1 2 3 4 5; do
    find "$out" -name '*.wav' -delete
    /usr/bin/time -o "$work/time" -f %e "$@" >/dev/null 2>"$work/errors" || cat "$work/errors" >&2
    tail -n 1 "$work/time"
  done | sort -n | sed -n 3p
}

export PC_DRIVES="C=$work"
cd "$work/src"
# shellcheck disable=SC2086
empty_s=$(median "$work/empty" "$build/bin/rec2wav" -o "$work/empty" $sources)
# shellcheck disable=SC2086
crowded_s=$(median "$work/crowded" "$build/bin/rec2wav" -o "$work/crowded" $sources)
# shellcheck disable=SC2086
cp_s=$(median "$work/crowded" cp -t "$work/crowded" $sources)
echo "1,000 WAVs: empty folder ${empty_s}s, folder of 30,000 ${crowded_s}s," \
  "ratio $(echo "scale=2; $crowded_s / $empty_s" | bc) (cp of the recordings there: ${cp_s}s)"
/usr/bin/time -o "$work/time" -f "%e %M" sh -c 'ls | xargs -s 1000000 "$0" -o "$1"' \
  "$build/bin/rec2wav" "$work/all" >/dev/null 2>&1
read -r all_s all_kb <"$work/time"
echo "$export_count recordings into one folder: ${all_s}s," \
  "$(find "$work/all" -name '*.wav' | wc -l) WAVs, peak ${all_kb} KB per rec2wav run"
