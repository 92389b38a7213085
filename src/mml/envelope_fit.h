#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/combination.h"
#include "common/envelope_table.h"
#include "common/token_runs.h"
#include "driver/driver_rules.h"
#include "mapping/mapping_tables.h"
#include "mml/loop_search.h"

namespace tonequill {

// A body rewritten to keep within the driver's limits (driver_rules.h), and
// how what it plays differs from the body the rules give.
struct BodyFit {
    std::string text;           // the body to write, each token followed by a blank
    driver::EnvelopeBytes was;  // the compiler's count of the rules' body
    int64_t bytes = 0;          // the count of the new one
    bool holdsOnly = false;     // only long holds became chains: the same bytes, the same sound
    bool sameSound = true;      // plays the same frames, for ever
    int64_t heldFrames = -1;    // else, when >= 0: the frames played as meant before it starts over
    int64_t tolerance = 0;      // values moved by at most this much
    int64_t cutAfter = -1;      // frames past this many were dropped, -1 for none
};

// A value list's body as the writer spells it (runs, with `loop` when chosen)
// when the compiler takes it as it is; otherwise the closest body it takes.
std::optional<BodyFit> fitValueBody(std::span<const int32_t> values, const LoopChoice& loop);

// The same for a body of tokens as written (a mapping entry, an arpeggio),
// and for tokens held as runs. A body with a token that is no envelope item
// is left as it is.
std::optional<BodyFit> fitTokenBody(const std::vector<std::string>& tokens);
std::optional<BodyFit> fitTokenBody(const TokenRuns& tokens);

// Where the numbers of each kind of definition start in the driver's one
// envelope space ("#OffsetEv 100000" and so on): Ev3 is E(100003).
constexpr int64_t kOffsetEv = 100000;
constexpr int64_t kOffsetEm = 200000;
constexpr int64_t kOffsetEn = 300000;
constexpr int64_t kOffsetVoice = 400000;

// The kinds of definition, by their "#Offset" section.
enum class DefinitionKind { volume, fine, semitone, voice };

// One definition that is written otherwise than the rules spell it.
struct DefinitionFit {
    DefinitionKind kind = DefinitionKind::volume;
    int64_t number = 0;  // k of E(k), the offset included
    int32_t index = 0;   // its combination, record or voice
    BodyFit fit;
};

// Every definition of a document that needs a new body, by its E(k) number.
struct DefinitionFits {
    std::map<int64_t, DefinitionFit> byNumber;
    [[nodiscard]] const BodyFit* find(int64_t number) const {
        const auto found = byNumber.find(number);
        return found == byNumber.end() ? nullptr : &found->second.fit;
    }
};

// Measures every definition the document writes and fits those the driver's
// compiler would refuse, or whose loop would land elsewhere.
DefinitionFits fitDefinitions(const MappingTables& tables, const EnvelopeTable& envelopes, const ComboTable& combos);

// What changed, for a hint: "it would take 310 bytes, past the driver's 256;
// its values now keep within 2 of the written ones".
std::string fitChangeText(const BodyFit& fit);

}  // namespace tonequill
