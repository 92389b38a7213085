#pragma once

#include <cstdint>
#include <limits>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "mml/track_tokens.h"

namespace tonequill {

// The song data of a document as the driver's compiler counts it, in bytes:
// exact for what the writer produces, and never below the compiler's count
// where a repeat or a call leaves the compiler knowing more than this does.
struct TrackSongBytes {
    int64_t trackNumber = 0;
    int64_t bytes = 0;  // its commands and its end byte
};

struct SongSize {
    int64_t total = 0;
    int64_t fixed = 0;        // header, track table, DPCM table
    int64_t definitions = 0;  // the envelopes and other definitions the tracks use
    int64_t subs = 0;         // the Sub blocks called, each stored once
    std::vector<TrackSongBytes> tracks;  // every track named, by track number
};

SongSize measureSongSize(std::string_view document);

// What the compiler knows a track's switches and octave to be; `kUnknown`
// after a repeat or a call, where every switch is counted.
struct TrackDriverState {
    static constexpr int64_t kUnknown = std::numeric_limits<int64_t>::min();
    int64_t octave = 4;
    int64_t voice = -1;  // E@; -1 off
    int64_t ev = -1;
    int64_t em = -1;
    int64_t en = -1;
    int64_t volume = 15;

    static TrackDriverState unknown() {
        return TrackDriverState{kUnknown, kUnknown, kUnknown, kUnknown, kUnknown, kUnknown};
    }
};

// The envelope a switch names, by kind ('@', 'v', 'm', 'n') and number,
// before the document's offsets are added.
struct EnvelopeUse {
    char kind = 0;
    int64_t number = 0;
};

// The bytes of one command from `state`, which it updates; the envelopes it
// names go to `uses` when given.
int64_t trackTokenBytes(const TrackToken& token, TrackDriverState& state, std::vector<EnvelopeUse>* uses);

// The bytes of a stretch of track text from `state`.
int64_t trackTextBytes(std::string_view text, TrackDriverState& state, std::vector<EnvelopeUse>* uses);

// The bytes of an envelope definition's body (the text between its braces).
int64_t envelopeBodyBytes(std::string_view body);

}  // namespace tonequill
