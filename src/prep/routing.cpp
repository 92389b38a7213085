/*
 * Decides, for each source track, which output track it plays on: a [TrMap] entry wins, then a
 * "trx" directive in the track's name, then the track's own index. routeTracks fills the per-track
 * vectors of TrackRouting side by side, collects map entries that hit no source track, and sizes
 * the output. When more than 28 output tracks would be needed, it counts note-ons and throws with
 * routing advice instead of returning. homeTrackFlags reads a finished TrackRouting, and
 * trackNameNumberHintLine formats the error an over-long "trx" number raises.
 */
#include "prep/routing.h"

#include <algorithm>
#include <string>

#include "mapping/number_text.h"
#include "common/conversion_error.h"
#include "common/printable_text.h"
#include "prep/route_advice.h"

namespace tonequill {

int32_t parseTrackDirective(std::string_view name) {
    std::string text(name);
    for (char& c : text) {
        // Lowers ASCII letters only, so "TRX3" and "Trx3" both read as "trx3".
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    // A name of three characters or fewer, "trx" alone included, holds no directive.
    if (text.size() <= 3 || text.compare(0, 3, "trx") != 0) return -1;

    size_t end = 3;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
    if (end == 3) return -1;
    // The digits must end the name or be followed by a blank, "-" or "_": "trx3 lead" and
    // "trx3_lead" give 2, while "trx3b" gives -1.
    if (end < text.size()) {
        const char separator = text[end];
        if (separator != ' ' && separator != '-' && separator != '_') return -1;
    }
    // An over-long digit run is an error, not "no directive".
    const int32_t n = parseInt32(std::string_view(text).substr(3, end - 3));
    // Numbers count from 1 and the result from 0: "trx1" gives 0 and "trx28" gives 27, while
    // "trx0" and "trx29" give -1.
    if (n >= 1 && n <= kMaxOutputTracks) return n - 1;
    return -1;
}

TrackRouting routeTracks(const MidiFile& file, int32_t conductorOffset, int32_t sourceTrackCount,
                         const TrackMap& trackMap) {
    TrackRouting result;
    const size_t count = static_cast<size_t>(std::max(sourceTrackCount, 0));
    result.routing.assign(count, 0);
    result.directive.assign(count, false);
    result.mapLines.assign(count, 0);
    int32_t largest = 0;
    for (int32_t t = 0; t < sourceTrackCount; ++t) {
        // The source index is shifted past a conductor track, in 64 bits so the sum cannot
        // overflow.
        const int64_t raw = int64_t{t} + conductorOffset;
        const size_t i = static_cast<size_t>(t);
        int32_t d = -1;
        // [TrMap] keys count file tracks from 1. With a conductor track (offset 1), source track 0
        // is file track 1 and looks up key 2.
        if (const auto entry = trackMap.find(static_cast<int32_t>(raw + 1)); entry != trackMap.end()) {
            d = entry->second.outputIndex;
            result.mapLines[i] = entry->second.line;
        } else if (raw >= 0 && raw < static_cast<int64_t>(file.trackNames.size())) {
            const std::string& name = file.trackNames[static_cast<size_t>(raw)];
            try {
                d = parseTrackDirective(name);
            } catch (const std::out_of_range& e) {
                throw TrackNameNumberError(e, static_cast<int32_t>(raw), name);
            }
        }
        if (d >= 0) {
            result.directive[i] = true;
            result.routing[i] = d;
        } else {
            result.routing[i] = t;
        }
        largest = std::max(largest, result.routing[i]);
    }
    // An entry whose key falls before the first or past the last source track routes nothing and
    // is reported as a miss. With offset 1, key 1 (the conductor) is one.
    for (const auto& [track, entry] : trackMap) {
        const int64_t source = int64_t{track} - 1 - conductorOffset;
        if (source < 0 || source >= sourceTrackCount) result.misses.push_back(TrackMapMiss{track, entry.line});
    }
    // More source tracks than output tracks fit only when those past the
    // last are all sent back into it.
    result.outputTrackCount =
        sourceTrackCount <= kMaxOutputTracks ? std::max(sourceTrackCount, largest + 1) : largest + 1;
    // With 30 source tracks and no directives, tracks 28 and 29 keep their own indices, largest is
    // 29, the count is 30 and this throws. Routing both of them into TR1 to TR28 avoids it.
    if (result.outputTrackCount > kMaxOutputTracks) {
        throw TooManyTracksError(
            adviseRouting(result, countNoteOns(file, conductorOffset, sourceTrackCount), file, conductorOffset));
    }
    return result;
}

std::string trackNameNumberHintLine(const TrackNameNumberError& error) {
    // The track is numbered from 1 in 64 bits, so a rawTrack at the int32 maximum still prints.
    return "[PREP] track " + std::to_string(int64_t{error.rawTrack} + 1) + " \"" + printableText(error.name) +
           "\": the number after \"trx\" is too large; trx1 to trx" + std::to_string(kMaxOutputTracks) +
           " send a track to TR1 to TR" + std::to_string(kMaxOutputTracks);
}

std::vector<bool> homeTrackFlags(const TrackRouting& routing) {
    std::vector<bool> home(routing.routing.size(), false);
    for (size_t t = 0; t < home.size(); ++t) {
        // A track placed on its own index by a directive ("trx3" on the third source track) is not
        // home; only the default place counts.
        home[t] = !routing.directive[t] && routing.routing[t] == static_cast<int32_t>(t);
    }
    return home;
}

}  // namespace tonequill
