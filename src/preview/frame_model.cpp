/*
 * Simulates the sound driver frame by frame, turning a parsed PreviewDocument into the state of
 * each channel on each frame for preview. Player first matches the loop brackets of every track
 * and Sub, then run() adds the tempo to one shared tick counter each frame. Each time the counter
 * passes 150, every live track counts down its note, and at zero readEvents walks its commands up
 * to the next note, rest or tie. After the frame's ticks, frameOf steps each track's four
 * EnvelopeRuns and works out volume, voice, playable pitch and whether the channel sounds.
 */
#include "preview/frame_model.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "preview/chip_of_track.h"

namespace tonequill::preview {

// Walks the compiled bytes from pos_ until it lands on a value or a hold. Byte 0 is the release
// offset, so the body starts at 1. Bytes 0xC0 and up jump to their low 6 bits. Bytes 0x80 to 0xBF
// set a hold count. Lower bytes are values.
void EnvelopeRun::read() {
    const std::vector<uint8_t>& b = env_->bytes;
    // A loop byte may point at another loop byte; a few jumps are enough for
    // any body the compiler makes, and a body of loops only holds its value.
    for (int guard = 0; guard < 4; ++guard) {
        // Running off either end leaves value_ and hold_ as they were, so the last value stays in
        // force.
        if (pos_ < 1 || static_cast<size_t>(pos_) >= b.size()) return;
        const uint8_t byte = b[static_cast<size_t>(pos_)];
        if (byte >= 0xC0) {
            pos_ = byte & 0x3F;
            continue;
        }
        // A hold byte changes no value: the value before it lasts for hold_ more steps. For
        // example, 0x83 keeps the current value for this frame and 3 more.
        if (byte >= 0x80) {
            hold_ = byte & 0x3F;  // this frame is the first of (hold_ + 1)
        } else {
            value_ = byte;
        }
        ++pos_;
        return;
    }
}

// Restarts the body from its first byte, dropping any hold that was pending.
void EnvelopeRun::start() {
    if (env_ == nullptr) return;
    pos_ = 1;
    hold_ = 0;
    read();
}

// On key-off, jumps to the release part whose offset byte 0 holds.
void EnvelopeRun::release() {
    if (env_ == nullptr) return;
    if (env_->bytes.empty() || env_->bytes[0] == 0) {
        step();  // no release part: the body goes on
        return;
    }
    pos_ = env_->bytes[0];
    hold_ = 0;
    read();
}

// Advances one frame: a pending hold is used up first, and only then is the next byte read.
void EnvelopeRun::step() {
    if (env_ == nullptr) return;
    if (hold_ > 0) {
        --hold_;
        return;
    }
    read();
}

namespace {

// run() takes a tick each time the counter reaches this, so tempo T gives T/150 ticks per frame.
// For example, at T=120 ticks fall on frames 1, 2, 3, 5, 6, 7, …, skipping every fourth frame.
constexpr int32_t kTickCounter = 150;
// The counter as the driver leaves it before the first frame (measured: the
// first tick falls on the frame where 119 + frames x T reaches 150, for
// every tempo tried from 7 to 255).
constexpr int32_t kCounterStart = 119;

// Reads a 7-bit byte as two's complement, so 0x7F is -1 and 0x40 is -64; pitch and note envelopes
// use this form.
int32_t signed7(int32_t v) { return v >= 64 ? v - 128 : v; }

// The pitch a chip can play nearest to `pitch`: its period register has a
// limited range and resolution (low notes stop at the longest period, high
// notes land on whole periods).
double playablePitch(Chip chip, double pitch) {
    // NTSC CPU clock in Hz, which drives the period counters.
    constexpr double kCpu = 1789773.0;
    double divider = 0;
    int32_t maxPeriod = 0;
    if (chip == Chip::sunsoft5b) {
        // The 5B is given the pulse channel's period for the written note and
        // counts it at half the rate: an octave lower, on the pulse's grid.
        const double hz = 442.0 * std::pow(2.0, (pitch + 12 - 69.0) / 12.0);
        // The 5B's pitch is taken from the period of the note an octave up, counted at 32 instead
        // of 16 cycles per step.
        const double period = std::clamp(std::floor(kCpu / (16 * hz)) - 1, 1.0, 4095.0);
        return 69.0 + 12.0 * std::log2(kCpu / (32 * period) / 440.0);
    }
    switch (chip) {
        case Chip::pulse:
        case Chip::mmc5: divider = 16; maxPeriod = 0x7FF; break;
        case Chip::triangle: divider = 32; maxPeriod = 0x7FF; break;
        case Chip::vrc6Pulse: divider = 16; maxPeriod = 0xFFF; break;
        case Chip::vrc6Saw: divider = 14; maxPeriod = 0xFFF; break;
        // Chips not listed here are returned as given, with no period rounding.
        default: return pitch;
    }
    // The driver's period table is tuned a little sharp (o4a = 442 Hz) and
    // rounds down: o4c is period 424, o4a 252 (read from its register writes).
    const double hz = 442.0 * std::pow(2.0, (pitch - 69.0) / 12.0);
    double period = std::floor(kCpu / (divider * hz)) - 1;
    if (period > maxPeriod) period = maxPeriod;
    if (period < 1) period = 1;
    return 69.0 + 12.0 * std::log2(kCpu / (divider * (period + 1)) / 440.0);
}

// Every error of the frame model goes through here, prefixed with the line and column of the
// command.
[[noreturn]] void failAt(const Command& c, const std::string& what) {
    throw PreviewError("line " + std::to_string(c.line) + ", column " + std::to_string(c.column) + ": " + what);
}

// Where each "[" and ":" of a command list finds its "]".
std::vector<int32_t> loopPartners(const std::vector<Command>& cmds) {
    // For "[" and ":" this holds the index of their "]", and for "]" the index of its "[". Other
    // commands keep -1.
    std::vector<int32_t> partner(cmds.size(), -1);
    std::vector<std::vector<int32_t>> open;  // per open bracket: its "[" and ":"
    for (size_t i = 0; i < cmds.size(); ++i) {
        const Op op = cmds[i].op;
        if (op == Op::loopStart) {
            open.push_back({static_cast<int32_t>(i)});
        } else if (op == Op::loopBreak) {
            if (open.empty()) failAt(cmds[i], "\":\" outside a repeat");
            if (open.back().size() > 1) failAt(cmds[i], "a second \":\" in one repeat");
            open.back().push_back(static_cast<int32_t>(i));
        } else if (op == Op::loopEnd) {
            if (open.empty()) failAt(cmds[i], "\"]\" without its \"[\"");
            const int32_t start = open.back()[0];
            // The count may be written on either bracket but not on both. With neither, count is 0
            // and fails the range check below.
            const int32_t count = cmds[i].a != 0 ? cmds[i].a : cmds[static_cast<size_t>(start)].a;
            if (cmds[i].a != 0 && cmds[static_cast<size_t>(start)].a != 0) failAt(cmds[i], "repeat count written at both ends");
            if (count < 2 || count > 255) failAt(cmds[i], "repeat count outside 2..255");
            // Example: "[ c : d ]3" at indices 0 to 4 gives partner[0]=4, partner[2]=4 and
            // partner[4]=0.
            for (int32_t at : open.back()) partner[static_cast<size_t>(at)] = static_cast<int32_t>(i);
            partner[i] = start;
            open.pop_back();
        }
    }
    // Only the innermost unclosed "[" is reported.
    if (!open.empty()) failAt(cmds[static_cast<size_t>(open.back()[0])], "\"[\" not closed");
    return partner;
}

// A command list paired with its bracket table, so readEvents can jump in constant time.
struct Sequence {
    const std::vector<Command>* cmds = nullptr;
    std::vector<int32_t> partner;
};

// One active repeat. seq ties it to the list it was opened in, start is the index of its "[", and
// pass counts completed passes.
struct LoopState {
    const Sequence* seq;
    int32_t start;
    int32_t count;
    int32_t pass;
};

// Driver state of one channel: its position in the commands, its running settings, its key state
// this frame and its four envelopes.
struct Track {
    int32_t number = 0;
    Chip chip = Chip::none;
    const Sequence* seq = nullptr;
    size_t pc = 0;
    const Sequence* returnSeq = nullptr;  // the driver keeps one return address
    size_t returnPc = 0;
    std::vector<LoopState> loops;
    bool ended = false;
    // Ticks left before readEvents is called again for this track.
    int32_t remaining = 0;

