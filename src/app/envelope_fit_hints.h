#pragma once

#include <string>
#include <vector>

#include "common/combination.h"
#include "common/envelope_table.h"
#include "common/prepared_song.h"
#include "mml/envelope_fit.h"
#include "report/bar_beat.h"

namespace tonequill {

// One hint line for every definition written otherwise than the rules give
// it, but for holds only written as chains (the same frames): where the
// song first plays it and what changed, e.g. `[WRITE] warning: TR2 bar 5
// beat 3: pitch envelope E(200004): it would take 310 bytes, past the
// driver's 256; ...`.
std::vector<std::string> envelopeFitHints(const DefinitionFits& fits, const PreparedSong& song,
                                          const EnvelopeTable& envelopes, const ComboTable& combos,
                                          const BarBeatClock& clock);

}  // namespace tonequill
