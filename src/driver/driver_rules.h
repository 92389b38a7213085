#pragma once

// What the NES sound driver and its MML compiler accept, in one place: the
// ranges, byte costs and chip set-up that every document must keep to. The
// conversion's own rules live in the stages; they ask this file where the
// driver draws its lines.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tonequill::driver {

// ---- Tempo and timebase ------------------------------------------------
// The compiler turns "t" into the driver's tempo byte, t x timebase / 24
// (truncated), which must be 1 to 255: 24 <= t x timebase <= 6143 for the
// starting tempo and for every change on the tempo track alike.
inline constexpr int32_t kTempoProductLowest = 24;
inline constexpr int32_t kTempoProductHighest = 6143;

// The timebases a document may take, finest first (48: tempos 1-127,
// 24: 1-255, 12: 2-511).
inline constexpr int32_t kTimebases[] = {48, 24, 12};
inline constexpr int32_t kCoarsestTimebase = 12;

constexpr bool tempoFits(int64_t bpm, int32_t timebase) {
    const int64_t product = bpm * timebase;
    return product >= kTempoProductLowest && product <= kTempoProductHighest;
}

// The slowest and fastest tempos a timebase writes (timebase 1 or more).
constexpr int32_t slowestTempo(int32_t timebase) { return (kTempoProductLowest + timebase - 1) / timebase; }
constexpr int32_t fastestTempo(int32_t timebase) { return kTempoProductHighest / timebase; }

// The tempo nearest to `bpm` that `timebase` writes (`bpm` itself for a
// timebase below 1, which no document has).
constexpr int32_t nearestTempo(int32_t bpm, int32_t timebase) {
    if (timebase < 1) return bpm;
    if (bpm < slowestTempo(timebase)) return slowestTempo(timebase);
    if (bpm > fastestTempo(timebase)) return fastestTempo(timebase);
    return bpm;
}

// ---- Octaves -----------------------------------------------------------
// Every track takes "o1" to "o8"; ">" and "<" always compile, but "<" at
// octave 1 is ignored, so relative moves must stay inside the same range.
inline constexpr int32_t kLowestOctave = 1;
inline constexpr int32_t kHighestOctave = 8;

// The DPCM track plays sample n for note n = (octave - 1) x 12 + semitone:
// samples 96 and up only as "o8" followed by ">", up to octave 11.
inline constexpr int32_t kHighestSampleOctave = 11;

// The triangle, VRC7 and the Sunsoft 5B sound an octave below the written
// note, FDS two (rendered, or read from the frequency registers); the pitch
// rules of the channel layout (common/channel_layout.cpp) write them higher.

// ---- Chips and their set-up --------------------------------------------
// What a chip needs before it sounds, for voices the mapping file gives no
// setting of their own.

// Sunsoft 5B: voice 64 is the tone generator; 0-31 are noise only (and the
// driver starts there), 96 is silent.
inline constexpr const char* kSunsoft5bToneVoice = "64";

// VRC7: voice 0 is the user instrument, empty until defined; 1-15 are the
// chip's built-in instruments.
inline constexpr const char* kVrc7BuiltInVoice = "3";

// FDS: no carrier wave until one is defined ("FDSC(n){64 values 0-63}") and
// chosen with "@FCn". The default is a sine.
inline constexpr int32_t kFdsCarrierNumber = 0;
inline constexpr int32_t kFdsCarrierLength = 64;
inline constexpr int8_t kFdsDefaultCarrier[kFdsCarrierLength] = {
    32, 35, 38, 41, 44, 46, 49, 51, 54, 56, 58, 59, 61, 62, 62, 63, 63, 63, 62, 62, 61, 59,
    58, 56, 54, 51, 49, 46, 44, 41, 38, 35, 32, 28, 25, 22, 19, 17, 14, 12, 9,  7,  5,  4,
    2,  1,  1,  0,  0,  0,  1,  1,  2,  4,  5,  7,  9,  12, 14, 17, 19, 22, 25, 28};

// N163 (tracks TR18-TR25, channel k on TR17 + k): silent until a wave
// ("N163(n){4-256 values 0-15}") is loaded ("@N") and chosen ("@NS start,
// length"), and only channels 1 to "NC" play. A note sounds as written only
// when channels x wave length = 32 samples; each doubling lowers it an
// octave. So the channel count is the next power of two that covers the
// highest channel, and the wave is 32 / channels samples long.
inline constexpr int32_t kN163FirstTrack = 18;
inline constexpr int32_t kN163Channels = 8;
inline constexpr int32_t kN163PitchSamples = 32;
inline constexpr int32_t kN163WaveNumber = 0;
// A sine of 32 samples; shorter waves take every second, fourth or eighth.
inline constexpr int8_t kN163DefaultWave[kN163PitchSamples] = {8, 9, 10, 12, 13, 14, 14, 15, 15, 15, 14,
                                                               14, 13, 12, 10, 9, 8, 6, 5, 3, 2, 1,
                                                               1, 0, 0, 0, 1, 1, 2, 3, 5, 6};

