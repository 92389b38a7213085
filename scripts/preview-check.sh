#!/usr/bin/env bash
# Measures the preview (tonequill-report --wav) against the real driver: each
# document is compiled with the driver's own compiler (../shared/driver), its
# NSF run on a 6502 core that logs the sound-register writes of every frame
# (regdump), and build/test/tests/preview-register-check decodes each channel's
# pitch and volume from those writes and compares them with the preview's
# frames. Documents: the demo song, every fixture song that converts, and
# chip songs that play every chip with loops, Subs and envelopes. Passes when,
# on every chip, at least 99% of the sounding frames agree (pitch within a
# quarter semitone, volume within one step; DPCM: the sample starts).
# Without ../shared/driver there is nothing to compare with, and it says so.
set -euo pipefail
cd "$(dirname "$0")/.."
# The driver's tools are built once into the user's cache folder, which
# needs a home folder even where the environment names none.
export HOME="${HOME:-$(getent passwd "$(id -u)" | cut -d: -f6)}"
driver=../shared/driver
if [ ! -x "$driver/check.sh" ] || [ ! -x "$driver/build.sh" ]; then
  echo "preview check: skipped, ../shared/driver (the driver's compiler) is not there to compare with"
  exit 0
fi
TONEQUILL_NEED_TESTS=1 scripts/setup.sh
tools=$("$driver/build.sh")
jobs="$(nproc)"
# The build scripts/test.sh made (CI runs this right after it).
build=${TONEQUILL_BUILD:-build/test}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$jobs" --target tonequill make-demo make-fixture-songs preview-register-check \
  >build/preview-check-build.log 2>&1 || {
  tail -n 40 build/preview-check-build.log
  echo "preview check: the build failed (build/preview-check-build.log)"
  exit 1
}
work=build/preview-check
rm -rf "$work"
mkdir -p "$work/songs/demo"
"$build"/make-demo "$work/songs/demo/demo.mid" >/dev/null
cp examples/tve.txt "$work/songs/demo/"
"$build"/make-fixture-songs "$work/songs" >/dev/null
"$build"/tests/preview-register-check --write-chip-songs "$work/chip-songs"

documents=()
for mid in "$work"/songs/*/*.mid; do
  # The refused inputs among the fixture songs give no document.
  "$build"/tonequill "$mid" >/dev/null 2>&1 && documents+=("${mid%.mid}.mml")
done
documents+=("$work"/chip-songs/*.mml)

figures="$work/figures.tsv"
: >"$figures"
compared=0
for doc in "${documents[@]}"; do
  name="${doc#"$work"/}"
  if ! compiled=$("$driver/check.sh" "$doc" 2>&1); then
    echo "not compared, the driver's compiler refuses it: $name"
    grep -m1 'REFUSED' <<<"$compiled" | sed 's/^/    /' || true
    continue
  fi
  base="$(dirname "$doc")/$(basename "$doc" .mml)"
  nsf="$(dirname "$doc")/$(basename "$doc" | cut -d. -f1).nsf"
  frames=$("$build"/tests/preview-register-check --frames "$doc")
  "$tools/regdump" "$nsf" "$frames" >"$base.regs"
  "$build"/tests/preview-register-check "$doc" "$base.regs" | sed "s|^|$name\t|" >>"$figures"
  compared=$((compared + 1))
done

echo "preview against the driver, $compared documents (frames where either sounds; agreeing):"
awk -F'\t' '
  { sounding[$2] += $3; agree[$2] += $4 }
  END {
    failed = 0
    for (chip in sounding) {
      share = sounding[chip] ? 100.0 * agree[chip] / sounding[chip] : 100
      printf "  %-11s %8d frames, %8d agree: %6.2f%%%s\n", chip, sounding[chip], agree[chip], share, share < 99 ? "  BELOW 99%" : ""
      if (share < 99) failed = 1
    }
    exit failed
  }' "$figures" | sort || {
  echo "preview check: FAILED (per document: $figures)"
  exit 1
}
[ "$compared" -gt 0 ] || { echo "preview check: FAILED, no document could be compared"; exit 1; }
echo "preview check: passed"
