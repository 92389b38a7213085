#include "mml/envelope_fit.h"

#include <algorithm>
#include <string_view>

#include "common/channel_layout.h"
#include "mml/definitions.h"

namespace tonequill {
namespace {

using driver::EnvelopeRun;
using driver::envelopeRunBytes;

// The body bytes between the header and the last loop byte.
constexpr int64_t kBodyBudget = driver::kEnvelopeMostBytes - driver::kEnvelopeHeaderBytes - 1;
// The body before R, when there is a release, keeps short enough for the
// release's own loop to stay within reach.
constexpr int64_t kBodyBudgetBeforeRelease = 56;

using Runs = std::vector<EnvelopeRun>;

// Frame and byte counts stop growing here, far past any that fits.
constexpr int64_t kMostCount = int64_t{1} << 61;
int64_t plus(int64_t a, int64_t b) { return std::min(a + b, kMostCount); }

void addRun(Runs& runs, int32_t value, int64_t frames) {
    if (frames <= 0) return;
    if (!runs.empty() && runs.back().value == value) {
        runs.back().frames = plus(runs.back().frames, frames);
    } else {
        runs.push_back(EnvelopeRun{value, frames});
    }
}

// The most runs of a value list a fit looks at: a body of more cannot fit
// 256 bytes in any form that keeps its frames, and the coarser one keeps no
// more than its first 4049 frames.
constexpr std::size_t kMostRuns = 8192;

// The runs of values[from..to), the first kMostRuns of them.
Runs runsOf(std::span<const int32_t> values, std::size_t from, std::size_t to) {
    Runs runs;
    for (std::size_t i = from; i < to && i < values.size(); ++i) {
        if (runs.size() == kMostRuns && runs.back().value != values[i]) break;
        addRun(runs, values[i], 1);
    }
    return runs;
}

int64_t bytesOf(const Runs& runs) {
    int64_t bytes = 0;
    for (const EnvelopeRun& run : runs) bytes = plus(bytes, envelopeRunBytes(run.frames));
    return bytes;
}

int64_t framesOf(const Runs& runs) {
    int64_t frames = 0;
    for (const EnvelopeRun& run : runs) frames = plus(frames, run.frames);
    return frames;
}

void appendRuns(std::string& text, const Runs& runs) {
    for (const EnvelopeRun& run : runs) {
        text += std::to_string(run.value);
        text += ' ';
        text += driver::holdChainText(run.frames - 1);
    }
}

// The frames a body before or after R plays: `lead` once, then `loop` over
// and over, or the last value for ever when it has no loop.
struct Section {
    Runs lead;
    Runs loop;
    bool looped = false;
};

struct SectionFit {
    std::string text;
    int64_t bytes = 0;
    bool sameSound = true;
    int64_t heldFrames = -1;
    int64_t tolerance = 0;
    int64_t cutAfter = -1;
};

// The runs within `tolerance` of `runs`, fewest first: a stretch takes one
// value (the middle of its lowest and highest) while they lie within twice
// the tolerance of each other.
Runs coarsened(const Runs& runs, int64_t tolerance) {
    Runs out;
    std::size_t i = 0;
    while (i < runs.size()) {
        int64_t low = runs[i].value;
        int64_t high = runs[i].value;
        int64_t frames = 0;
        std::size_t j = i;
        for (; j < runs.size(); ++j) {
            const int64_t nextLow = std::min<int64_t>(low, runs[j].value);
            const int64_t nextHigh = std::max<int64_t>(high, runs[j].value);
            if (nextHigh - nextLow > 2 * tolerance) break;
            low = nextLow;
            high = nextHigh;
            frames = plus(frames, runs[j].frames);
        }
        addRun(out, static_cast<int32_t>(low + (high - low) / 2), frames);
        i = j;
    }
    return out;
}

// The first `frames` frames of `runs`.
Runs cutRuns(const Runs& runs, int64_t frames) {
    Runs out;
    for (const EnvelopeRun& run : runs) {
        if (frames <= 0) break;
        addRun(out, run.value, std::min(run.frames, frames));
        frames -= run.frames;
    }
    return out;
}

// Holds the last run as long as `budget` bytes allow.
void lengthenLast(Runs& runs, int64_t budget) {
    if (runs.empty()) return;
    const int64_t spare = budget - bytesOf(runs);
    if (spare <= 0) return;
    const int64_t bytes = envelopeRunBytes(runs.back().frames) + spare;
    runs.back().frames = 1 + (bytes - 1) * driver::kEnvelopeFramesPerHoldByte;
}

// Moves the loop's start back over the lead's last frames that repeat the
// loop's last ones: the same frames, a shorter lead.
void pullLoopStart(Section& s) {
    for (std::size_t guard = s.lead.size() + s.loop.size(); guard > 0 && !s.lead.empty(); --guard) {
        EnvelopeRun& before = s.lead.back();
        const EnvelopeRun last = s.loop.back();
        if (before.value != last.value) return;
        if (s.loop.size() == 1) {  // one value for ever: the lead's run of it joins the loop
            s.loop.back().frames = 1;
            s.lead.pop_back();
            continue;
        }
        if (before.frames < last.frames) return;
        s.loop.pop_back();
        s.loop.insert(s.loop.begin(), last);
        before.frames -= last.frames;
        if (before.frames == 0) s.lead.pop_back();
    }
}

// The closest body for one section whose first byte lies at `firstOffset`:
// the same frames for ever where they fit, else the frames as meant for as
// long as the bytes allow, else coarser values. With `lengthen`, the last
// value is held for the bytes left over before the envelope starts again.
// `written`, when given, is the whole of what the rules wrote out (a value
// list before its repeating tail was folded into a loop): it is what plays
// as meant when the loop cannot be kept.
std::optional<SectionFit> fitSection(Section s, int64_t firstOffset, int64_t budget, bool lengthen,
                                     const Runs* written = nullptr) {
    if (s.lead.empty() && s.loop.empty()) return std::nullopt;
    if (s.looped && s.loop.empty()) return std::nullopt;
    const int64_t farthestLoop = driver::kEnvelopeFarthestLoop;

    // The same frames for ever.
    if (!s.looped) {
        // The last value repeats: say so with L, and its holds go.
        s.loop.push_back(EnvelopeRun{s.lead.back().value, 1});
        s.lead.pop_back();
        s.looped = true;
    } else if (std::all_of(s.loop.begin(), s.loop.end(),
                           [&](const EnvelopeRun& r) { return r.value == s.loop.front().value; })) {
        s.loop = Runs{EnvelopeRun{s.loop.front().value, 1}};
    }
    pullLoopStart(s);
    const int64_t leadBytes = bytesOf(s.lead);
    const int64_t loopBytes = bytesOf(s.loop);
    if (firstOffset + leadBytes <= farthestLoop && leadBytes + loopBytes <= budget) {
        SectionFit fit;
        appendRuns(fit.text, s.lead);
        fit.text += "L ";
        appendRuns(fit.text, s.loop);
        fit.bytes = leadBytes + loopBytes;
        return fit;
    }
    if (firstOffset > farthestLoop) return std::nullopt;

    // One pass as meant, from an L at the start.
    Runs pass = s.lead;
    for (const EnvelopeRun& run : s.loop) addRun(pass, run.value, run.frames);
    if (written) pass = *written;
    SectionFit fit;
    fit.sameSound = false;
    if (bytesOf(pass) > budget) {
        // Coarser values: the smallest step that fits, after cutting what no
        // byte count can reach.
        const int64_t most = 1 + (budget - 1) * driver::kEnvelopeFramesPerHoldByte;
        if (framesOf(pass) > most) {
            pass = cutRuns(pass, most);
            fit.cutAfter = most;
        }
        if (bytesOf(pass) > budget) {
            int64_t low = pass.front().value;
            int64_t high = low;
            for (const EnvelopeRun& run : pass) {
                low = std::min<int64_t>(low, run.value);
                high = std::max<int64_t>(high, run.value);
            }
            int64_t below = 0;                     // too fine
            int64_t above = (high - low + 1) / 2;  // one value: fits
            while (above - below > 1) {
                const int64_t middle = below + (above - below) / 2;
                if (bytesOf(coarsened(pass, middle)) <= budget) {
                    above = middle;
                } else {
                    below = middle;
                }
            }
            pass = coarsened(pass, above);
            fit.tolerance = above;
        }
    }
    fit.heldFrames = framesOf(pass);
    if (lengthen) {
        lengthenLast(pass, budget);
        if (s.loop.size() == 1) fit.heldFrames = framesOf(pass);
    }
    fit.text = "L ";
    appendRuns(fit.text, pass);
    fit.bytes = bytesOf(pass);
    return fit;
}

BodyFit bodyFit(const SectionFit& fit, const driver::EnvelopeBytes& was) {
    BodyFit out;
    out.text = fit.text;
    out.was = was;
    out.bytes = fit.bytes + driver::kEnvelopeHeaderBytes + 1;
    out.sameSound = fit.sameSound;
    out.heldFrames = fit.sameSound ? -1 : fit.heldFrames;
    out.tolerance = fit.tolerance;
    out.cutAfter = fit.cutAfter;
    return out;
}

// A hold token: "Dn", or "D" with its number in the next token.
bool holdNumber(std::string_view token, int64_t& n) {
    if (token.size() < 2 || (token.front() != 'D' && token.front() != 'd')) return false;
    token.remove_prefix(1);
    const driver::EnvelopeBytes probe = driver::measureEnvelope({"0", std::string("D").append(token)});
    if (!probe.readable) return false;
    n = probe.longestHold;
    return true;
}

// The tokens as written, a hold past the limit as a chain of holds.
template <typename EachToken>
std::string chainedHolds(EachToken eachToken) {
    std::string out;
    bool holdNext = false;
    eachToken([&](const std::string& token) {
        int64_t n = 0;
        if (holdNext) {
            holdNext = false;
            const driver::EnvelopeBytes probe = driver::measureEnvelope({"0", "D", token});
            if (probe.readable && probe.longestHold > driver::kEnvelopeMostHold) {
                out.pop_back();  // the "D " before it
                out.pop_back();
                out += driver::holdChainText(probe.longestHold + 1);
                return;
            }
        } else if (token == "D" || token == "d") {
            holdNext = true;
        } else if (holdNumber(token, n) && n > driver::kEnvelopeMostHold) {
            out += driver::holdChainText(n + 1);
            return;
        }
        out += token;
        out += ' ';
    });
    return out;
}

template <typename EachToken>
std::optional<BodyFit> fitTokens(EachToken eachToken) {
    driver::EnvelopeShape shape;
    driver::EnvelopeMeter meter(&shape);
    eachToken([&](const std::string& token) { meter.token(token); });
    const driver::EnvelopeBytes was = meter.finish();
    if (!was.readable || was.fits() || !was.valuesInRange) return std::nullopt;
    if (was.sizeFits() && was.loopsInReach()) {
        BodyFit fit;
        fit.text = chainedHolds(eachToken);
        fit.was = was;
        fit.bytes = was.bytes;
        fit.holdsOnly = true;
        return fit;
    }
    if (!shape.plain) return std::nullopt;
    Section main{shape.lead, shape.loop, shape.looped};
    if (!shape.hasRelease) {
        const auto fit = fitSection(main, driver::kEnvelopeHeaderBytes, kBodyBudget, true);
        if (!fit) return std::nullopt;
        return bodyFit(*fit, was);
    }
    auto before = fitSection(main, driver::kEnvelopeHeaderBytes, kBodyBudgetBeforeRelease, false);
    if (!before) return std::nullopt;
    const int64_t releaseStart = driver::kEnvelopeHeaderBytes + before->bytes + 1;
    const auto after = fitSection(Section{shape.releaseLead, shape.releaseLoop, shape.releaseLooped}, releaseStart,
                                  kBodyBudget - before->bytes - 1, false);
    if (!after) return std::nullopt;
    SectionFit both = *before;
    both.text += "R " + after->text;
    both.bytes = before->bytes + 1 + after->bytes;
    both.sameSound = before->sameSound && after->sameSound;
    both.tolerance = std::max(before->tolerance, after->tolerance);
    if (!before->sameSound) {
        both.heldFrames = before->heldFrames;
    } else {
        both.heldFrames = after->heldFrames;
    }
    both.cutAfter = std::max(before->cutAfter, after->cutAfter);
    return bodyFit(both, was);
}

std::vector<std::string> blankSeparated(std::string_view text) {
    std::vector<std::string> tokens;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t blank = std::min(text.find(' ', start), text.size());
        if (blank > start) tokens.emplace_back(text.substr(start, blank - start));
        start = blank + 1;
    }
    return tokens;
}

void note(DefinitionFits& fits, DefinitionKind kind, int64_t number, int32_t index, std::optional<BodyFit> fit) {
    if (fit) fits.byNumber.emplace(number, DefinitionFit{kind, number, index, std::move(*fit)});
}

std::optional<BodyFit> fitRecordPart(const BulkList<int32_t>& values, bool verbatim, const auto& tokens) {
    if (verbatim) return fitTokenBody(tokens);
    const std::span<const int32_t> list(values.data(), values.size());
    return fitValueBody(list, chooseLoop(list));
}

}  // namespace

