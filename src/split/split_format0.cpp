/*
 * Chains the reader, splitByChannel and the writer: a read error comes back alone with midi and
 * tracks empty; otherwise the writer sizes its output from the tracks just counted.
 */
#include "split/split_format0.h"

#include "platform/file_system.h"
#include "split/channel_tracks.h"
#include "split/format0_reader.h"
#include "split/format1_writer.h"

namespace tonequill {

SplitResult splitFormat0(std::span<const uint8_t> bytes) {
    SplitResult result;
    Format0Read read = readFormat0(bytes);
    if (!read.error.empty()) {
        result.error = std::move(read.error);
        return result;
    }
    result.tracks = splitByChannel(read.song);
    result.midi = writeFormat1(read.song, result.tracks);
    return result;
}

std::string splitOutputPath(const std::string& input) {
    const std::string stem = files::withoutExtension(input);
    // An unchanged length means no extension was cut, so "-f1.mid" is appended; otherwise "-f1"
    // goes before the cut part: "a/b.mid" has stem "a/b" and gives "a/b-f1.mid".
    return stem.size() == input.size() ? input + "-f1.mid" : stem + "-f1" + input.substr(stem.size());
}

}  // namespace tonequill
