#!/usr/bin/env bash
# Converts songs with tonequill and compiles every document with the sound
# driver's own MML compiler (../shared/driver, a test tool beside the project):
# the demo song, every fixture song (tests/support/make_fixture_songs.cpp) and
# the songs that reach the driver's limits (tests/support/make_driver_songs.cpp).
# It fails on a document the compiler refuses, on a loop point beyond the reach
# of an envelope's loop byte, and on a chip solo that renders silent or whose
# first note is more than a semitone off its MIDI pitch; for the chips the
# renderer does not play (FDS, VRC7, MMC5) the pitch and volume come from
# their sound registers as the song writes them. Without ../shared/driver it
# says so and passes. CI runs it after scripts/test.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
# The driver's tools are built once into the user's cache folder, which
# needs a home folder even where the environment names none.
export HOME="${HOME:-$(getent passwd "$(id -u)" | cut -d: -f6)}"
driver=${TONEQUILL_DRIVER:-../shared/driver}
if [ ! -x "$driver/check.sh" ] || [ ! -x "$driver/build.sh" ]; then
  echo "driver-check: $driver is not here, so no document was compiled (nothing to check; passed)"
  exit 0
fi
driver=$(cd "$driver" && pwd)

TONEQUILL_NEED_DRIVER=1 scripts/setup.sh
# The build scripts/test.sh made (CI runs this right after it).
build=${TONEQUILL_BUILD:-build/test}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)" --target tonequill make-fixture-songs make-driver-songs wav-pitch reg-pitch >/dev/null
tools=$("$driver/build.sh")
if [ ! -x "$tools/nsfwav" ]; then
  echo "driver-check: the renderer (nsfwav) was not built: libgme-dev is missing (run as root to install it)"
  exit 1
fi

work=build/driver-check
rm -rf "$work"
mkdir -p "$work/demo"
cp examples/demo.mid examples/tve.txt "$work/demo/"
"$build/make-fixture-songs" "$work/fixtures" >/dev/null
"$build/make-driver-songs" "$work/driver" >/dev/null

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# A semitone is a factor of 2^(1/12): the measured pitch must lie within it.
within_semitone() {
  awk -v hz="$1" -v want="$2" 'BEGIN { if (hz <= 0) exit 1; d = 12 * log(hz / want) / log(2); exit (d < -1 || d > 1) }'
}

documents=0
for mid in "$work"/demo/demo.mid "$work"/fixtures/*/song.mid "$work"/driver/*/song.mid; do
  dir=$(dirname "$mid")
  name=${dir#"$work"/}
  mml=${mid%.mid}.mml
  if ! "$build/tonequill" "$mid" >"$dir/tonequill.out" 2>"$dir/tonequill.log"; then
    # The fixtures include inputs that tonequill itself refuses.
    case $(basename "$dir") in
      refused-*) continue ;;
      *) fail "$name: tonequill failed: $(tail -n 1 "$dir/tonequill.out")"; continue ;;
    esac
  fi
  documents=$((documents + 1))
  if ! result=$("$driver/check.sh" "$mml" 2>&1); then
    fail "$name: the compiler refused the document"
    echo "$result" | sed 's/^/    /'
    continue
  fi
  if grep -q '(6[34]Byte)' <<<"$result"; then
    fail "$name: a loop point beyond an envelope's 64-byte reach"
    echo "$result" | sed 's/^/    /'
  fi
  grep '^hint\|warning:' "$dir/tonequill.log" | grep -v '^\[TVE\]' | sed "s|^|  $name: |" || true

  expect=$dir/expect.txt
  [ -f "$expect" ] || continue
  nsf=${mml%.mml}.nsf
  want=$(awk '$1 == "hz" { print $2 }' "$expect")
  if grep -q '^render yes' "$expect"; then
    "$tools/nsfwav" "$nsf" "$dir/song.wav" 2 >/dev/null 2>&1 || { fail "$name: the renderer failed"; continue; }
    read -r rms hz < <("$build/wav-pitch" "$dir/song.wav" 0.2 0.4 | sed 's/rms=\([^ ]*\) hz=\(.*\)/\1 \2/')
    if awk -v r="$rms" 'BEGIN { exit !(r < 100) }'; then
      fail "$name: renders silent (rms $rms)"
    elif ! within_semitone "$hz" "$want"; then
      fail "$name: its first note sounds at $hz Hz, not within a semitone of $want Hz"
    else
      echo "  $name: sounds at $hz Hz (MIDI pitch $want Hz), rms $rms"
    fi
  else
    # A quarter of a second in, the first note sounds.
    chip=$(awk '$1 == "registers" { print $2 }' "$expect")
    read -r hz on < <("$tools/regdump" "$nsf" 20 | "$build/reg-pitch" "$chip" 15 | sed 's/hz=\([^ ]*\) on=\(.*\)/\1 \2/')
    if [ "$on" != 1 ]; then
      fail "$name: its registers leave the chip silent"
    elif ! within_semitone "$hz" "$want"; then
      fail "$name: its registers give $hz Hz, not within a semitone of $want Hz"
    else
      echo "  $name: its registers give $hz Hz (MIDI pitch $want Hz), volume up (not rendered here)"
    fi
  fi
done

echo "driver-check: $documents documents compiled, $failures failed"
[ "$failures" -eq 0 ]