std::optional<BodyFit> fitValueBody(std::span<const int32_t> values, const LoopChoice& loop) {
    if (values.empty()) return std::nullopt;
    // Measured in one pass, as the writer spells it: a run of c frames is "x Dc-2".
    driver::EnvelopeMeter meter;
    int64_t longestRun = 0;
    auto measure = [&](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to;) {
            std::size_t j = i + 1;
            while (j < to && values[j] == values[i]) ++j;
            meter.value(values[i], static_cast<int64_t>(j - i));
            longestRun = std::max(longestRun, static_cast<int64_t>(j - i));
            i = j;
        }
    };
    if (loop.looped) {
        measure(0, loop.start);
        meter.loopMark();
        measure(loop.start, loop.start + loop.period);
    } else {
        measure(0, values.size());
    }
    driver::EnvelopeBytes was = meter.finish();
    was.longestHold = std::max<int64_t>(0, longestRun - 2);
    if (was.fits() || !was.valuesInRange) return std::nullopt;

    Section s;
    if (loop.looped) {
        s.lead = runsOf(values, 0, loop.start);
        s.loop = runsOf(values, loop.start, loop.start + loop.period);
        s.looped = true;
    } else {
        s.lead = runsOf(values, 0, values.size());
    }
    if (was.sizeFits() && was.loopsInReach()) {
        BodyFit fit;
        appendRuns(fit.text, s.lead);
        if (s.looped) {
            fit.text += "L ";
            appendRuns(fit.text, s.loop);
        }
        fit.was = was;
        fit.bytes = was.bytes;
        fit.holdsOnly = true;
        return fit;
    }
    const Runs written = runsOf(values, 0, values.size());
    const auto fit = fitSection(s, driver::kEnvelopeHeaderBytes, kBodyBudget, true, &written);
    if (!fit) return std::nullopt;
    return bodyFit(*fit, was);
}