    int32_t octave = 4;
    int32_t defaultTicks = 0;
    int32_t volume = 15;
    int32_t voice = 0;
    int32_t transpose = 0;
    int32_t detune = 0;
    int32_t waveStart = 0;
    int32_t waveLength = 32;
    int32_t wave = -1;
    int32_t channels = 1;

    bool everPlayed = false;
    bool keyed = false;
    // keyOn and keyOff mark events within the current frame only; run() clears them at the start
    // of each frame.
    bool keyOn = false;
    bool keyOff = false;
    int32_t note = 0;  // driver note number: (octave - 1) * 12 + semitone + transpose

    EnvelopeRun ev, voiceEnv, em, en;
    int32_t evNumber = -1, voiceNumber = -1, emNumber = -1, enNumber = -1;  // -1: off
    // Set when an envelope is switched, so the next frame restarts it from its top, as a key-on
    // would.
    bool evFresh = false, voiceFresh = false, emFresh = false, enFresh = false;
};

class Player {
public:
    // Every Track points into trackSeqs_ or into subs_. The tracks are wired only after all
    // sequences exist, so those pointers stay valid.
    explicit Player(const PreviewDocument& doc) : doc_(doc) {
        for (const auto& [n, cmds] : doc.subs) subs_[n] = Sequence{&cmds, loopPartners(cmds)};
        trackSeqs_.reserve(doc.tracks.size());
        for (const PreviewTrack& t : doc.tracks) trackSeqs_.push_back(Sequence{&t.commands, loopPartners(t.commands)});
        tracks_.resize(doc.tracks.size());
        for (size_t i = 0; i < doc.tracks.size(); ++i) {
            Track& t = tracks_[i];
            t.number = doc.tracks[i].number;
            t.chip = chipOfTrack(t.number);
            t.seq = &trackSeqs_[i];
            t.defaultTicks = doc.timebase;  // l4
            const bool pulseLike = t.chip == Chip::pulse || t.chip == Chip::mmc5 || t.chip == Chip::vrc6Pulse;
            t.voice = pulseLike ? 2 : 0;
        }
    }

