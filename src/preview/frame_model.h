#pragma once

// The driver's playback, frame by frame (60 a second): the tempo counter,
// lengths, ties, octaves, loops, Sub calls and the four kinds of envelope.

#include <cstdint>
#include <vector>

#include "preview/preview_document.h"

namespace tonequill::preview {

// What one track's channel does in one frame.
struct ChannelFrame {
    bool sounding = false;  // a note is in force and its volume is above 0
    bool keyed = false;     // between a note's start and its end (rests end it)
    bool keyOn = false;     // a note starts in this frame
    double pitch = 0;       // sounding pitch, 69 = 440 Hz; noise: 0..15 (higher is higher); DPCM: sample number
    int32_t volume = 0;     // in the chip's own steps: 0..15; triangle 0..4; FDS and VRC6 saw 0..63
    int32_t voice = 0;      // duty, noise mode, VRC7 instrument, 5B mixer voice, N163 wave start
    int32_t waveLength = 32;  // N163: wave samples
    int32_t wave = -1;        // N163 wave (N163(n)) or FDS carrier (FDSC(n)) in force, -1 none
    int32_t n163Channels = 1;
};

struct TrackFrames {
    int32_t number = 0;  // TRn
    std::vector<ChannelFrame> frames;
};

struct PreviewFrames {
    int32_t frameCount = 0;
    std::vector<TrackFrames> tracks;  // document order, TR29 and silent tracks included
    std::vector<int32_t> tickFrame;   // tickFrame[k]: first frame of tick k (for cursors)
    std::vector<uint8_t> n163Ram;     // N163 wave memory, one 4-bit sample a byte, after every load
};

// Plays the song until every track has ended (or `maxFrames`), then lets
// released notes ring for at most `tailFrames` more frames. A document the
// driver would play in a way this model does not know throws PreviewError.
PreviewFrames playDocument(const PreviewDocument& doc, int32_t maxFrames = 60 * 60 * 30, int32_t tailFrames = 60);

// The envelope as the driver steps it, one value a frame.
class EnvelopeRun {
public:
    explicit EnvelopeRun(const EnvelopeBytes* env = nullptr) : env_(env) {}
    void start();    // a note begins: the first value
    void release();  // the note ends: the release part, when there is one
    void step();     // one more frame
    int32_t value() const { return value_; }  // 7 bits, 0..127
    bool active() const { return env_ != nullptr; }

private:
    void read();
    const EnvelopeBytes* env_;
    int32_t pos_ = 1;
    int32_t hold_ = 0;
    int32_t value_ = 0;
};

}  // namespace tonequill::preview
