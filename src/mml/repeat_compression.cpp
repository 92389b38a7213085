/*
 * Shrinks a document's song data by writing repeated material once. parse finds the BGM block and
 * its tracks and cuts each track into tokens, with a tick position and an in-place byte cost for
 * each. run then works through sizes from largest to smallest: runs of equal bars become "[...]n"
 * loops, while stretches of a whole note, a beat or half a beat, and groups of envelope switches,
 * become Sub blocks called with "S". Each round applies candidates by largest estimated saving,
 * and marks on the tokens keep later stretches from overlapping earlier replacements. build then
 * rebuilds the text and the size is measured again. A document that does not parse comes back
 * unchanged.
 */
#include "mml/repeat_compression.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "driver/driver_rules.h"
#include "mml/song_size.h"
#include "mml/track_tokens.h"

namespace tonequill {
namespace {

using namespace tonequill::driver;

// One pass of a loop spans at most this many bars.
constexpr std::size_t kLongestLoopPeriod = 16;  // bars in one pass of a loop
// The first round of a size stops once the estimate reaches the target. The second round applies
// every candidate left.
constexpr int kRoundsPerSize = 2;  // the second round takes every saving left

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Places are 32-bit: only documents of at most kLongestFittedDocument bytes
// come here.
struct Token {
    // `begin` and `end` are offsets into the document. Copying [begin, next) keeps the blanks
    // after the token.
    uint32_t begin = 0;  // in the document
    uint32_t end = 0;
    uint32_t next = 0;   // where the next token (or the track) begins
    uint32_t norm = 0;   // where its text starts in the track's blank-free text
    // The MML tick at which the token starts. Only notes, rests and ties advance it.
    int64_t tick = 0;
    TrackTokenKind kind = TrackTokenKind::other;
    bool barrier = false;  // never moved: repeats, calls, "l", "L", unknown characters
};

// The body is tokens [bodyBegin, bodyEnd), and the copies up to `copiesEnd` are replaced. `count`
// counts the body and its copies together.
struct Loop {
    std::size_t bodyBegin = 0;
    std::size_t bodyEnd = 0;
    std::size_t copiesEnd = 0;
    int32_t count = 0;
};

struct Track {
    // `headerBegin` is the start of the track's "TR" line, and the body runs from the next line to
    // the next track line or to the closing "}".
    std::size_t headerBegin = 0;
    std::size_t bodyBegin = 0;
    std::size_t bodyEnd = 0;
    std::vector<Token> tokens;
    // This holds one more entry than there are tokens, so `costs[last] - costs[first]` is the cost
    // of a stretch.
    std::vector<int64_t> costs;  // bytes of tokens [0, i) where they stand now
    std::string normalized;
    std::vector<uint8_t> skipped;  // in the passes a loop replaces
    std::vector<uint8_t> covered;  // in a stretch a call replaces
    // This holds one more entry than there are tokens, because a loop may end after the last one.
    std::vector<uint8_t> edge;     // a loop begins or ends here
    std::vector<uint8_t> inLoop;   // in a loop's body: no second loop here
    std::vector<int32_t> subAt;    // the Sub called from here, -1 none
    // For a call at a token, this is the index one past the stretch it replaces.
    std::vector<uint32_t> callEnd;
    std::vector<int32_t> loopAt;   // the loop whose body starts here, -1 none
    std::vector<Loop> loops;
};

// A stretch of one track: tokens [first, last).
struct Piece {
    std::size_t track = 0;
    std::size_t first = 0;
    std::size_t last = 0;
};

// The candidate is a Sub when `key` is set and a loop when `loopBody` is; `saving` is an estimate
// in bytes.
struct Candidate {
    int64_t saving = 0;
    std::size_t order = 0;
    int32_t key = -1;          // a Sub: its text's number
    Piece loopBody;            // a loop: its body
    std::size_t copiesEnd = 0;
    int32_t count = 0;
};

// Holds views into the document, which must outlive it. Keys number each distinct blank-free text
// in the order it is first seen. Their views point into the tracks' normalized text, which parse
// builds once and which never changes after.
class Compressor {
public:
    Compressor(std::string_view document) : text_(document) {}

