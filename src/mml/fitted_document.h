#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "mml/song_size.h"

namespace tonequill {

// What fitting a document into the driver's song data found and did.
struct DocumentFit {
    bool measured = false;    // false for a document too long to hold and measure
    SongSize size;            // of the document as written, when measured
    bool tried = false;       // repeated material was looked for
    SongSize shortened;       // the song data with it written once, when tried
    bool compressed = false;  // and that document went out
    int64_t subs = 0;
    int64_t loops = 0;
    std::vector<std::string> hints;  // lines for the log and the report
};

// The longest document held in memory to be measured and fitted; a longer
// one goes out as it is written, with a hint that it is far too long.
constexpr int64_t kLongestFittedDocument = int64_t{1} << 20;

// Runs `write`, measures the song data of what it wrote and passes it on to
// `out`. A document within the driver's limit goes out byte for byte as
// written; one past it goes out with its repeated material written once
// (see compressRepeats) when that brings it within the limit with a margin,
// else as written, with a hint naming its size and heaviest tracks.
// `forceRepeats` writes repeated material once whatever the size.
DocumentFit writeFittedDocument(std::ostream& out, const std::function<void(std::ostream&)>& write,
                                bool forceRepeats);

}  // namespace tonequill
