/*
 * Supplies what expansion-chip tracks need that the mapping file may leave out: a default voice
 * body for Sunsoft 5B and VRC7 voices without an [E@Map] entry, the FDS carrier and N163 wave
 * definitions, and each track's header additions. Every part goes through hasNotes, so a chip
 * whose output tracks stay empty adds nothing. n163ChannelCount feeds chipWaveDefinitions
 * directly, while trackSetUp takes the count as a parameter; its "@NS" length matches the written
 * wave only when that parameter is n163ChannelCount of the same song.
 */
#include "mml/chip_setup.h"

#include <memory>

#include "driver/driver_rules.h"

namespace tonequill {
namespace {

// True only for an index below both outputTrackCount and the size of trackNotes whose note list is
// not empty; a negative or out-of-range index counts as a track without notes rather than as an
// error.
bool hasNotes(const PreparedSong& song, int32_t index) {
    return index >= 0 && index < song.outputTrackCount && static_cast<std::size_t>(index) < song.trackNotes.size() &&
           !song.trackNotes[static_cast<std::size_t>(index)].empty();
}

constexpr int32_t kFdsIndex = 5;  // TR6

}  // namespace

const char* defaultVoiceBody(ChipGroup group) {
    if (group == ChipGroup::sunsoft5b) return driver::kSunsoft5bToneVoice;
    if (group == ChipGroup::vrc7) return driver::kVrc7BuiltInVoice;
    return "0";
}

std::unique_ptr<MappingTables> withChipVoiceDefaults(const MappingTables& tables, const ComboTable& combos) {
    // The copy is made on the first voice that needs a default, so the common case copies nothing
    // and returns null; a voice used by several combinations passes the check each time, since it
    // reads the original tables, and emplace then keeps the first default added.
    std::unique_ptr<MappingTables> filled;
    for (const Combination& combo : combos.list) {
        // trackNumber counts from 1 while channelLayout takes an index from 0.
        const ChipGroup group = channelLayout(combo.trackNumber - 1).group;
        const std::string body = defaultVoiceBody(group);
        if (body == "0" || tables.eAtMap.count(combo.voice) != 0) continue;
        if (!filled) filled = std::make_unique<MappingTables>(tables);
        filled->eAtMap.emplace(combo.voice, TokenList{body});
    }
    return filled;
}

int32_t n163ChannelCount(const PreparedSong& song) {
    int32_t highest = 0;
    for (int32_t k = 1; k <= driver::kN163Channels; ++k) {
        // k is an N163 channel counted from 1, so channel 1 sits at index kN163FirstTrack - 1; the
        // highest channel with notes is kept, not how many have notes, so notes on channel 3 alone
        // still give 3 before driver::n163ChannelCount maps it.
        if (hasNotes(song, driver::kN163FirstTrack - 2 + k)) highest = k;
    }
    return highest == 0 ? 0 : driver::n163ChannelCount(highest);
}

std::string chipWaveDefinitions(const PreparedSong& song) {
    std::string text;
    if (hasNotes(song, kFdsIndex)) {
        text += "FDSC(" + std::to_string(driver::kFdsCarrierNumber) + "){";
        for (int32_t i = 0; i < driver::kFdsCarrierLength; ++i) {
            text += std::to_string(driver::kFdsDefaultCarrier[i]);
            text += i + 1 < driver::kFdsCarrierLength ? " " : "";
        }
        text += "}\t// FDS carrier: a sine\n";
    }
    const int32_t channels = n163ChannelCount(song);
    if (channels > 0) {
        const int32_t length = driver::n163WaveLength(channels);
        // Only every step-th sample of kN163DefaultWave is written, samples 0, step, 2 * step and
        // so on, thinning the table down to `length` samples.
        const int32_t step = driver::kN163PitchSamples / length;
        text += "N163(" + std::to_string(driver::kN163WaveNumber) + "){";
        for (int32_t i = 0; i < length; ++i) {
            text += std::to_string(driver::kN163DefaultWave[i * step]);
            text += i + 1 < length ? " " : "";
        }
        text += "}\t// n16x wave: a sine of " + std::to_string(length) + " samples for " +
                std::to_string(channels) + (channels == 1 ? " channel\n" : " channels\n");
    }
    // The blank line follows only when some wave was written, so a song with neither chip gets an
    // empty string.
    if (!text.empty()) text += '\n';
    return text;
}

std::string trackSetUp(const PreparedSong& song, int32_t index, int32_t n163Channels) {
    if (!hasNotes(song, index)) return {};
    const ChipGroup group = channelLayout(index).group;
    if (group == ChipGroup::fds) return " @FC" + std::to_string(driver::kFdsCarrierNumber);
    // With a channel count of 0 an N163 track adds nothing, so its header never names a wave that
    // chipWaveDefinitions did not write.
    if (group == ChipGroup::n16x && n163Channels > 0) {
        const std::string wave = std::to_string(driver::kN163WaveNumber);
        return " NC" + std::to_string(n163Channels) + " @N0," + wave + " @NS0," +
               std::to_string(driver::n163WaveLength(n163Channels));
    }
    return {};
}

}  // namespace tonequill