    bool parse();
    RepeatCompression run(int64_t target);

private:
    void tokenize(Track& track);
    // Texts that differ only in blanks get the same key.
    std::string_view keyOf(const Piece& piece) const {
        const Track& t = tracks_[piece.track];
        const std::size_t from = t.tokens[piece.first].norm;
        const std::size_t to = piece.last < t.tokens.size() ? t.tokens[piece.last].norm : t.normalized.size();
        return std::string_view(t.normalized).substr(from, to - from);
    }
    bool movable(const Piece& piece) const;
    // This is the cost where the stretch stands, counted with the driver state that comes before
    // it.
    int64_t bytesOf(const Piece& piece) const {
        const std::vector<int64_t>& costs = tracks_[piece.track].costs;
        return costs[piece.last] - costs[piece.first];
    }
    std::vector<Piece> pieces(int64_t unit) const;
    std::vector<Piece> switchGroups() const;
    int32_t keyNumber(std::string_view key);
    int64_t keyBytes(int32_t key);
    std::vector<Candidate> subCandidates(const std::vector<Piece>& found);
    std::vector<Candidate> loopCandidates();
    void applySub(const Candidate& candidate);
    void applyLoop(const Candidate& candidate);
    std::string build() const;
    void emitRange(std::string& out, const Track& track, std::size_t first, std::size_t last) const;

