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

// ---- Octaves -----------------------------------------------------------

// ---- Chips and their set-up --------------------------------------------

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

}  // namespace tonequill::driver