std::optional<BodyFit> fitTokenBody(const std::vector<std::string>& tokens) {
    return fitTokens([&](const auto& visit) {
        for (const std::string& token : tokens) visit(token);
    });
}

std::optional<BodyFit> fitTokenBody(const TokenRuns& tokens) {
    // A body of runs too long for a chain of holds to matter is measured run
    // by run; only one that fits is ever spelled token by token.
    driver::EnvelopeShape shape;
    driver::EnvelopeMeter meter(&shape);
    for (const TokenRun& run : tokens.runs) meter.token(tokens.token(run), run.count);
    const driver::EnvelopeBytes was = meter.finish();
    if (!was.readable || was.fits()) return std::nullopt;
    return fitTokens([&](const auto& visit) {
        if (was.sizeFits()) {
            for (const TokenRun& run : tokens.runs) {
                for (int32_t i = 0; i < run.count; ++i) visit(tokens.token(run));
            }
            return;
        }
        // Too long to be kept as it is: its frames, run by run.
        for (const TokenRun& run : tokens.runs) {
            const std::string& token = tokens.token(run);
            visit(token);
            if (run.count > 1) {
                int64_t n = 0;
                const bool hold = holdNumber(token, n);
                if (hold || token == "L" || token == "l" || token == "R" || token == "r" || token == "D" ||
                    token == "d" || token.front() == '(') {
                    for (int32_t i = 1; i < run.count; ++i) visit(token);
                } else {
                    visit(std::string("D").append(std::to_string(run.count - 2)));
                }
            }
        }
    });
}