// "NC" for a song whose highest N163 channel is `highestChannel` (1-8).
constexpr int32_t n163ChannelCount(int32_t highestChannel) {
    int32_t channels = 1;
    while (channels < highestChannel && channels < kN163Channels) channels *= 2;
    return channels;
}
constexpr int32_t n163WaveLength(int32_t channelCount) { return kN163PitchSamples / channelCount; }

// ---- Envelopes ---------------------------------------------------------

// An envelope definition E(n){...} compiles to one byte of header (the
// release offset), the body, and a loop byte after the body (with R, one
// after each of the two bodies). The compiler refuses a definition past
// kEnvelopeMostBytes, a value outside kEnvelopeLowestValue..
// kEnvelopeHighestValue and a hold "D n" past kEnvelopeMostHold; several
// holds in a row add up.
constexpr int32_t kEnvelopeLowestValue = -64;
constexpr int32_t kEnvelopeHighestValue = 127;
constexpr int32_t kEnvelopeMostHold = 255;         // "D n" holds n + 1 more frames
constexpr int32_t kEnvelopeFramesPerHoldByte = 16;
constexpr int32_t kEnvelopeHeaderBytes = 1;
constexpr int32_t kEnvelopeMostBytes = 256;        // header and loop bytes included
// A loop byte holds a 6-bit offset: an L may point at offset 63 at most.
// Without L the loop goes to the body's last byte, which the compiler
// accepts without a warning up to offset 62.
constexpr int32_t kEnvelopeFarthestLoop = 63;
constexpr int32_t kEnvelopeFarthestLastByte = 62;

// The bytes of c frames of one value: the value, then a hold byte for every
// 16 further frames or part of them (c = 2..17 -> 2, 18..33 -> 3).
constexpr int64_t envelopeRunBytes(int64_t frames) {
    return frames <= 1 ? 1 : 1 + (frames - 2) / kEnvelopeFramesPerHoldByte + 1;
}

// The i-th of the len values of a ramp "(a,b,len)", i from 0: a + (b - a) * i / len,
// rounded toward zero, so the ramp stops a step short of b ("(0,15,4)" is "0 3 7 11").
constexpr int64_t rampValue(int64_t from, int64_t to, int64_t length, int64_t i) {
    return from + (to - from) * i / length;
}

// What the compiler makes of a definition's body: its size in bytes and
// where its loops point, as offsets from the header byte (offset 0).
struct EnvelopeBytes {
    int64_t bytes = kEnvelopeHeaderBytes + 1;  // header, body and loop bytes
    int64_t loopTarget = -1;                   // where the L points, -1 without L
    int64_t lastByte = 0;                      // the body's last byte (before R)
    bool hasRelease = false;
    int64_t releaseLoopTarget = -1;            // the L after R, -1 without
    int64_t releaseLastByte = 0;
    int64_t longestHold = 0;                   // the largest n of a "D n"
    bool valuesInRange = true;
    bool readable = true;                      // every token is an envelope item the compiler reads

    [[nodiscard]] bool sizeFits() const { return bytes <= kEnvelopeMostBytes; }
    [[nodiscard]] bool holdsFit() const { return longestHold <= kEnvelopeMostHold; }
    // Every loop, the implicit one of a body without L included, lands where it is meant to.
    [[nodiscard]] bool loopsInReach() const {
        const bool main = loopTarget >= 0 ? loopTarget <= kEnvelopeFarthestLoop : lastByte <= kEnvelopeFarthestLastByte;
        if (!hasRelease) return main;
        const bool release = releaseLoopTarget >= 0 ? releaseLoopTarget <= kEnvelopeFarthestLoop
                                                    : releaseLastByte <= kEnvelopeFarthestLastByte;
        return main && release;
    }
    [[nodiscard]] bool fits() const { return sizeFits() && holdsFit() && loopsInReach(); }
};

// A stretch of frames of one value.
struct EnvelopeRun {
    int32_t value = 0;
    int64_t frames = 0;
};

