/*
 * Finds source tracks whose routing by track order looks wrong and proposes [TrMap] entries for
 * them. countNoteOns tallies each source track's drum and pitched note-ons. adviseRouting uses
 * such tallies with the routing to hint at tracks sent past the last output, drum hits off the
 * noise output, and mostly pitched tracks on the noise or sample output, suggesting a free output
 * where it finds one. routeHintLines turns the hints into log warnings, and proposedTrackMap turns
 * them into a [TrMap] section.
 */
#include "prep/route_advice.h"

#include <algorithm>
#include <array>

#include "common/channel_layout.h"
#include "common/printable_text.h"

namespace tonequill {

namespace {

// The free output tracks a pitched track may take, in the order they are offered.
constexpr std::array<int32_t, kMaxOutputTracks - 2> kPitchedOrder = [] {
    // Ascending output indexes, skipping the noise and sample outputs; the array holds two fewer
    // than kMaxOutputTracks, so those two must be distinct outputs within range.
    std::array<int32_t, kMaxOutputTracks - 2> order{};
    size_t i = 0;
    for (int32_t o = 0; o < kMaxOutputTracks; ++o) {
        if (o != kNoiseOutput && o != kSampleOutput) order[i++] = o;
    }
    return order;
}();

// The raw track's one-based number, followed by its name in quotes (passed through printableText)
// when it has one.
std::string trackLabel(const RouteHint& hint) {
    std::string track = "track " + std::to_string(int64_t{hint.rawTrack} + 1);
    if (!hint.name.empty()) track += " \"" + printableText(hint.name) + "\"";
    return track;
}

std::string outputName(int32_t index) { return "TR" + std::to_string(int64_t{index} + 1); }

std::string notesText(int32_t count, const char* kind) {
    return std::to_string(count) + " " + kind + (count == 1 ? " note" : " notes");
}

// "; the [TrMap] entry 5{2} in tve.txt sends it to TR2" or why none is proposed.
std::string proposal(const RouteHint& hint, const std::string& where) {
    if (hint.suggestedIndex < 0) return "; every output track has notes already: send it to one with a [TrMap] entry";
    return "; the [TrMap] entry " + trackMapEntry(hint.rawTrack, hint.suggestedIndex) + " in tve.txt sends it to " +
           where;
}

}  // namespace

// Both indexes become one-based, widened to 64 bits so that adding 1 cannot overflow: rawTrack 0
// and outputIndex 2 give "1{3}".
std::string trackMapEntry(int32_t rawTrack, int32_t outputIndex) {
    return std::to_string(int64_t{rawTrack} + 1) + "{" + std::to_string(int64_t{outputIndex} + 1) + "}";
}

// Source track t is raw track t + conductorOffset; counting stops at the last raw track, leaving
// later entries zero, and a negative sourceTrackCount gives an empty list.
std::vector<TrackNotes> countNoteOns(const MidiFile& file, int32_t conductorOffset, int32_t sourceTrackCount) {
    std::vector<TrackNotes> counts(static_cast<size_t>(std::max(sourceTrackCount, 0)));
    for (size_t t = 0; t < counts.size(); ++t) {
        const size_t raw = t + static_cast<size_t>(conductorOffset);
        if (raw >= file.tracks.size()) break;
        for (const NoteEvent& e : file.tracks[raw].notes) {
            if (!e.on) continue;
            if (e.channel == kDrumChannel) ++counts[t].drums;
            else ++counts[t].pitched;
        }
    }
    return counts;
}

std::vector<RouteHint> adviseRouting(const TrackRouting& routing, const std::vector<TrackNotes>& notes,
                                     const MidiFile& file, int32_t conductorOffset) {
    const size_t count = std::min(routing.routing.size(), notes.size());
    // How many source tracks with notes each output track takes, as the
    // proposed moves leave it.
    std::array<int32_t, kMaxOutputTracks> users{};
    auto hasNotes = [&](size_t t) { return notes[t].drums + notes[t].pitched > 0; };
    // Moves one source track from one output to another in the tally; a track without notes, or an
    // index outside the outputs (-1 for none, or past the last), changes nothing.
    auto move = [&](size_t t, int32_t from, int32_t to) {
        if (!hasNotes(t)) return;
        if (from >= 0 && from < kMaxOutputTracks) --users[static_cast<size_t>(from)];
        if (to >= 0 && to < kMaxOutputTracks) ++users[static_cast<size_t>(to)];
    };
    for (size_t t = 0; t < count; ++t) move(t, -1, routing.routing[t]);

    std::vector<RouteHint> hints;
    // Returns the index of the new hint rather than a reference, since later pushes may move the
    // vector's elements.
    auto hint = [&](size_t t, RouteHintKind kind, int32_t noteCount) {
        RouteHint h;
        h.kind = kind;
        h.sourceTrack = static_cast<int32_t>(t);
        h.rawTrack = h.sourceTrack + conductorOffset;
        h.outputIndex = routing.routing[t];
        h.noteCount = noteCount;
        const auto raw = static_cast<size_t>(h.rawTrack);
        if (raw < file.trackNames.size()) h.name = file.trackNames[raw];
        hints.push_back(std::move(h));
        return hints.size() - 1;
    };
    // The drums first: the tracks they leave are free for the others.
    std::vector<size_t> toPlace;  // hints still without a place
    for (size_t t = 0; t < count; ++t) {
        const int32_t o = routing.routing[t];
        // A track counts as drums only when its drum notes outnumber its pitched ones; a tie
        // counts as pitched.
        const bool drums = notes[t].drums > notes[t].pitched;
        // This is tested before the directive, so a track sent past the last output is hinted even
        // when a directive put it there.
        if (o >= kMaxOutputTracks) {
            const size_t i = hint(t, RouteHintKind::pastLastTrack, notes[t].drums + notes[t].pitched);
            if (drums) {
                hints[i].suggestedIndex = kNoiseOutput;
                move(t, o, kNoiseOutput);
            } else {
                toPlace.push_back(i);
            }
        } else if (routing.directive[t]) {
            continue;
        } else if (notes[t].drums > 0 && o != kNoiseOutput) {
            // A pitched track with a few drum hits stays where it is.
            const size_t i = hint(t, RouteHintKind::drumsOffNoise, notes[t].drums);
            // Only a mostly-drums track gets a suggestion. A track on the sample output with any
            // drum hit lands in this branch, never as pitchedOnSamples.
            if (drums) {
                hints[i].suggestedIndex = kNoiseOutput;
                move(t, o, kNoiseOutput);
            }
        } else if ((o == kNoiseOutput || o == kSampleOutput) && notes[t].pitched > notes[t].drums) {
            toPlace.push_back(hint(t, o == kNoiseOutput ? RouteHintKind::pitchedOnNoise : RouteHintKind::pitchedOnSamples,
                                   notes[t].pitched));
        }
    }
    // Queued hints are placed in the order they were made, each on the first output in
    // kPitchedOrder that no source track with notes uses after the moves so far; the drum moves
    // have already freed their old outputs. When none is free, no suggestion is set.
    for (size_t i : toPlace) {
        RouteHint& h = hints[i];
        for (int32_t o : kPitchedOrder) {
            if (users[static_cast<size_t>(o)] > 0) continue;
            h.suggestedIndex = o;
            // A track without notes takes no room: several may share one place.
            move(static_cast<size_t>(h.sourceTrack), h.outputIndex, o);
            break;
        }
    }
    return hints;
}

// Each drum hint and each pitched hint gives a warning of its own, in hint order; all past-last
// hints are gathered into one line at the end.
std::vector<std::string> routeHintLines(const std::vector<RouteHint>& hints) {
    std::vector<std::string> lines;
    std::vector<std::string> past;
    for (const RouteHint& h : hints) {
        const std::string by = " by track order";
        switch (h.kind) {
            case RouteHintKind::drumsOffNoise:
                lines.push_back("[PREP] warning: " + trackLabel(h) + " has " + std::to_string(h.noteCount) +
                                (h.noteCount == 1 ? " note" : " notes") + " on MIDI channel 10 but goes to " +
                                outputName(h.outputIndex) + by +
                                (h.suggestedIndex < 0
                                     ? "; it has pitched notes too: move the drums to a track of their own and send "
                                       "that one to TR4, the noise channel"
                                     : proposal(h, "the noise channel TR4") + " (as \"trx4\" in its name would)"));
                break;
            case RouteHintKind::pitchedOnNoise:
            case RouteHintKind::pitchedOnSamples: {
                const bool noise = h.kind == RouteHintKind::pitchedOnNoise;
                lines.push_back("[PREP] warning: " + trackLabel(h) + " has " + notesText(h.noteCount, "pitched") +
                                " but goes to " + outputName(h.outputIndex) + by +
                                (noise ? ", the noise channel, where they play as noise"
                                       : ", the sample channel, where each plays a sample dmc/N.dmc") +
                                proposal(h, outputName(h.suggestedIndex)));
                break;
            }
            case RouteHintKind::pastLastTrack:
                past.push_back(trackLabel(h) + " (" +
                               (h.suggestedIndex < 0 ? std::string("no free output track")
                                                     : trackMapEntry(h.rawTrack, h.suggestedIndex)) +
                               ")");
                break;
        }
    }
    if (!past.empty()) {
        // The advice about sharing a resting track is added only when some past-last hint found no
        // free output.
        const bool allPlaced = std::all_of(hints.begin(), hints.end(), [](const RouteHint& h) {
            return h.kind != RouteHintKind::pastLastTrack || h.suggestedIndex >= 0;
        });
        std::string names;
        for (size_t i = 0; i < past.size(); ++i) names += (i ? ", " : "") + past[i];
        lines.push_back("[PREP] warning: TR" + std::to_string(kMaxOutputTracks) +
                        " is the last output track, and track order sends " +
                        (past.size() == 1 ? "this track" : "these tracks") + " past it: " + names +
                        "; the [TrMap] entries in brackets send them to output tracks no other track uses" +
                        (allPlaced ? "" : ", and where none is free, an entry can send one onto a track whose part "
                                          "rests while it plays"));
    }
    return lines;
}

std::vector<std::string> proposedTrackMap(const std::vector<RouteHint>& hints) {
    std::vector<std::string> lines;
    for (const RouteHint& h : hints) {
        if (h.suggestedIndex >= 0) lines.push_back(trackMapEntry(h.rawTrack, h.suggestedIndex));
    }
    // The header goes first, and only when there is at least one entry, so hints without
    // suggestions give an empty list.
    if (!lines.empty()) lines.insert(lines.begin(), "[TrMap]");
    return lines;
}

}  // namespace tonequill