    // Plays at most maxFrames frames. Once every track has ended, it records tailFrames + 1 more
    // frames before stopping.
    PreviewFrames run(int32_t maxFrames, int32_t tailFrames) {
        PreviewFrames out;
        out.tracks.resize(tracks_.size());
        for (size_t i = 0; i < tracks_.size(); ++i) out.tracks[i].number = tracks_[i].number;
        int32_t counter = kCounterStart;
        int32_t tail = 0;
        for (int32_t f = 0; f < maxFrames; ++f) {
            for (Track& t : tracks_) t.keyOn = t.keyOff = false;
            // Frame 0 reads each track's first events before any tick, and tickFrame records that
            // read as frame 0.
            if (f == 0) {
                out.tickFrame.push_back(0);
                for (Track& t : tracks_) readEvents(t);
            }
            // Several ticks can fall in one frame when tempo exceeds 150. keyOn and keyOff then
            // add up over those ticks.
            while (counter >= kTickCounter) {
                counter -= kTickCounter;
                out.tickFrame.push_back(f);
                for (Track& t : tracks_) {
                    if (t.ended) continue;
                    if (--t.remaining <= 0) readEvents(t);
                }
            }
            // The tempo is added after the ticks, so a "t" read during them already sets this
            // frame's step. tempo_ is shared, so a "t" in any track changes the pace of all
            // tracks.
            counter += tempo_;
            bool allEnded = true;
            for (size_t i = 0; i < tracks_.size(); ++i) {
                out.tracks[i].frames.push_back(frameOf(tracks_[i]));
                allEnded = allEnded && tracks_[i].ended;
            }
            out.frameCount = f + 1;
            if (allEnded && ++tail > tailFrames) break;
        }
        // Only the N163 RAM as left at the end is returned, not per frame.
        out.n163Ram = n163Ram_;
        return out;
    }

private:
    const EnvelopeBytes* envelope(const Command& c, int32_t offset) {
        // Summed in 64 bits so a large number plus its offset cannot overflow.
        const int64_t n = static_cast<int64_t>(c.a) + offset;
        auto it = doc_.envelopes.find(n);
        if (it == doc_.envelopes.end()) failAt(c, "E(" + std::to_string(n) + ") is not defined");
        return &it->second;
    }

