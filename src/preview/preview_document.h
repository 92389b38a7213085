#pragma once

// A document in the driver's MML dialect, read for playing: the header
// values, the definitions and every track's commands in order, with loops and
// subroutine calls kept as they stand (the player follows them as jumps).

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace tonequill::preview {

// A document the player cannot read: what and where (line and column, from 1).
struct PreviewError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

enum class Op {
    note,        // a: semitone in the octave (may be -1 or 12 with an accidental), ticks
    rest,        // ticks
    tie,         // ticks: lengthens the note or rest before it
    octave,      // a: octave number
    octaveUp,
    octaveDown,
    length,      // ticks: the default length `l`
    volume,      // a: 0..15
    tempo,       // a: t
    envVolume,   // a: envelope number with its offset, -1 = off
    envVoice,    // a
    envPitch,    // a: Em (1/16 semitone)
    envNote,     // a: En (semitones)
    voice,       // a: @n (switches the voice envelope off)
    detune,      // a: cents
    transpose,   // a: semitones
    gate,        // a: q (frames cut from the end)
    gateRatio,   // a: Q
    sweep,       // s: read and kept out of the sound
    waveLoad,    // @N a,b: wave b at sample 4a
    waveSelect,  // @NS a,b: start sample a, length b
    channels,    // NC a
    fdsCarrier,  // @FC a
    fdsModulator,  // @FM a (kept out of the sound)
    vrc7Voice,   // @V a
    loopStart,   // [ ; a: count written after "[" (0 when none)
    loopBreak,   // :
    loopEnd,     // ] ; a: count
    call,        // S a
    songLoop,    // L
};

struct Command {
    Op op = Op::rest;
    int32_t a = 0;
    int32_t b = 0;
    int32_t ticks = -1;  // note, rest, tie: -1 takes the default length `l`
    int32_t line = 0;
    int32_t column = 0;
};

// One envelope as the compiler stores it: byte 0 the release offset, then
// values (7 bits), holds (0x80 | extra frames - 1) and loop bytes (0xC0 | offset).
struct EnvelopeBytes {
    std::vector<uint8_t> bytes;
};

struct DpcmSample {
    std::string file;  // as written, e.g. "dmc/36.dmc"
    int32_t rate = 15;
    int32_t mode = 0;
    int32_t level = -1;
};

struct PreviewTrack {
    int32_t number = 0;  // TRn
    std::vector<Command> commands;
};

struct PreviewDocument {
    int32_t timebase = 24;
    int32_t external = 63;
    int32_t startTempo = -1;  // a "t" before the first TR, -1 when none
    int32_t offsetEv = 0;
    int32_t offsetEm = 0;
    int32_t offsetEn = 0;
    int32_t offsetVoice = 0;
    std::map<int64_t, EnvelopeBytes> envelopes;       // by E(n)
    std::map<int32_t, DpcmSample> samples;            // by n
    std::map<int32_t, std::vector<int32_t>> n163Waves;  // N163(n): samples 0..15
    std::map<int32_t, std::vector<int32_t>> fdsWaves;   // FDSC(n): 64 samples 0..63
    std::map<int64_t, std::vector<Command>> subs;       // Sub(n)
    std::vector<PreviewTrack> tracks;                   // in document order
};

}  // namespace tonequill::preview