    std::string_view text_;
    std::size_t bgmBegin_ = 0;
    std::size_t blockEnd_ = 0;
    int64_t timebase_ = 24;
    std::vector<Track> tracks_;
    std::unordered_map<std::string_view, int32_t> keys_;
    std::vector<std::string_view> keyTexts_;
    std::vector<int64_t> keyCosts_;
    std::vector<std::vector<Piece>> keyPieces_;
    std::vector<std::string_view> subs_;  // Sub n + 1's text
    std::vector<int32_t> keySubs_;        // the Sub written for a text, -1 none
    int64_t loopCount_ = 0;
};

bool Compressor::parse() {
    // Lines: the song block starts at "BGM(", each track at "TR" and a digit,
    // and the block ends at a line starting with "}".
    std::size_t pos = 0;
    bool inBlock = false;
    while (pos < text_.size()) {
        std::size_t lineEnd = text_.find('\n', pos);
        lineEnd = lineEnd == std::string_view::npos ? text_.size() : lineEnd + 1;
        const std::string_view line = text_.substr(pos, lineEnd - pos);
        if (!inBlock) {
            // Digits are read only while the value is below 100000. A missing or zero value keeps
            // the default timebase of 24.
            if (line.substr(0, 9) == "#timebase") {
                std::size_t at = 9;
                while (at < line.size() && isSpace(line[at])) ++at;
                int64_t value = 0;
                while (at < line.size() && line[at] >= '0' && line[at] <= '9' && value < 100000) {
                    value = value * 10 + (line[at++] - '0');
                }
                if (value > 0) timebase_ = value;
            } else if (line.substr(0, 4) == "BGM(") {
                bgmBegin_ = pos;
                inBlock = true;
            }
        } else if (line.size() >= 3 && line[0] == 'T' && line[1] == 'R' && line[2] >= '0' && line[2] <= '9') {
            if (!tracks_.empty()) tracks_.back().bodyEnd = pos;
            Track track;
            track.headerBegin = pos;
            track.bodyBegin = lineEnd;
            tracks_.push_back(std::move(track));
        } else if (!line.empty() && line[0] == '}') {
            if (!tracks_.empty()) tracks_.back().bodyEnd = pos;
            blockEnd_ = pos;
            break;
        }
        pos = lineEnd;
    }
    // Parsing fails without a BGM block, without a track, or without the closing "}".
    if (!inBlock || tracks_.empty() || blockEnd_ == 0) return false;
    for (Track& track : tracks_) tokenize(track);
    return true;
}

void Compressor::tokenize(Track& track) {
    // The view ends at the track's end, so the tokenizer cannot run into the next track.
    const std::string_view body = text_.substr(0, track.bodyEnd);
    std::size_t pos = track.bodyBegin;
    TrackToken token;
    int64_t tick = 0;
    TrackDriverState state;
    track.costs.assign(1, 0);
    track.tokens.reserve((track.bodyEnd - track.bodyBegin) / 3);
    track.normalized.reserve(track.bodyEnd - track.bodyBegin);
    while (nextTrackToken(body, pos, token)) {
        Token t;
        t.kind = token.kind;
        t.begin = static_cast<uint32_t>(token.begin);
        t.end = static_cast<uint32_t>(token.end);
        t.tick = tick;
        t.norm = static_cast<uint32_t>(track.normalized.size());
        int64_t ticks = 0;
        // The normalized text drops blanks, so that keys compare commands alone.
        for (std::size_t i = token.begin; i < token.end; ++i) {
            if (!isSpace(text_[i])) track.normalized.push_back(text_[i]);
        }
        switch (token.kind) {
            case TrackTokenKind::note:
            case TrackTokenKind::rest:
            case TrackTokenKind::tie:
                ticks = lengthTicks(text_.substr(token.lengthBegin, token.lengthEnd - token.lengthBegin), timebase_,
                                      timebase_);
                break;
            case TrackTokenKind::call:
            case TrackTokenKind::loopOpen:
            case TrackTokenKind::loopClose:
            case TrackTokenKind::songLoop:
            case TrackTokenKind::defaultLength:
            // These tokens are never moved into a Sub or a loop.
            case TrackTokenKind::other: t.barrier = true; break;
            default: break;
        }
        tick += ticks;
        // Costs are counted with a running driver state, so a token's cost depends on what came
        // before it.
        track.costs.push_back(track.costs.back() + trackTokenBytes(token, state, nullptr));
        if (!track.tokens.empty()) track.tokens.back().next = t.begin;
        track.tokens.push_back(t);
    }
    // The last token's `next` reaches the body's end, so the blank lines before the next track are
    // kept.
    if (!track.tokens.empty()) track.tokens.back().next = static_cast<uint32_t>(track.bodyEnd);
    const std::size_t n = track.tokens.size();
    track.skipped.assign(n, 0);
    track.covered.assign(n, 0);
    track.edge.assign(n + 1, 0);
    track.inLoop.assign(n, 0);
    track.subAt.assign(n, -1);
    track.callEnd.assign(n, 0);
    track.loopAt.assign(n, -1);
}

// A stretch can move when it is non-empty and free of barriers, loop copies, calls and interior
// loop edges. It must also not begin with a tie or be followed by one.
bool Compressor::movable(const Piece& piece) const {
    const Track& track = tracks_[piece.track];
    if (piece.first >= piece.last) return false;
    for (std::size_t i = piece.first; i < piece.last; ++i) {
        const Token& t = track.tokens[i];
        if (t.barrier || track.skipped[i] != 0 || track.covered[i] != 0) return false;
        if (i > piece.first && track.edge[i] != 0) return false;
    }
    // No tie runs through either edge: nothing starts with "^", and nothing
    // after it does either.
    if (track.tokens[piece.first].kind == TrackTokenKind::tie) return false;
    return piece.last >= track.tokens.size() || track.tokens[piece.last].kind != TrackTokenKind::tie;
}

// Each track cut where a tie allows it at every multiple of `unit` ticks:
// before the first command at that tick, so a note keeps its switches.
std::vector<Piece> Compressor::pieces(int64_t unit) const {
    std::vector<Piece> found;
    for (std::size_t t = 0; t < tracks_.size(); ++t) {
        const std::vector<Token>& tokens = tracks_[t].tokens;
        std::size_t start = 0;
        for (std::size_t i = 1; i <= tokens.size(); ++i) {
            const bool cut = i == tokens.size() ||
                             (tokens[i].kind != TrackTokenKind::tie && tokens[i].tick % unit == 0 &&
                              tokens[i].tick > tokens[i - 1].tick);
            if (!cut) continue;
            const Piece piece{t, start, i};
            if (movable(piece)) found.push_back(piece);
            start = i;
        }
    }
    return found;
}

// Runs of two or more envelope switches in a row.
std::vector<Piece> Compressor::switchGroups() const {
    std::vector<Piece> found;
    for (std::size_t t = 0; t < tracks_.size(); ++t) {
        const std::vector<Token>& tokens = tracks_[t].tokens;
        std::size_t i = 0;
        while (i < tokens.size()) {
            if (tokens[i].kind != TrackTokenKind::envelopeSwitch) {
                ++i;
                continue;
            }
            std::size_t j = i;
            while (j < tokens.size() && tokens[j].kind == TrackTokenKind::envelopeSwitch) ++j;
            const Piece piece{t, i, j};
            // A lone switch is left alone; only runs of two or more are offered.
            if (j - i >= 2 && movable(piece)) found.push_back(piece);
            i = j;
        }
    }
    return found;
}

// A new key grows every list kept in parallel with the keys. A cost of -1 means it has not been
// counted yet.
int32_t Compressor::keyNumber(std::string_view key) {
    const auto [it, added] = keys_.try_emplace(key, static_cast<int32_t>(keyTexts_.size()));
    if (added) {
        keyTexts_.push_back(key);
        keyCosts_.push_back(-1);
        keyPieces_.emplace_back();
        keySubs_.push_back(-1);
    }
    return it->second;
}

int64_t Compressor::keyBytes(int32_t key) {
    int64_t& cost = keyCosts_[static_cast<std::size_t>(key)];
    if (cost < 0) {
        // Counted as the compiler counts a Sub's body: nothing known at its start.
        TrackDriverState state = TrackDriverState::unknown();
        // Counted once and cached, so a key's body is measured only on first use.
        cost = trackTextBytes(keyTexts_[static_cast<std::size_t>(key)], state, nullptr);
    }
    return cost;
}

// Piece lists are rebuilt on every call, so the applySub that follows must use the candidates of
// this same call.
std::vector<Candidate> Compressor::subCandidates(const std::vector<Piece>& found) {
    for (auto& list : keyPieces_) list.clear();
    std::vector<int32_t> order;
    for (const Piece& piece : found) {
        const int32_t key = keyNumber(keyOf(piece));
        std::vector<Piece>& list = keyPieces_[static_cast<std::size_t>(key)];
        if (list.empty()) order.push_back(key);
        list.push_back(piece);
    }
    std::vector<Candidate> candidates;
    for (int32_t key : order) {
        const std::vector<Piece>& list = keyPieces_[static_cast<std::size_t>(key)];
        const auto uses = static_cast<int64_t>(list.size());
        // What the stretches cost where they stand (a switch already in
        // force there costs nothing), against one body counted from an
        // unknown state and a call for each; a text already written as a
        // Sub costs only its calls.
        int64_t inPlace = 0;
        for (const Piece& piece : list) inPlace += bytesOf(piece);
        const bool written = keySubs_[static_cast<std::size_t>(key)] >= 0;
        const int64_t body = written ? 0 : keyBytes(key) + kSubEndBytes;
        // For example, three stretches of 20 bytes in place, with a body of 18, give 60 - (18 +
        // kSubEndBytes) - 3 * kCallBytes.
        const int64_t saving = inPlace - body - kCallBytes * uses;
        // A single use pays off only when the Sub is already written.
        if ((uses < 2 && !written) || saving <= 0) continue;
        Candidate candidate;
        candidate.saving = saving;
        candidate.order = candidates.size();
        candidate.key = key;
        candidates.push_back(candidate);
    }
    return candidates;
}

// Per track, runs of equal bars (or of equal groups of up to 16 bars),
// taken from the left, each where its saving is largest.
std::vector<Candidate> Compressor::loopCandidates() {
    std::vector<Candidate> candidates;
    // Bars whose first token lies in a loop body are dropped, so no loop is nested in another.
    std::vector<Piece> bars = pieces(4 * timebase_);
    std::erase_if(bars, [&](const Piece& bar) { return tracks_[bar.track].inLoop[bar.first] != 0; });
    std::size_t from = 0;
    // Pieces come in track order, so [from, to) is one track's bars.
    while (from < bars.size()) {
        std::size_t to = from;
        while (to < bars.size() && bars[to].track == bars[from].track) ++to;
        // Bars next to each other in the text: a gap (an unmovable bar) breaks a run.
        std::vector<int32_t> ids;
        std::vector<int64_t> prefix{0};
        for (std::size_t i = from; i < to; ++i) {
            const bool joined = i == from || bars[i - 1].last == bars[i].first;
            if (!joined) {
                // A gap gets id -1, which never equals another id, so no run crosses it.
                ids.push_back(-1);
                prefix.push_back(prefix.back());
            }
            const int32_t key = keyNumber(keyOf(bars[i]));
            ids.push_back(key);
            prefix.push_back(prefix.back() + keyBytes(key));
        }
        // Map run positions back to bars.
        std::vector<std::size_t> barOf;
        for (std::size_t i = from; i < to; ++i) {
            // barOf runs parallel to ids, with SIZE_MAX at gaps. Gap positions never start or sit
            // inside a run, so they are never looked up.
            if (!(i == from || bars[i - 1].last == bars[i].first)) barOf.push_back(SIZE_MAX);
            barOf.push_back(i);
        }
        const std::size_t m = ids.size();
        std::vector<std::vector<uint32_t>> runs(kLongestLoopPeriod + 1);
        for (std::size_t p = 1; p <= kLongestLoopPeriod && p < m; ++p) {
            std::vector<uint32_t>& run = runs[p];
            run.assign(m + 1, 0);
            for (std::size_t i = m - p; i-- > 0;) {
                // runs[p][i] counts the positions from i on whose id equals the one p further
                // along. For ids A B A B A B, runs[2][0] is 4.
                run[i] = ids[i] >= 0 && ids[i] == ids[i + p] ? run[i + 1] + 1 : 0;
            }
        }
        std::size_t i = 0;
        while (i < m) {
            int64_t best = 0;
            std::size_t bestPeriod = 0;
            std::size_t bestCount = 0;
            for (std::size_t p = 1; p <= kLongestLoopPeriod && p < m && i + p <= m; ++p) {
                if (runs[p].empty() || runs[p][i] < p) continue;
                // For example, a run of 4 at period 2 gives a count of 3, so ABABAB becomes [AB]3.
                // The count is capped at kLoopCountMax.
                const std::size_t count = std::min<std::size_t>(1 + runs[p][i] / p, kLoopCountMax);
                // The passes written out no more, against the brackets and
                // the switches the body must now write at its start.
                const Piece body{bars[from].track, bars[barOf[i]].first, bars[barOf[i + p - 1]].last};
                const Piece copies{bars[from].track, body.last, bars[barOf[i + p * count - 1]].last};
                // The body's keys are counted from an unknown state. What this exceeds its
                // in-place cost by is what the body must restate at its start on each pass.
                const int64_t restated = std::max<int64_t>(0, prefix[i + p] - prefix[i] - bytesOf(body));
                const int64_t saving = bytesOf(copies) - kLoopBytes - restated;
                if (saving > best) {
                    best = saving;
                    bestPeriod = p;
                    bestCount = count;
                }
            }
            if (bestPeriod == 0) {
                ++i;
                continue;
            }
            const Piece& firstBar = bars[barOf[i]];
            Candidate candidate;
            candidate.saving = best;
            candidate.order = candidates.size();
            candidate.loopBody = Piece{firstBar.track, firstBar.first, bars[barOf[i + bestPeriod - 1]].last};
            candidate.copiesEnd = bars[barOf[i + bestPeriod * bestCount - 1]].last;
            candidate.count = static_cast<int32_t>(bestCount);
            candidates.push_back(candidate);
            // Loops are chosen greedily from the left, and the search resumes after the last copy
            // taken.
            i += bestPeriod * bestCount;
        }
        from = to;
    }
    return candidates;
}

void Compressor::applySub(const Candidate& candidate) {
    int32_t& number = keySubs_[static_cast<std::size_t>(candidate.key)];
    // A text gets a Sub number, counted from 1, on first use. Later rounds reuse that number.
    if (number < 0) {
        subs_.push_back(keyTexts_[static_cast<std::size_t>(candidate.key)]);
        number = static_cast<int32_t>(subs_.size());
    }
    for (const Piece& piece : keyPieces_[static_cast<std::size_t>(candidate.key)]) {
        Track& track = tracks_[piece.track];
        track.subAt[piece.first] = number;
        track.callEnd[piece.first] = static_cast<uint32_t>(piece.last);
        for (std::size_t i = piece.first; i < piece.last; ++i) track.covered[i] = 1;
    }
}

void Compressor::applyLoop(const Candidate& candidate) {
    Track& track = tracks_[candidate.loopBody.track];
    Loop loop{candidate.loopBody.first, candidate.loopBody.last, candidate.copiesEnd, candidate.count};
    track.loopAt[loop.bodyBegin] = static_cast<int32_t>(track.loops.size());
    track.loops.push_back(loop);
    // Edge marks stop later stretches from crossing the brackets. Tokens in the body can still go
    // into Subs.
    track.edge[loop.bodyBegin] = 1;
    track.edge[loop.bodyEnd] = 1;
    for (std::size_t i = loop.bodyBegin; i < loop.bodyEnd; ++i) track.inLoop[i] = 1;
    // Skipped copies are never written and can never move again.
    for (std::size_t i = loop.bodyEnd; i < loop.copiesEnd; ++i) track.skipped[i] = 1;
    ++loopCount_;
}

// The blanks after a replaced stretch, or one blank to keep commands apart.
std::string_view trailing(std::string_view text, const Token& last) {
    // The blanks after the replaced stretch are kept, or one blank when there are none.
    const std::string_view after = text.substr(last.end, last.next - last.end);
    return after.empty() ? std::string_view(" ") : after;
}

void Compressor::emitRange(std::string& out, const Track& track, std::size_t first, std::size_t last) const {
    std::size_t i = first;
    while (i < last) {
        if (track.subAt[i] >= 0) {
            // A call stands in for the covered tokens through `callEnd`.
            out += 'S';
            out += std::to_string(track.subAt[i]);
            const std::size_t end = track.callEnd[i];
            out += trailing(text_, track.tokens[end - 1]);
            i = end;
            continue;
        }
        const Token& t = track.tokens[i];
        out.append(text_.substr(t.begin, t.next - t.begin));
        ++i;
    }
}

// Writes the text before BGM, then the Sub blocks with their blank-free bodies, then the block's
// lines up to the first track. Each track follows with its header, its tokens, its loops and its
// calls, and then comes everything from the closing "}" on.
std::string Compressor::build() const {
    std::string out;
    out.reserve(text_.size());
    out.append(text_.substr(0, bgmBegin_));
    for (std::size_t n = 0; n < subs_.size(); ++n) {
        out += "Sub(";
        out += std::to_string(n + 1);
        out += "){";
        out.append(subs_[n]);
        out += "}\n";
    }
    if (!subs_.empty()) out += '\n';
    out.append(text_.substr(bgmBegin_, tracks_.front().headerBegin - bgmBegin_));
    for (const Track& track : tracks_) {
        const std::size_t firstAt = track.tokens.empty() ? track.bodyEnd : track.tokens.front().begin;
        out.append(text_.substr(track.headerBegin, firstAt - track.headerBegin));
        std::size_t i = 0;
        while (i < track.tokens.size()) {
            if (track.loopAt[i] < 0) {
                const std::size_t end = track.subAt[i] >= 0 ? track.callEnd[i] : i + 1;
                emitRange(out, track, i, end);
                i = end;
                continue;
            }
            // A loop writes its body in brackets, then its count, then the blanks after its last
            // copy.
            const Loop& loop = track.loops[static_cast<std::size_t>(track.loopAt[i])];
            out += '[';
            emitRange(out, track, loop.bodyBegin, loop.bodyEnd);
            out += ']';
            out += std::to_string(loop.count);
            out += trailing(text_, track.tokens[loop.copiesEnd - 1]);
            i = loop.copiesEnd;
        }
    }
    out.append(text_.substr(blockEnd_));
    return out;
}

RepeatCompression Compressor::run(int64_t target) {
    RepeatCompression result;
    std::string built(text_);
    int64_t measured = measureSongSize(built).total;
    const int64_t wholeNote = 4 * timebase_;
    // Sizes from the largest down: 0 stands for runs of bars, -1 for switch groups.
    const int64_t sizes[] = {0, wholeNote, timebase_, std::max<int64_t>(timebase_ / 2, 1), -1};
    // A size of 0 stands for loops from runs of bars, and -1 for Subs from switch groups.
    for (const int64_t size : sizes) {
        // A target of 0 keeps every round going, because a measured size stays above it.
        for (int round = 0; round < kRoundsPerSize && measured > target; ++round) {
            std::vector<Candidate> candidates;
            if (size == 0) {
                candidates = loopCandidates();
            } else if (size < 0) {
                candidates = subCandidates(switchGroups());
            } else {
                candidates = subCandidates(pieces(size));
            }
            if (candidates.empty()) break;
            std::stable_sort(candidates.begin(), candidates.end(),
                             [](const Candidate& a, const Candidate& b) { return a.saving > b.saving; });
            // The estimate trusts each saving; the last round takes them all.
            int64_t estimate = measured;
            for (const Candidate& candidate : candidates) {
                // Only the first round stops early; the second round applies every candidate left.
                if (estimate <= target && round + 1 < kRoundsPerSize) break;
                if (size == 0) {
                    applyLoop(candidate);
                } else {
                    applySub(candidate);
                }
                estimate -= candidate.saving;
            }
            // Savings are estimates, so the document is rebuilt and measured again after each
            // round.
            built = build();
            measured = measureSongSize(built).total;
        }
    }
    result.document = std::move(built);
    result.subs = static_cast<int64_t>(subs_.size());
    result.loops = loopCount_;
    result.songBytes = measured;
    return result;
}

}  // namespace

RepeatCompression compressRepeats(std::string_view document, int64_t targetBytes) {
    Compressor compressor(document);
    // An unparsable document comes back unchanged, with no Subs or loops and its measured size.
    if (!compressor.parse()) {
        RepeatCompression unchanged;
        unchanged.document = std::string(document);
        unchanged.songBytes = measureSongSize(document).total;
        return unchanged;
    }
    return compressor.run(targetBytes);
}

}  // namespace tonequill