    // An "Ev", "E@", "Em" or "En" switch (-1 for off). The compiler drops a
    // switch to what is in force, so the envelope then goes on undisturbed.
    void switchEnvelope(const Command& c, int32_t offset, EnvelopeRun& run, int32_t& number, bool& fresh) {
        if (c.a == number) return;
        number = c.a;
        // A negative number turns the envelope off with an empty run.
        run = EnvelopeRun(c.a < 0 ? nullptr : envelope(c, offset));
        fresh = true;
    }

    // A key-off is flagged only if a note is held, so repeated rests release once.
    void endNote(Track& t) {
        if (t.keyed) {
            t.keyed = false;
            t.keyOff = true;
        }
    }

    // Reads commands up to the next note, rest or tie (or the track's end).
    void readEvents(Track& t) {
        // Scans until a note, rest or tie consumes ticks. The guard stops a list that keeps
        // jumping without one, such as a Sub that calls itself.
        for (int64_t guard = 0;; ++guard) {
            if (guard > 1000000) failAt((*t.seq->cmds)[0], "the track loops without a note or rest");
            // At the end of a Sub, play returns to the caller. At the end of the track's own list,
            // the track ends and any held note is released.
            if (t.pc >= t.seq->cmds->size()) {
                if (t.returnSeq != nullptr) {
                    t.seq = t.returnSeq;
                    t.pc = t.returnPc;
                    t.returnSeq = nullptr;
                    continue;
                }
                t.ended = true;
                endNote(t);
                return;
            }
            const Command& c = (*t.seq->cmds)[t.pc++];
            switch (c.op) {
                case Op::note: {
                    t.note = (t.octave - 1) * 12 + c.a + t.transpose;
                    // A negative tick count means no length was written, so the current default
                    // length is used.
                    t.remaining = c.ticks < 0 ? t.defaultTicks : c.ticks;
                    t.keyed = true;
                    t.keyOn = true;
                    t.everPlayed = true;
                    return;
                }
                case Op::rest:
                    endNote(t);
                    t.remaining = c.ticks < 0 ? t.defaultTicks : c.ticks;
                    return;
                // A tie extends the held note with no new key-on, so the envelopes keep stepping.
                case Op::tie:
                    t.remaining = c.ticks < 0 ? t.defaultTicks : c.ticks;
                    return;
                case Op::octave: t.octave = c.a; break;
                case Op::octaveUp: ++t.octave; break;
                case Op::octaveDown:
                    // Octave down stops at 1; octave up has no bound.
                    if (t.octave > 1) --t.octave;
                    break;
                case Op::length: t.defaultTicks = c.ticks; break;
                case Op::volume: t.volume = c.a; break;
                case Op::tempo: {
                    // The driver's tempo is scaled to the timebase and truncated. For example,
                    // t150 at timebase 24 gives 150, one tick per frame; t120 at timebase 96 gives
                    // 480, which is refused.
                    const int64_t tempo = static_cast<int64_t>(c.a) * doc_.timebase / 24;
                    if (tempo < 0 || tempo > 255) {
                        failAt(c, "t" + std::to_string(c.a) + " at timebase " + std::to_string(doc_.timebase) +
                                      " is tempo " + std::to_string(tempo) +
                                      ", outside the driver's 0..255 (the compiler refuses it)");
                    }
                    tempo_ = static_cast<int32_t>(tempo);
                    break;
                }
                case Op::envVolume:
                    switchEnvelope(c, doc_.offsetEv, t.ev, t.evNumber, t.evFresh);
                    break;
                case Op::envVoice:
                    switchEnvelope(c, doc_.offsetVoice, t.voiceEnv, t.voiceNumber, t.voiceFresh);
                    break;
                case Op::envPitch:
                    switchEnvelope(c, doc_.offsetEm, t.em, t.emNumber, t.emFresh);
                    break;
                case Op::envNote:
                    switchEnvelope(c, doc_.offsetEn, t.en, t.enNumber, t.enFresh);
                    break;
                case Op::voice:
                    t.voiceEnv = EnvelopeRun();
                    t.voiceNumber = -1;
                    // A fixed voice replaces any voice envelope in force.
                    t.voice = c.a & 0xFF;
                    break;
                case Op::detune: t.detune = c.a; break;
                case Op::transpose: t.transpose = c.a; break;
                case Op::waveLoad: {
                    auto it = doc_.n163Waves.find(c.b);
                    if (it == doc_.n163Waves.end()) failAt(c, "N163(" + std::to_string(c.b) + ") is not defined");
                    for (size_t k = 0; k < it->second.size(); ++k) {
                        // The RAM position counts in steps of 4, so c.a=2 starts at entry 8. Each
                        // entry keeps the low 4 bits of a sample, and entries beyond 256 are
                        // dropped.
                        const size_t at = static_cast<size_t>(c.a) * 4 + k;
                        if (at < n163Ram_.size()) n163Ram_[at] = static_cast<uint8_t>(it->second[k] & 15);
                    }
                    break;
                }
                case Op::waveSelect:
                    t.voiceEnv = EnvelopeRun();
                    t.voiceNumber = -1;
                    t.waveStart = c.a;
                    t.waveLength = c.b;
                    break;
                // The N163 channel count is one value shared by all tracks.
                case Op::channels: n163Channels_ = c.a; break;
                case Op::fdsCarrier:
                    if (doc_.fdsWaves.count(c.a) == 0) failAt(c, "FDSC(" + std::to_string(c.a) + ") is not defined");
                    t.wave = c.a;
                    break;
                case Op::vrc7Voice:
                case Op::fdsModulator:
                case Op::gate:
                case Op::gateRatio:
                case Op::sweep:
                case Op::songLoop:  // the preview plays the song once
                    break;
                case Op::loopStart: {
                    // pc has already moved past "[", so pc - 1 is its index. A count written on
                    // "]" takes precedence.
                    const int32_t end = t.seq->partner[t.pc - 1];
                    const int32_t count = (*t.seq->cmds)[static_cast<size_t>(end)].a != 0
                                              ? (*t.seq->cmds)[static_cast<size_t>(end)].a
                                              : c.a;
                    t.loops.push_back(LoopState{t.seq, static_cast<int32_t>(t.pc - 1), count, 0});
                    break;
                }
                case Op::loopBreak:
                    // On the last pass, ":" skips past its "]" and closes the repeat. So "[a:b]3"
                    // plays a b a b a. The seq check keeps a Sub from acting on a repeat opened by
                    // its caller.
                    if (!t.loops.empty() && t.loops.back().seq == t.seq && t.loops.back().pass == t.loops.back().count - 1) {
                        t.pc = static_cast<size_t>(t.seq->partner[t.pc - 1]) + 1;
                        t.loops.pop_back();
                    }
                    break;
                case Op::loopEnd:
                    if (!t.loops.empty() && t.loops.back().seq == t.seq) {
                        LoopState& l = t.loops.back();
                        // With count 3, pass becomes 1 and then 2, jumping back each time. At 3
                        // the repeat is closed and play goes on after "]".
                        if (++l.pass < l.count) {
                            t.pc = static_cast<size_t>(l.start) + 1;
                        } else {
                            t.loops.pop_back();
                        }
                    }
                    break;
                case Op::call: {
                    auto it = subs_.find(c.a);
                    if (it == subs_.end()) failAt(c, "Sub(" + std::to_string(c.a) + ") is not defined");
                    t.returnSeq = t.seq;  // a call inside a Sub overwrites the caller's return
                    t.returnPc = t.pc;
                    t.seq = &it->second;
                    t.pc = 0;
                    break;
                }
            }
        }
    }

