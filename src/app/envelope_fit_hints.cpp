/*
 * Builds warning lines for envelope definitions that were written otherwise than their rules give,
 * each with the track and bar:beat where the song first plays it. When every fit only changed
 * holds, it returns at once. Otherwise it walks each output track's notes once and maps each note
 * to the definition numbers it uses: its value record's em and en, its voice, and its
 * voice-level-track combination. For each number it keeps the earliest place. It then writes one
 * line per fit that is not holds-only, with the place when one was found and the fit's change
 * text.
 */
#include "app/envelope_fit_hints.h"

#include <map>
#include <utility>

#include "common/channel_layout.h"

namespace tonequill {
namespace {

// Where a definition is first heard: (start tick, output index).
using Place = std::pair<int64_t, int32_t>;

// The words for a definition kind in a hint. The return after the switch covers a value outside
// the four named kinds.
std::string_view kindName(DefinitionKind kind) {
    switch (kind) {
        case DefinitionKind::volume: return "volume envelope";
        case DefinitionKind::fine: return "pitch envelope";
        case DefinitionKind::semitone: return "note envelope";
        case DefinitionKind::voice: return "voice envelope";
    }
    return "envelope";
}

}  // namespace

std::vector<std::string> envelopeFitHints(const DefinitionFits& fits, const PreparedSong& song,
                                          const EnvelopeTable& envelopes, const ComboTable& combos,
                                          const BarBeatClock& clock) {
    std::vector<std::string> lines;
    bool any = false;
    // When every fit is holds-only no line would be written, so the pass over the notes is
    // skipped.
    for (const auto& [number, fit] : fits.byNumber) any = any || !fit.fit.holdsOnly;
    if (!any) return lines;

    // The first note of each definition that plays it, in one pass over the notes.
    std::map<int64_t, Place> first;
    // Records a place only for numbers that will get a line. When a number is met again, the pair
    // comparison keeps the earlier tick, and on equal ticks the lower output index.
    auto seen = [&](int64_t number, Place place) {
        const auto found = fits.byNumber.find(number);
        if (found == fits.byNumber.end() || found->second.fit.holdsOnly) return;
        auto [at, added] = first.emplace(number, place);
        if (!added && place < at->second) at->second = place;
    };
    // Bounded by both the output track count and the size of trackNotes, so a count larger than
    // the list is never used as an index.
    for (int32_t o = 0; o < song.outputTrackCount && static_cast<std::size_t>(o) < song.trackNotes.size(); ++o) {
        if (o == 4) continue;  // samples: no envelopes
        const ChannelLayout layout = channelLayout(o);
        for (int32_t position : song.trackNotes[static_cast<std::size_t>(o)]) {
            const PreparedNote& note = song.notes[static_cast<std::size_t>(position)];
            const Place place{note.startTick, o};
            // A negative record means the note has no value record, so no em or en number is
            // looked up.
            const int32_t record = envelopes.recordOf(position);
            if (record >= 0) {
                seen(kOffsetEm + record, place);
                seen(kOffsetEn + record, place);
            }
            // Output 3 takes its voice from the note number; the other outputs take it from the
            // program, one past the layout's voice base. For example, a voiceBase of 10 and
            // program 2 give voice 13.
            const int64_t voice = o == 3 ? static_cast<int64_t>(note.note) + layout.voiceBase
                                         : static_cast<int64_t>(layout.voiceBase) + 1 + note.program;
            seen(kOffsetVoice + voice, place);
            const int32_t level = volumeLevel(layout.levelCount, note.velocity);
            // The combo key holds a 32-bit voice, so a voice outside the int32 range has no
            // combination to find.
            if (voice >= INT32_MIN && voice <= INT32_MAX) {
                const auto combo = combos.index.find(ComboKey{static_cast<int32_t>(voice), level, o + 1});
                if (combo != combos.index.end()) seen(kOffsetEv + combo->second, place);
            }
        }
    }

    for (const auto& [number, fit] : fits.byNumber) {
        if (fit.fit.holdsOnly) continue;
        std::string line = "[WRITE] warning: ";
        if (const auto at = first.find(number); at != first.end()) {
            // The clock turns the tick into bar and beat. The TR number is the output index plus
            // one, so index 1 prints as TR2.
            const BarBeat place = clock.at(at->second.first);
            line += "TR" + std::to_string(at->second.second + 1) + " bar " + std::to_string(place.bar) + " beat " +
                    std::to_string(place.beat) + ": ";
        }
        line += std::string(kindName(fit.kind)) + " E(" + std::to_string(number) + "): " + fitChangeText(fit.fit);
        lines.push_back(std::move(line));
    }
    return lines;
}

}  // namespace tonequill