// The frames a body plays: before R (all of it without R) a lead that plays
// once, then after L a loop that plays over and over (without L the last
// value repeats); after R the same for the release.
struct EnvelopeShape {
    std::vector<EnvelopeRun> lead;
    std::vector<EnvelopeRun> loop;
    bool looped = false;
    bool hasRelease = false;
    std::vector<EnvelopeRun> releaseLead;
    std::vector<EnvelopeRun> releaseLoop;
    bool releaseLooped = false;
    bool plain = true;  // false when a hold stands where no value is, or R comes twice
};

// Counts a body as the compiler does, item by item: a value (a new byte
// unless it repeats the one before, and always after L or R), "D n" (or
// "D" then "n"; lower case too), "L", "R" and a ramp "(a,b,len)", which
// may come split at its commas.
class EnvelopeMeter {
public:
    EnvelopeMeter() = default;
    // Also notes the body's frames in `shape`.
    explicit EnvelopeMeter(EnvelopeShape* shape) : shape_(shape) {}

    // The same token `times` times in a row.
    void token(std::string_view text, int64_t times = 1);
    // `frames` frames of one value, as a value followed by holds.
    void value(int32_t value, int64_t frames = 1);
    void hold(int64_t n, int64_t times = 1);
    void loopMark();
    void releaseMark();
    // The count so far, as if the body ended here.
    [[nodiscard]] EnvelopeBytes result() const;
    // Ends the body (its last stretch goes to the shape) and gives the count.
    EnvelopeBytes finish();

private:
    void closeRun();
    void number(int64_t value);

    EnvelopeShape* shape_ = nullptr;
    EnvelopeBytes counted_;
    int64_t offset_ = kEnvelopeHeaderBytes;  // of the next byte
    bool runOpen_ = false;
    bool runHasValue_ = false;
    int32_t runValue_ = 0;
    int64_t runFrames_ = 0;
    bool fresh_ = true;            // the next value takes a byte whatever it is
    bool pendingHold_ = false;     // a "D" waiting for its number
    int32_t rampPart_ = -1;        // numbers of a ramp read so far, -1 outside one
    int64_t ramp_[3] = {0, 0, 0};
};

// The count of a whole body given as tokens.
EnvelopeBytes measureEnvelope(const std::vector<std::string>& tokens);

// "D n" for the holds of n + 1 more frames, as a chain of holds of at most
// kEnvelopeMostHold each ("D255 D122 " for D378), each followed by a blank.
std::string holdChainText(int64_t moreFrames);

// ---- Song size ---------------------------------------------------------

// The compiler refuses a document whose song data passes this many bytes.
constexpr int64_t kSongDataLimit = 65536;

// Fixed parts: a 4-byte header and 2 bytes per BGM block; per song block 2
// bytes and 2 per track number up to the highest named (TR29 included).
constexpr int64_t kSongHeaderBytes = 4;
constexpr int64_t kBytesPerBgm = 2;
constexpr int64_t kTrackTableBytes = 2;
constexpr int64_t kTrackTableBytesPerTrack = 2;

// The DPCM table: 6 bytes per sample number up to the highest defined; a
// document without samples pays for one entry all the same.
constexpr int64_t kDpcmEntryBytes = 6;

// Each track with any command in it ends with one byte; an empty one costs nothing.
constexpr int64_t kTrackEndBytes = 1;

// Events. A switch to what is already in force is dropped by the compiler
// (0 bytes); "Ev*", "Em*" and "En*" likewise when the envelope is off.
constexpr int64_t kNoteBytes = 2;           // a note or rest with its length
constexpr int64_t kNoteWithoutLengthBytes = 1;
constexpr int64_t kTiePieceBytes = 2;       // each "^" piece
constexpr int64_t kOctaveBytes = 1;         // "o", ">" or "<"
constexpr int64_t kEnvelopeSwitchBytes = 3; // "E@", "Ev", "Em", "En"
constexpr int64_t kCommandBytes = 2;        // "t", "@n", "v", "_" and the like
constexpr int64_t kWaveCommandBytes = 4;    // at most: "@N a,n" 3, "@NS a,len" 4, "@FC n" 2

// Repeats and subroutines: both are plain jumps in the driver.
constexpr int64_t kLoopBytes = 5;           // "[" 2, "]n" 3, whatever n
constexpr int64_t kLoopOpenBytes = 2;
constexpr int64_t kLoopCloseBytes = 3;
constexpr int64_t kCallBytes = 3;           // "S n"
constexpr int64_t kSubEndBytes = 1;         // a Sub costs its events plus this, once, when called
constexpr int64_t kSongLoopBytes = 2;       // "L"
constexpr int32_t kLoopCountMin = 2;
constexpr int32_t kLoopCountMax = 255;

}  // namespace tonequill::driver