    // Keying a note or switching the envelope restarts it. A key-off jumps to its release.
    // Otherwise it steps. A note keyed after a rest within the same frame therefore restarts
    // rather than releases.
    static void advance(EnvelopeRun& run, bool& fresh, const Track& t) {
        if (t.keyOn || fresh) {
            run.start();
        } else if (t.keyOff) {
            run.release();
        } else {
            run.step();
        }
        fresh = false;
    }

    // Called once per frame for each track, after that frame's ticks. Envelopes advance even on
    // ended tracks.
    ChannelFrame frameOf(Track& t) {
        advance(t.ev, t.evFresh, t);
        advance(t.voiceEnv, t.voiceFresh, t);
        advance(t.em, t.emFresh, t);
        advance(t.en, t.enFresh, t);
        ChannelFrame f;
        f.keyed = t.keyed;
        f.keyOn = t.keyOn;
        f.waveLength = t.waveLength;
        f.wave = t.wave;
        f.n163Channels = n163Channels_;
        // The volume envelope overrides the volume command. Without it, the channel is silent
        // unless a note is held.
        int32_t v = t.ev.active() ? t.ev.value() : (t.keyed ? t.volume : 0);
        switch (t.chip) {
            case Chip::triangle: v = v > 4 ? 4 : v; break;
            case Chip::fds:
            case Chip::vrc6Saw:
                v = v > 63 ? 63 : v;
                // FDS and VRC6 saw are capped at 63 and then lose a sixteenth. For example, 63
                // becomes 60, while 15 and below stay unchanged.
                v -= v / 16;
                break;
            default: v = v > 15 ? 15 : v; break;
        }
        f.volume = v;
        f.voice = t.voiceEnv.active() ? t.voiceEnv.value() : t.voice;
        // An N163 voice envelope value counts in the same 4-entry steps as the wave load.
        if (t.chip == Chip::n163) f.voice = t.voiceEnv.active() ? t.voiceEnv.value() * 4 : t.waveStart;
        const int32_t en = t.en.active() ? signed7(t.en.value()) : 0;
        const int32_t em = t.em.active() ? signed7(t.em.value()) : 0;
        const int32_t note = t.note + en;
        // Example: o4a, with a as semitone 9, is note 45, so the pitch is 69. Pitch envelope steps
        // are sixteenths of a semitone, and detune steps are hundredths.
        double pitch = note + 24 + em / 16.0 + t.detune / 100.0;
        switch (t.chip) {
            case Chip::triangle:
            case Chip::vrc7:
            case Chip::sunsoft5b: pitch -= 12; break;
            case Chip::fds: pitch -= 24; break;
            case Chip::n163: {
                // A longer N163 wave, or more channels sharing the chip, lowers the pitch. For
                // example, one channel with length 64 plays an octave below length 32.
                const double size = static_cast<double>(n163Channels_) * t.waveLength;
                pitch -= 12.0 * std::log2(size / 32.0);
                break;
            }
            // Noise pitch is the low 4 bits of the note plus the pitch envelope, not a pitch in
            // semitones.
            case Chip::noise: pitch = static_cast<int32_t>(std::floor(note + em / 16.0)) & 15; break;
            case Chip::dpcm: pitch = t.note; break;
            default: break;
        }
        f.pitch = playablePitch(t.chip, pitch);
        // A channel stays silent until its first note. VRC7 and DPCM instead sound only while
        // keyed.
        bool audible = t.everPlayed && v > 0 && t.chip != Chip::none;
        if (t.chip == Chip::vrc7 || t.chip == Chip::dpcm) audible = t.keyed && (t.chip == Chip::dpcm || v > 0);
        if (t.chip != Chip::none && t.chip != Chip::pulse && t.chip != Chip::triangle && t.chip != Chip::noise &&
            t.chip != Chip::dpcm && (doc_.external & externalBit(t.chip)) == 0) {
            audible = false;  // the chip is not switched on in the document
        }
        if (t.chip == Chip::sunsoft5b && f.voice >= 96) audible = false;  // neither tone nor noise
        if (t.ended) audible = false;  // the driver silences a track at its end
        f.sounding = audible;
        return f;
    }

    const PreviewDocument& doc_;
    std::map<int64_t, Sequence> subs_;
    std::vector<Sequence> trackSeqs_;
    std::vector<Track> tracks_;
    // Tempo used until a "t" command is read.
    int32_t tempo_ = 120;
    int32_t n163Channels_ = 1;
    // The N163 wave RAM as 256 entries, written by the wave load command.
    std::vector<uint8_t> n163Ram_ = std::vector<uint8_t>(256, 0);
};

}  // namespace

// The Player keeps references into doc, so doc must stay alive while run() plays.
PreviewFrames playDocument(const PreviewDocument& doc, int32_t maxFrames, int32_t tailFrames) {
    Player player(doc);
    return player.run(maxFrames, tailFrames);
}

}  // namespace tonequill::preview
