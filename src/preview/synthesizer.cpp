/*
 * Turns the frame model's per-track channel states into 44.1 kHz mono samples. renderAudio sizes
 * one float mix buffer to the frames' length, and renderTrack adds each track into it frame by
 * frame. Each track picks an oscillator by its chip and carries one Voice (phases, noise register,
 * DPCM position) across frames, so a waveform goes on without a jump when pitch or volume changes.
 * The mix is then clamped and scaled to 16 bits. DPCM needs both the sample bytes from DpcmData
 * and the sample definitions in the document; N163 reads the frames' wave memory.
 */
#include "preview/synthesizer.h"

#include <algorithm>
#include <cmath>

#include "preview/chip_of_track.h"

namespace tonequill::preview {
namespace {

// Used as the clock rate that noise and DPCM periods divide: clocks per second over a period gives
// steps per second, and times dt gives steps per output sample.
constexpr double kCpu = 1789773.0;
constexpr double kPi = 3.14159265358979323846;

// Equal temperament from A4: pitch 69 gives 440 Hz, 81 gives 880 and 57 gives 220; fractional
// pitches from detune and envelopes fall in between.
double hertz(double pitch) { return 440.0 * std::pow(2.0, (pitch - 69.0) / 12.0); }

// sin(2 pi x) from a table, for x of any sign and size.
double sine(double x) {
    // Built once, on the first call. It has 4097 entries so that table[i + 1] exists for i = 4095,
    // the highest index the interpolation reaches.
    static const std::vector<double> table = [] {
        std::vector<double> t(4097);
        for (size_t i = 0; i < t.size(); ++i) t[i] = std::sin(2 * kPi * static_cast<double>(i) / 4096.0);
        return t;
    }();
    // Only the fractional part of x counts, so x = -0.25 gives 0.75 and at = 3072, three quarters
    // of a cycle; the result is interpolated linearly between neighbouring entries.
    const double at = (x - std::floor(x)) * 4096.0;
    const size_t i = static_cast<size_t>(at);
    return table[i] + (table[i + 1] - table[i]) * (at - static_cast<double>(i));
}

// A two-operator voice for each of the built-in VRC7 instruments 1..15
// (0 and user voices use 1): modulator and carrier frequency ratios, the
// modulation depth, and how fast the sound fades while held (per second).
struct FmVoice {
    double modRatio, carRatio, depth, fade;
};
// renderTrack picks an entry by the voice's low four bits.
constexpr FmVoice kFmVoices[16] = {
    {1, 1, 1.0, 0.3},  {1, 1, 1.2, 0.2},  {3, 1, 1.5, 1.5}, {1, 1, 1.8, 2.0},  {1, 2, 0.5, 0.2}, {1, 1, 1.5, 0.2},
    {1, 2, 0.9, 0.3},  {1, 1, 1.2, 0.4},  {2, 1, 0.6, 0.0}, {1, 1, 1.0, 0.3},  {1, 1, 1.5, 0.1}, {5, 1, 1.8, 3.0},
    {1, 4, 1.0, 1.0},  {1, 1, 1.6, 0.3},  {1, 1, 1.8, 1.5}, {1, 1, 1.2, 1.2},
};

// Both tables are indexed by a 4-bit value and read as CPU clocks per step: noise by 15 minus the
// noise pitch, DPCM by the sample's rate.
constexpr int32_t kNoisePeriods[16] = {4, 8, 16, 32, 64, 96, 128, 160, 202, 254, 380, 508, 762, 1016, 2034, 4068};
constexpr int32_t kDpcmRates[16] = {428, 380, 340, 320, 286, 254, 226, 214, 190, 160, 142, 128, 106, 84, 72, 54};

// One channel's oscillator state, carried from frame to frame.
struct Voice {
    // Fraction of a cycle, kept in 0..1. modPhase is the same for the VRC7 modulator, and
    // noiseClock holds the part of an LFSR clock not yet taken.
    double phase = 0;
    double modPhase = 0;
    double noiseClock = 0;
    // Starts at 1 because an all-zero register feeds back 0 and would never change.
    uint32_t lfsr = 1;
    double level = 0;  // VRC7 envelope, 0..1
    // DPCM playback
    const std::vector<uint8_t>* dpcm = nullptr;
    // Index of the next sample bit: byte dpcmBit / 8, bit dpcmBit % 8. dpcmStep is bits per output
    // sample, dpcmLevel the output level in 0..127 with 64 as silence, and clickLeft the samples
    // left of a click.
    int64_t dpcmBit = 0;
    double dpcmClock = 0;
    double dpcmStep = 0;
    int32_t dpcmLevel = 64;
    int32_t clickLeft = 0;
};

// Advances the register by clocksPerSample steps, which can be many per call (about ten at the
// fastest noise period), and returns +1 or -1 from bit 0.
double noiseStep(Voice& v, double clocksPerSample, bool shortMode) {
    v.noiseClock += clocksPerSample;
    while (v.noiseClock >= 1.0) {
        v.noiseClock -= 1.0;
        // Feedback is bit 0 xor bit 6 in short mode, else bit 0 xor bit 1; the new bit enters at
        // bit 14, so the register keeps 15 bits.
        const uint32_t bit = (v.lfsr ^ (v.lfsr >> (shortMode ? 6 : 1))) & 1;
        v.lfsr = (v.lfsr >> 1) | (bit << 14);
    }
    return (v.lfsr & 1) ? -1.0 : 1.0;
}

// Per-chip mix weights applied to every oscillator's full-scale output.
double gainOf(Chip chip) {
    switch (chip) {
        case Chip::triangle: return 0.16;
        case Chip::noise: return 0.09;
        case Chip::dpcm: return 0.14;
        case Chip::vrc7: return 0.12;
        default: return 0.1;
    }
}

void renderTrack(const PreviewDocument& doc, const PreviewFrames& frames, const TrackFrames& track,
                 const DpcmData& samples, std::vector<float>& mix) {
    const Chip chip = chipOfTrack(track.number);
    if (chip == Chip::none) return;
    // One Voice for the whole track, so phases run on across frames and note starts; only DPCM and
    // VRC7 reset state on keyOn.
    Voice v;
    const double gain = gainOf(chip);
    const double dt = 1.0 / kSampleRate;
    for (size_t f = 0; f < track.frames.size(); ++f) {
        const ChannelFrame& c = track.frames[f];
        // Each frame covers 735 samples (44100 / 60). The last frame is clipped to the buffer, and
        // frames past it are skipped.
        const int64_t from = frameStartSample(static_cast<int64_t>(f));
        const int64_t to = std::min<int64_t>(frameStartSample(static_cast<int64_t>(f) + 1), static_cast<int64_t>(mix.size()));
        const int64_t count = to - from;
        if (count <= 0) continue;
        float* out = mix.data() + from;
        const double hz = hertz(c.pitch);
        // Capped at half a cycle per sample: pitch 69 gives about 0.00998, and any pitch above
        // half the sample rate runs at 0.5.
        const double step = std::min(hz * dt, 0.5);  // one cycle's share a sample
        switch (chip) {
            case Chip::pulse:
            case Chip::mmc5:
            case Chip::vrc6Pulse: {
                // A silent frame adds nothing but keeps the phase, so the next note goes on from
                // where it stopped.
                if (!c.sounding) break;
                static const double kDuty[4] = {0.125, 0.25, 0.5, 0.75};
                // VRC6 duty is (voice & 7 + 1) / 16, so voice 7 gives 0.5; the other pulses take
                // one of four duties from voice & 3.
                const double duty = chip == Chip::vrc6Pulse ? ((c.voice & 7) + 1) / 16.0 : kDuty[c.voice & 3];
                const double amp = gain * c.volume / 15.0;
                for (int64_t i = 0; i < count; ++i) {
                    out[i] += static_cast<float>(v.phase < duty ? amp : -amp);
                    v.phase += step;
                    if (v.phase >= 1.0) v.phase -= 1.0;
                }
                break;
            }
            case Chip::triangle: {
                if (!c.sounding) break;
                // The linear counter: volume 4 holds the whole frame, 1..3 that many quarters of it.
                const int64_t on = count * std::min(c.volume, 4) / 4;
                for (int64_t i = 0; i < on; ++i) {
                    // Thirty-two steps a cycle: steps 0..15 go down from 15 to 0 and steps 16..31
                    // back up from 0 to 15, centred on 7.5.
                    const int stair = static_cast<int>(v.phase * 32) & 31;
                    const int value = stair < 16 ? 15 - stair : stair - 16;
                    out[i] += static_cast<float>(gain * (value - 7.5) / 7.5);
                    v.phase += step;
                    if (v.phase >= 1.0) v.phase -= 1.0;
                }
                break;
            }
            case Chip::noise: {
                if (!c.sounding) break;
                // Noise pitch 15 takes index 0, the shortest period and the highest sound; pitch 0
                // takes index 15.
                const int index = 15 - (static_cast<int>(c.pitch) & 15);
                const double clocks = kCpu / kNoisePeriods[index] * dt;
                const double amp = gain * c.volume / 15.0;
                for (int64_t i = 0; i < count; ++i) out[i] += static_cast<float>(amp * noiseStep(v, clocks, (c.voice & 1) != 0));
                break;
            }
            case Chip::dpcm: {
                // DPCM ignores `sounding`: a sample started on keyOn plays until its bytes run
                // out, even after the note ends.
                if (c.keyOn) {
                    const int32_t n = static_cast<int32_t>(c.pitch);
                    auto it = samples.find(n);
                    auto def = doc.samples.find(n);
                    // A defined sample with no bytes, or only empty bytes, gives a click; a sample
                    // not defined in the document gives silence.
                    if (def == doc.samples.end()) {
                        v.dpcm = nullptr;  // an undefined sample plays nothing
                    } else if (it != samples.end() && !it->second.empty()) {
                        v.dpcm = &it->second;
                        v.dpcmBit = 0;
                        v.dpcmClock = 0;
                        // Bits per output sample from the rate table, using only the rate's low
                        // four bits.
                        v.dpcmStep = kCpu / kDpcmRates[def->second.rate & 15] * dt;
                        v.dpcmLevel = def->second.level >= 0 ? def->second.level : 64;
                    } else {
                        v.dpcm = nullptr;
                        // A click of kSampleRate / 100 = 441 samples, a hundredth of a second.
                        v.clickLeft = kSampleRate / 100;
                    }
                }
                for (int64_t i = 0; i < count; ++i) {
                    if (v.dpcm != nullptr) {
                        v.dpcmClock += v.dpcmStep;
                        // Can read several bits per output sample and stops on the spot when the
                        // bytes run out.
                        while (v.dpcmClock >= 1.0 && v.dpcm != nullptr) {
                            v.dpcmClock -= 1.0;
                            const size_t byte = static_cast<size_t>(v.dpcmBit / 8);
                            if (byte >= v.dpcm->size()) {
                                v.dpcm = nullptr;
                                break;
                            }
                            // Bits are read from the lowest bit of each byte up. Each bit moves
                            // the level 2 up or down, and the guards keep it within 0..127.
                            const bool up = ((*v.dpcm)[byte] >> (v.dpcmBit % 8)) & 1;
                            if (up && v.dpcmLevel <= 125) v.dpcmLevel += 2;
                            if (!up && v.dpcmLevel >= 2) v.dpcmLevel -= 2;
                            ++v.dpcmBit;
                        }
                        out[i] += static_cast<float>(gain * (v.dpcmLevel - 64) / 64.0);
                    } else if (v.clickLeft > 0) {
                        // The click is noise at twice the gain, falling linearly to nothing over
                        // its 441 samples.
                        out[i] += static_cast<float>(gain * 2.0 * v.clickLeft / (kSampleRate / 100) *
                                                     noiseStep(v, 0.5, false));
                        --v.clickLeft;
                    }
                }
                break;
            }
            case Chip::fds: {
                if (!c.sounding) break;
                auto it = doc.fdsWaves.find(c.wave);
                // A frame with no FDS wave in force (-1) or an unknown or empty wave adds nothing.
                if (it == doc.fdsWaves.end() || it->second.empty()) break;
                const std::vector<int32_t>& wave = it->second;
                // Volumes from 32 to 63 all play at full amplitude.
                const double amp = gain * std::min(c.volume, 32) / 32.0;
                for (int64_t i = 0; i < count; ++i) {
                    // The clamp keeps rounding at the end of a cycle inside the wave.
                    const size_t at = std::min(static_cast<size_t>(v.phase * static_cast<double>(wave.size())), wave.size() - 1);
                    out[i] += static_cast<float>(amp * (wave[at] - 31.5) / 31.5);
                    v.phase += step;
                    if (v.phase >= 1.0) v.phase -= 1.0;
                }
                break;
            }
            case Chip::vrc6Saw: {
                if (!c.sounding) break;
                // Volumes of 42 and above play at full amplitude.
                const double amp = gain * std::min(c.volume, 42) / 42.0;
                for (int64_t i = 0; i < count; ++i) {
                    // Seven levels a cycle: phase 0.5 gives floor(3.5) / 6 = 0.5, which maps to 0.
                    const double stair = std::floor(v.phase * 7) / 6.0;  // seven steps a cycle
                    out[i] += static_cast<float>(amp * (2 * stair - 1));
                    v.phase += step;
                    if (v.phase >= 1.0) v.phase -= 1.0;
                }
                break;
            }
            case Chip::n163: {
                if (!c.sounding || frames.n163Ram.empty()) break;
                // Wave lengths below 4 play as 4. Addresses start at the voice value and wrap at
                // 256, so a wave can run past the end of memory back to its start.
                const int64_t length = std::max(4, c.waveLength);
                const double amp = gain * c.volume / 15.0;
                for (int64_t i = 0; i < count; ++i) {
                    const int64_t at = (c.voice + static_cast<int64_t>(v.phase * static_cast<double>(length))) & 255;
                    out[i] += static_cast<float>(amp * (frames.n163Ram[static_cast<size_t>(at)] - 7.5) / 7.5);
                    v.phase += step;
                    if (v.phase >= 1.0) v.phase -= 1.0;
                }
                break;
            }
            case Chip::sunsoft5b: {
                if (!c.sounding) break;
                // Voice 40 sounds tone and noise, each at half; voice 70 tone only; voice 10 noise
                // only; 96 and above add nothing.
                const bool tone = c.voice >= 32 && c.voice < 96;
                const bool noise = c.voice < 64;
                // 1.5 dB less per step below 15: volume 11 is 6 dB down, about half.
                const double amp = gain * std::pow(10.0, -(15 - c.volume) * 1.5 / 20.0);
                for (int64_t i = 0; i < count; ++i) {
                    double s = 0;
                    if (tone) s += v.phase < 0.5 ? 1.0 : -1.0;
                    if (noise) s += noiseStep(v, 0.4, false);
                    out[i] += static_cast<float>(amp * s * (tone && noise ? 0.5 : 1.0));
                    v.phase += step;
                    if (v.phase >= 1.0) v.phase -= 1.0;
                }
                break;
            }
            case Chip::vrc7: {
                const FmVoice& fm = kFmVoices[c.voice & 15];
                // The level restarts at 1 on each key-on and is scaled every frame even while
                // silent, so a release rings on across frames.
                if (c.keyOn) v.level = 1.0;
                if (!c.keyed) {
                    // 0.8 a frame falls below the 0.001 cutoff after 31 frames, about half a
                    // second.
                    v.level *= 0.8;  // released: gone in a few tenths of a second
                } else {
                    // While held, the level falls by exp(-fade) a second, spread evenly over 60
                    // frames.
                    v.level *= std::exp(-fm.fade / 60.0);
                }
                if (v.level < 0.001 || c.volume <= 0) break;
                // 3 dB less per step below 15.
                const double amp = gain * v.level * std::pow(10.0, -(15 - c.volume) * 3.0 / 20.0);
                for (int64_t i = 0; i < count; ++i) {
                    // The modulation depth is given in cycles, since sine() takes cycles; it
                    // shrinks with the level.
                    const double mod = sine(v.modPhase) * fm.depth * v.level / (2 * kPi);
                    out[i] += static_cast<float>(amp * sine(v.phase + mod));
                    v.phase += step * fm.carRatio;
                    v.phase -= std::floor(v.phase);
                    v.modPhase += step * fm.modRatio;
                    v.modPhase -= std::floor(v.modPhase);
                }
                break;
            }
            case Chip::none: break;
        }
    }
}

}  // namespace

std::vector<int16_t> renderAudio(const PreviewDocument& doc, const PreviewFrames& frames, const DpcmData& samples) {
    // One float per sample for the whole song; every track adds into it.
    std::vector<float> mix(static_cast<size_t>(frameStartSample(frames.frameCount)), 0.0f);
    for (const TrackFrames& t : frames.tracks) renderTrack(doc, frames, t, samples, mix);
    std::vector<int16_t> out(mix.size());
    for (size_t i = 0; i < mix.size(); ++i) {
        // Clamping keeps tracks that sum past full scale from wrapping when converted; ±1 maps to
        // ±32000.
        const float s = std::clamp(mix[i], -1.0f, 1.0f);
        out[i] = static_cast<int16_t>(s * 32000.0f);
    }
    return out;
}

}  // namespace tonequill::preview
