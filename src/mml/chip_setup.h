#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "common/channel_layout.h"
#include "common/combination.h"
#include "common/prepared_song.h"
#include "mapping/mapping_tables.h"

namespace tonequill {

// What each expansion chip in use needs before it sounds, for the voices the
// mapping file says nothing about: the Sunsoft 5B its tone voice, VRC7 a
// built-in instrument, FDS a carrier wave, N163 a wave and a channel count.

// The voice body ("E@" definition) of a voice without an [E@Map] entry on a
// track of `group`: "0" but for the chips where 0 is silent or noise.
const char* defaultVoiceBody(ChipGroup group);

// The mapping tables with the default voice body of its chip added for every
// used voice that has no [E@Map] entry and whose chip needs one other than
// "0"; null when there is none, so the tables are used as they are.
std::unique_ptr<MappingTables> withChipVoiceDefaults(const MappingTables& tables, const ComboTable& combos);

// The N163 channel count ("NC") of a song: 0 when no N163 track has notes.
int32_t n163ChannelCount(const PreparedSong& song);

// The wave definitions the chips in use need, written after the sample list:
// "FDSC(0){...}" when TR6 has notes, "N163(0){...}" when an N163 track has;
// each line ends with "\n", and an empty line follows them. Empty when
// neither chip has notes.
std::string chipWaveDefinitions(const PreparedSong& song);

// What the header line of output track `index` adds when the track has
// notes: " @FC0" on TR6, " NCk @N0,0 @NS0,l" on the N163 tracks; empty on
// every other track.
std::string trackSetUp(const PreparedSong& song, int32_t index, int32_t n163Channels);

}  // namespace tonequill