DefinitionFits fitDefinitions(const MappingTables& tables, const EnvelopeTable& envelopes, const ComboTable& combos) {
    DefinitionFits fits;
    for (std::size_t k = 0; k < combos.list.size(); ++k) {
        const Combination& combo = combos.list[k];
        const int32_t index = static_cast<int32_t>(k);
        const int32_t levels = combo.trackNumber >= 1 && combo.trackNumber <= 28
                                   ? channelLayout(combo.trackNumber - 1).levelCount
                                   : 0;
        const std::string body = volumeBody(combo.voice, combo.level, levels - 1, tables);
        note(fits, DefinitionKind::volume, kOffsetEv + index, index, fitTokenBody(blankSeparated(body)));
    }
    for (std::size_t k = 0; k < envelopes.records.size(); ++k) {
        const EnvelopeRecord& record = envelopes.records[k];
        const int32_t index = static_cast<int32_t>(k);
        if (record.hasEm) {
            note(fits, DefinitionKind::fine, kOffsetEm + index, index,
                 fitRecordPart(record.emValues, record.emVerbatim, record.emTokens));
        }
        if (record.hasEn) {
            note(fits, DefinitionKind::semitone, kOffsetEn + index, index,
                 fitRecordPart(record.enValues, record.enVerbatim, record.enTokens));
        }
    }
    for (int32_t voice : combos.usedVoices) {
        note(fits, DefinitionKind::voice, kOffsetVoice + voice, voice,
             fitTokenBody(blankSeparated(voiceBody(voice, tables))));
    }
    return fits;
}

std::string fitChangeText(const BodyFit& fit) {
    std::string why;
    if (!fit.was.sizeFits()) {
        why = "it would take " + std::to_string(fit.was.bytes) + " bytes, past the driver's " +
              std::to_string(driver::kEnvelopeMostBytes);
    } else if (!fit.was.loopsInReach()) {
        why = "its loop would land past the driver's 64-byte reach";
    } else {
        why = "it holds a value past " + std::to_string(driver::kEnvelopeMostHold) + " frames";
    }
    std::string what;
    if (fit.holdsOnly) {
        what = "the hold is written as a chain of holds (the same frames)";
    } else if (fit.sameSound) {
        what = "it is written with its loop within reach and plays the same";
    } else if (fit.tolerance > 0) {
        what = "its values are rounded to fewer steps, each within " + std::to_string(fit.tolerance) +
               " of the written one";
        if (fit.cutAfter >= 0) what += ", and it keeps its first " + std::to_string(fit.cutAfter) + " frames";
        what += "; it starts over after " + std::to_string(fit.heldFrames) + " frames";
    } else {
        what = "it plays as written for " + std::to_string(fit.heldFrames) + " frames, then starts over";
    }
    return why + "; " + what;
}

}  // namespace tonequill
