#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tonequill::testing {

// Songs whose documents pass the driver's 65536 bytes of song data, for the
// repeat writing: a loop-based tune (lead with vibrato, bass, chords played
// as arpeggios, drums on the noise track and samples) of `bars` bars, its
// 4-bar phrase coming back with fills every 8 bars and an octave higher
// every 32; and a humanised drum part, every hit at its own time and
// velocity, that no repeat can shorten. 480 ticks a quarter note, 120 BPM.
std::vector<uint8_t> loopTune(int32_t bars);
std::vector<uint8_t> humanisedDrums(int32_t bars, uint32_t seed);

// The mapping file for both: volume shapes, voices, noise pitches, vibrato
// and arpeggios.
extern const char* const kLongSongMapping;

// Writes the long songs, each as OUTDIR/NAME/song.mid with its tve.txt:
// "loop-tune" (about 150 KB of song data, fits once repeats are written
// once), "loop-tune-short" (fits either way, for comparing the two forms)
// and "humanised-drums" (cannot fit).
void writeLongSongs(const std::string& outDir);

}  // namespace tonequill::testing
