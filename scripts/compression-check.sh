#!/usr/bin/env bash
# Compiles long songs in the driver's own compiler (../shared/driver) and
# shows that writing repeated phrases once changes nothing that plays:
# - every long generated song converts; each that fits is accepted by the
#   compiler, and one that cannot fit says so with its hint;
# - a song that fits both ways, converted plain and with every repeat written
#   once (TONEQUILL_FORCE_REPEATS=1), and the long tune, fitted and with every
#   repeat written once, write the same sound registers in every frame
#   (regdump with REGHASH=1; rendered sound would differ by a few CPU cycles
#   at each loop or call).
# Passes with a plain message when ../shared/driver is absent.
set -euo pipefail
cd "$(dirname "$0")/.."
# The driver's tools are built once into the user's cache folder, which
# needs a home folder even where the environment names none.
export HOME="${HOME:-$(getent passwd "$(id -u)" | cut -d: -f6)}"
driver=../shared/driver
if [ ! -x "$driver/check.sh" ]; then
  echo "compression check: $driver is not here, so nothing is compiled (passes)"
  exit 0
fi
# The build scripts/test.sh made (CI runs this right after it).
build=$(realpath -m "${TONEQUILL_BUILD:-build/test}")
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)" --target tonequill tonequill-report make-long-songs >/dev/null
tools=$("$driver/build.sh")
root=$(pwd)
work=build/compression-check
rm -rf "$work"
mkdir -p "$work"
"$build"/make-long-songs "$work/songs"
failed=0

convert() {  # convert DIR [force]: converts DIR/song.mid, keeping its log
  if [ "${2:-}" = force ]; then
    TONEQUILL_FORCE_REPEATS=1 "$build"/tonequill "$1/song.mid" >"$1/out" 2>"$1/log"
  else
    "$build"/tonequill "$1/song.mid" >"$1/out" 2>"$1/log"
  fi
  grep -q '^Convert done' "$1/out" || { echo "FAIL: $1 did not convert: $(cat "$1/out")"; failed=1; }
}
# The song data as tonequill counts it (the report's SONG DATA) must never be
# less than the compiler's count ("[MUSIC] Size = N [Byte] / 65536").
sizes() {  # sizes DIR [force]
  local counted compiled
  if [ "${2:-}" = force ]; then
    counted=$(cd "$1" && TONEQUILL_FORCE_REPEATS=1 "$build/tonequill-report" song.mid)
  else
    counted=$(cd "$1" && "$build/tonequill-report" song.mid)
  fi
  counted=$(sed -n 's/^  \([0-9]*\) bytes of the 65536 .*/\1/p' <<<"$counted")
  compiled=$(cd "$1" && "$tools/nsc" -e -n -c"$tools" -p"$tools/dmc" song.mml 2>&1 |
    sed -n 's/.*Size = *\([0-9]*\) \[Byte\] \/ 65536.*/\1/p')
  if [ -n "$counted" ] && [ -n "$compiled" ] && [ "$counted" -ge "$compiled" ]; then
    echo "$(basename "$1"): song data $compiled bytes by the compiler, $counted counted by tonequill"
  else
    echo "FAIL: $(basename "$1"): song data '$compiled' by the compiler, '$counted' counted by tonequill"
    failed=1
  fi
}
bars() {  # the song's length in frames: 2 s a bar at 120 BPM, and a second more
  echo $(( $1 * 120 + 60 ))
}

for dir in "$work"/songs/*; do
  name=$(basename "$dir")
  convert "$dir"
  if grep -q 'warning: the song data' "$dir/log"; then
    echo "$name: does not fit, as meant: $(grep 'warning: the song data' "$dir/log")"
    continue
  fi
  grep '^\[WRITE\] the song data' "$dir/log" || true
  "$driver/check.sh" "$dir/song.mml" >"$dir/check" || { cat "$dir/check"; echo "FAIL: $name refused"; failed=1; }
  head -n 1 "$dir/check"
  sizes "$dir"
done
grep -q 'warning: the song data' "$work/songs/humanised-drums/log" ||
  { echo "FAIL: humanised-drums fits or has no hint"; failed=1; }

same_registers() {  # same_registers DIR_A DIR_B FRAMES
  REGHASH=1 "$tools/regdump" "$1/song.nsf" "$3" >"$1/regs"
  REGHASH=1 "$tools/regdump" "$2/song.nsf" "$3" >"$2/regs"
  if cmp -s "$1/regs" "$2/regs"; then
    echo "$(basename "$1") and $(basename "$2"): the same register writes in all $3 frames"
  else
    echo "FAIL: $(basename "$1") and $(basename "$2") differ: $(cmp "$1/regs" "$2/regs" | head -n 1)"
    failed=1
  fi
}
for pair in "loop-tune-short 128" "loop-tune 608"; do
  set -- $pair
  forced="$work/$1-forced"
  mkdir -p "$forced"
  cp "$work/songs/$1/song.mid" "$work/songs/$1/tve.txt" "$forced/"
  convert "$forced" force
  grep '^\[WRITE\] the song data' "$forced/log" || { echo "FAIL: $1 was not written shorter"; failed=1; }
  "$driver/check.sh" "$forced/song.mml" >"$forced/check" || { cat "$forced/check"; echo "FAIL: $1 forced refused"; failed=1; }
  head -n 1 "$forced/check"
  sizes "$forced" force
  same_registers "$work/songs/$1" "$forced" "$(bars "$2")"
done

if [ "$failed" -ne 0 ]; then
  echo "compression check: FAILED"
  exit 1
fi
echo "compression check: passed"
