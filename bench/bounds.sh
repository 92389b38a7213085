#!/usr/bin/env bash
# Time and peak memory of the programs on inputs that ask for much work for
# their size (bench/make_hostile_inputs.cpp), against the bounds they keep:
#   arpeggio    a song of four chords and a mapping file of a few hundred
#               bytes whose [ApMap] entry expands to 33 million values in
#               all, a document of 64 MiB: tonequill, tonequill-report,
#               tonequill-report --all --svg; within 10 s and 1 GiB, as
#               every input up to 1 MB
#   format0     tonequill-split on a format-0 file of 62 MiB: peak memory a
#               small multiple of the input (about 4 times), no more
#   long-line   a mapping file of one line as large as one may be (2 MiB)
#   huge-line   one of 62 MiB: refused at once by its size
# Builds in Release (build/bench-bounds), writes the inputs once, runs each
# case once under GNU time and prints a line per case: seconds, peak MiB,
# exit status and the first line of standard output. A case past its bound,
# or whose exit status is not the one expected, is marked "OVER" and makes
# the script end with status 1. The inputs are written again whenever
# make-hostile-inputs is rebuilt.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/bench-bounds
inputs="$build/inputs"

# GNU time is all it needs beyond the build tools (scripts/setup.sh installs it).
[ -x /usr/bin/time ] || TONEQUILL_NEED_BENCH=1 scripts/setup.sh
mkdir -p "$build"
if ! { cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DTONEQUILL_BENCH=ON -DTONEQUILL_TESTS=OFF &&
       cmake --build "$build" -j"${JOBS:-2}" --target tonequill tonequill-report tonequill-split make-hostile-inputs; } \
    >"$build/build.log" 2>&1; then
  cat "$build/build.log" >&2
  exit 1
fi
bin="$PWD/$build"
[ -f "$inputs/format0.mid" ] && [ "$inputs/format0.mid" -nt "$build/bench/make-hostile-inputs" ] ||
  "$build/bench/make-hostile-inputs" "$inputs"

over=0
# case-name expected-status seconds-bound MiB-bound folder program args...
measure() {
  local name="$1" expected="$2" seconds_bound="$3" mib_bound="$4" folder="$5"
  shift 5
  local log="$bin/$name.time" out="$bin/$name.out"
  local status=0
  (cd "$inputs/$folder" && /usr/bin/time -v -o "$log" "$@" >"$out" 2>/dev/null) || status=$?
  local wall kib seconds mib first mark=""
  wall=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$log")
  kib=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$log")
  seconds=$(awk -F: '{ s = 0; for (i = 1; i <= NF; i++) s = s * 60 + $i; printf "%.2f", s }' <<<"$wall")
  mib=$(awk '{ printf "%.0f", $1 / 1024 }' <<<"$kib")
  first=$(head -c 300 "$out" | head -n 1)
  if [ "$status" -ne "$expected" ] ||
     awk -v s="$seconds" -v b="$seconds_bound" -v m="$mib" -v c="$mib_bound" 'BEGIN { exit !(s > b || m > c) }'; then
    mark="  OVER"
    over=1
  fi
  printf '%-24s %7s s %6s MiB  status %d  %s%s\n' "$name" "$seconds" "$mib" "$status" "$first" "$mark"
}

echo "case                     time       peak        (bounds: see the script's head)"
measure convert-arpeggio 0 10 1024 arpeggio "$bin/tonequill" song.mid
measure report-arpeggio 0 10 1024 arpeggio "$bin/tonequill-report" song.mid
measure report-arpeggio-all-svg 0 10 1024 arpeggio "$bin/tonequill-report" --all --svg roll.svg song.mid
measure split-format0 0 10 300 . "$bin/tonequill-split" format0.mid split.mid
measure mapping-long-line 1 10 200 long-line "$bin/tonequill" song.mid
measure mapping-huge-line 1 1 50 huge-line "$bin/tonequill" song.mid
exit "$over"
