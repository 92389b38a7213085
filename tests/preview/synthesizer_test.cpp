/*
 * Checks that the preview synthesizer's audio agrees with its frame model. Each case runs a
 * document through readPreviewDocument, then playDocument, then renderAudio. An autocorrelation
 * pitch detector then compares the pitch heard at two frames with the pitch the model gives for
 * those frames. A second test checks three things: a rest renders as exact zeros, the audio's
 * length matches the start sample of the frame count, and wavBytes puts a 44-byte header before
 * the little-endian samples.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "preview/document_reader.h"
#include "preview/frame_model.h"
#include "preview/synthesizer.h"
#include "preview/wav_file.h"

namespace tonequill::preview {
namespace {

// The pitch of the audio around `at` (69 = 440 Hz): the shortest lag, between
// 40 Hz and 2.5 kHz, whose normalised autocorrelation is a peak within 5% of
// the strongest, refined between its neighbours.
double audioPitch(const std::vector<int16_t>& audio, size_t at) {
    // Each lag compares 1400 samples. The highest index read is at + 1399 + maxLag + 1, so the
    // caller must leave that much audio after `at`.
    const size_t window = 1400;
    // Lags are periods in samples. The integer division rounds the lag bounds of the 40 Hz to 2.5
    // kHz range.
    const int minLag = kSampleRate / 2500, maxLag = kSampleRate / 40;
    std::vector<double> r(static_cast<size_t>(maxLag + 2), 0.0);
    double strongest = 0;
    // One lag past maxLag is computed so that the peak test at maxLag has a right neighbour. That
    // extra lag is kept out of `strongest`.
    for (int lag = minLag; lag <= maxLag + 1; ++lag) {
        double sum = 0, ea = 0, eb = 0;
        for (size_t i = 0; i < window; ++i) {
            const double a = audio[at + i], b = audio[at + i + static_cast<size_t>(lag)];
            sum += a * b;
            ea += a * a;
            eb += b * b;
        }
        // The correlation is normalised by both energies, so it lies in [-1, 1]. A window with no
        // energy gives 0 instead of a division by zero.
        r[static_cast<size_t>(lag)] = ea > 0 && eb > 0 ? sum / std::sqrt(ea * eb) : 0;
        if (lag <= maxLag) strongest = std::max(strongest, r[static_cast<size_t>(lag)]);
    }
    for (int lag = minLag + 1; lag <= maxLag; ++lag) {
        const double here = r[static_cast<size_t>(lag)], before = r[static_cast<size_t>(lag - 1)],
                     after = r[static_cast<size_t>(lag + 1)];
        // Taking the shortest lag that is a local peak within 5% of the best picks the fundamental
        // period over its multiples, which correlate about as well.
        if (here >= 0.95 * strongest && here >= before && here >= after) {
            const double bend = before - 2 * here + after;
            // A parabola through the three points refines the lag. For example, before 0.8, here
            // 0.9, after 0.9 gives bend -0.1 and shift 0.5, so the peak lies halfway toward the
            // next lag. A flat curve gives no shift.
            const double shift = bend != 0 ? 0.5 * (before - after) / bend : 0;
            // Twelve steps per octave from 69 at 440 Hz, so a period that gives 880 Hz returns 81.
            return 69.0 + 12.0 * std::log2(static_cast<double>(kSampleRate) / (lag + shift) / 440.0);
        }
    }
    // Reached only when no lag in the range passes the peak test.
    return 0;
}

// Every chip, alone, playing two notes: the pitch heard in the middle of each
// note follows the model's frames.
TEST(Synthesizer, AudioPitchFollowsTheModel) {
    // Wave and envelope definitions shared by every case; the track lines select them by number.
    const std::string defs =
        "N163(0){0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 15 14 13 12 11 10 9 8 7 6 5 4 3 2 1 0}\n"
        "FDSC(0){0 2 4 6 8 10 12 14 16 18 20 22 24 26 28 30 32 34 36 38 40 42 44 46 48 50 52 54 56 58 60 62 "
        "63 61 59 57 55 53 51 49 47 45 43 41 39 37 35 33 31 29 27 25 23 21 19 17 15 13 11 9 7 5 3 1}\n"
        "E(1){32}\nE(2){40}\nE(64){64}\n";
    // Each entry sets up one track line, and each document holds only one of them.
    const std::vector<std::string> tracks = {
        "TR1 @2 v15", "TR3 v4", "TR6 @FC0 Ev1", "TR7 v15", "TR9 Ev2", "TR10 @3 v15", "TR16 v15",
        "TR18 NC1 @N0,0 @NS0,32 v15", "TR26 E@64 v15"};
    for (const std::string& track : tracks) {
        // Each case plays a4 then e5, a half note each at tempo 120, so the expected pitch changes
        // from 69 to 76.
        const std::string text = "#timebase 24\n#External %111111\n" + defs + "BGM(0){\nt120\n" + track + " o4 a2 > e2\n}\n";
        const PreviewDocument doc = readPreviewDocument(text);
        const PreviewFrames frames = playDocument(doc);
        const std::vector<int16_t> audio = renderAudio(doc, frames, {});
        for (int32_t frame : {30, 90}) {
            // The expected pitch comes from the model's own frame, not from a fixed note number,
            // so any tuning the model applies is carried into the check.
            const double model = frames.tracks[0].frames[static_cast<size_t>(frame)].pitch;
            const double heard = audioPitch(audio, static_cast<size_t>(frameStartSample(frame)));
            // The tolerance is a quarter of a semitone.
            EXPECT_NEAR(heard, model, 0.25) << track << " frame " << frame;
        }
    }
}

TEST(Synthesizer, SilentFramesAreSilentAndWavHeaderIsPlain) {
    // A half rest followed by a half note, so the first part of the audio must be silence.
    const PreviewDocument doc = readPreviewDocument("BGM(0){\nt120\nTR1 v15 o4 r2 c2\n}\n");
    const PreviewFrames frames = playDocument(doc);
    const std::vector<int16_t> audio = renderAudio(doc, frames, {});
    ASSERT_EQ(audio.size(), static_cast<size_t>(frameStartSample(frames.frameCount)));
    int peakRest = 0, peakNote = 0;
    // Every sample before frame 60 falls in the rest and must be exactly zero, not just quiet.
    for (size_t i = 0; i < static_cast<size_t>(frameStartSample(60)); ++i) peakRest = std::max(peakRest, std::abs(int(audio[i])));
    // Starts two frames after the note begins, skipping its onset.
    for (size_t i = static_cast<size_t>(frameStartSample(62)); i < static_cast<size_t>(frameStartSample(100)); ++i) {
        peakNote = std::max(peakNote, std::abs(int(audio[i])));
    }
    EXPECT_EQ(peakRest, 0);
    EXPECT_GT(peakNote, 1000);
    // Two samples give a 4-byte data section after the header.
    const std::string wav = wavBytes({1, -2}, kSampleRate);
    EXPECT_EQ(wav.size(), 48u);
    EXPECT_EQ(wav.substr(0, 4), "RIFF");
    EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
    // Samples are 16-bit little-endian, so -2 (0xFFFE) is stored as FE FF.
    EXPECT_EQ(wav.substr(44), std::string("\x01\x00\xFE\xFF", 4));
}

}  // namespace
}  // namespace tonequill::preview
