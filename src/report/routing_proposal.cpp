/*
 * Proposes one routing of MIDI source tracks to output tracks from the report's note stories. Each
 * source track's drum and pitched notes are tallied. Places are the two pulses, then the outputs
 * of the expansion chips that already get notes. Drum tracks go to noise or sample output, the
 * pitched part with the lowest mean pitch to the triangle, and the rest take free places in
 * source-track order. Parts that find no place stay where they are or alternate between the
 * pulses. Only source tracks with notes appear in the result.
 */
#include "report/routing_proposal.h"

#include <algorithm>
#include <set>

#include "common/channel_layout.h"
#include "prep/route_advice.h"
#include "prep/routing.h"

namespace tonequill {
namespace {

constexpr int32_t kLastOutput = kMaxOutputTracks - 1;

struct TrackTally {
    int64_t drums = 0;
    int64_t pitched = 0;
    int64_t pitchSum = 0;  // of the pitched notes
};

}  // namespace

std::vector<ProposedRoute> proposeRouting(const PreparedSong& song, const SongReport& report) {
    // One tally per routed source track; stories whose source track lies outside the routing are
    // skipped.
    std::vector<TrackTally> notes(song.routing.size());
    for (const NoteStory& s : report.notes) {
        if (s.sourceTrack < 0 || static_cast<size_t>(s.sourceTrack) >= notes.size()) continue;
        TrackTally& n = notes[static_cast<size_t>(s.sourceTrack)];
        if (s.channel == kDrumChannel) {
            ++n.drums;
        } else {
            ++n.pitched;
            n.pitchSum += s.note;
        }
    }
    // The expansion chips the song uses, by the tracks its notes go to now.
    std::set<ChipGroup> chips;
    for (size_t t = 0; t < notes.size(); ++t) {
        const int32_t o = song.routing[t];
        // Only tracks that now send notes to an output past the sample output mark their chip
        // group as in use.
        if (notes[t].drums + notes[t].pitched > 0 && o > kSampleOutput) chips.insert(channelLayout(o).group);
    }
    std::vector<int32_t> places = {0, 1};  // the pulses, then the chips' tracks
    for (int32_t o = kSampleOutput + 1; o <= kLastOutput; ++o) {
        if (chips.count(channelLayout(o).group)) places.push_back(o);
    }

    std::vector<ProposedRoute> routes;
    std::vector<size_t> pitched;  // positions in `routes`
    for (size_t t = 0; t < notes.size(); ++t) {
        const TrackTally& n = notes[t];
        if (n.drums + n.pitched == 0) continue;
        ProposedRoute r;
        r.sourceTrack = static_cast<int32_t>(t);
        r.current = song.routing[t];
        // A track counts as drums only when drum notes outnumber pitched ones; a tie counts as
        // pitched. Pitched parts hold -1 until placed.
        r.drums = n.drums > n.pitched;
        r.proposed = r.drums ? (r.current == kSampleOutput ? kSampleOutput : kNoiseOutput) : -1;
        if (!r.drums) pitched.push_back(routes.size());
        routes.push_back(r);
    }
    // The lowest part, by its mean pitch (the earlier track where two tie),
    // takes the triangle.
    const auto mean = [&](size_t i) {
        const TrackTally& n = notes[static_cast<size_t>(routes[i].sourceTrack)];
        // Never divides by zero: a pitched part has at least as many pitched notes as drum notes,
        // and at least one note.
        return static_cast<double>(n.pitchSum) / static_cast<double>(n.pitched);
    };
    std::vector<size_t> byPitch = pitched;
    // stable_sort keeps source order among equal means, so the earlier track wins a tie.
    std::stable_sort(byPitch.begin(), byPitch.end(), [&](size_t a, size_t b) { return mean(a) < mean(b); });
    if (!byPitch.empty()) routes[byPitch.front()].proposed = kTriangleOutput;
    size_t next = 0;
    int32_t shared = 0;  // the pulse the next part without a place shares
    for (size_t i : pitched) {
        ProposedRoute& r = routes[i];
        if (r.proposed >= 0) continue;
        if (next < places.size()) {
            r.proposed = places[next++];
        } else if (r.current != kNoiseOutput && r.current != kSampleOutput && r.current <= kLastOutput) {
            r.proposed = r.current;
        } else {
            r.proposed = shared;
            shared = 1 - shared;
        }
    }
    return routes;
}

}  // namespace tonequill
