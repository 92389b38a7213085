/*
 * Writes the plain-text conversion report from a ReportView. TextReport binds an output stream to
 * the view, and write() emits the sections in a fixed order: header, hints, problems, proposed
 * routing, summary, source and output tracks, voices, envelopes, tempo and song-data size. Most
 * sections read the SongReport's decisions and note stories and place them with the BarBeatClock.
 * PROBLEMS and OUTPUT TRACKS list every decision only when listChords is set, and otherwise print
 * grouped tallies. Free helpers pad columns, join strings, count nouns and shorten very long token
 * lists; arpeggio lists are built once per envelope record and cached.
 */
#include "report/text_report.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <numeric>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "common/channel_layout.h"
#include "driver/driver_rules.h"
#include "mml/chip_setup.h"
#include "prep/routing.h"
#include "report/routing_proposal.h"

namespace tonequill {
namespace {

// A text followed by spaces up to `width` columns, written straight to a
// stream: `out << padRight(name, 16)`. It reads `text` in place, so it is
// written in the expression that makes it.
struct PaddedRight {
    std::string_view text;
    size_t width = 0;
};

std::ostream& operator<<(std::ostream& out, const PaddedRight& padded) {
    out << padded.text;
    // Only pads: text at or past the width is written whole, pushing the rest of its row right.
    // The width counts bytes of text, not displayed characters.
    for (size_t column = padded.text.size(); column < padded.width; ++column) out.put(' ');
    return out;
}

PaddedRight padRight(std::string_view text, size_t width) { return PaddedRight{text, width}; }

std::string joined(const std::vector<std::string>& parts, const std::string& separator) {
    std::string out;
    // The separator goes before every part but the first; an empty list gives an empty string.
    for (size_t i = 0; i < parts.size(); ++i) out += (i ? separator : "") + parts[i];
    return out;
}

// Lists longer than this are shown by their start, their length and their
// loop: an arpeggio can hold tens of millions of tokens.
constexpr int64_t kShownTokens = 32;

// A token list in quotes, whole when short. A long one shows its first
// kShownTokens tokens, then how many there are and where the loop mark "L"
// stands: "\"L 0 4 0 4 ...\" (8388607 tokens, the loop mark \"L\" at token 1)".
// `at(i)` gives token i; `loopAt` is the 0-based place of the first "L", or -1.
template <typename TokenAt>
std::string shownList(int64_t size, const TokenAt& at, int64_t loopAt) {
    std::string text;
    // At most kShownTokens tokens are spelled out. A 40-token list with "L" at index 0 shows its
    // first 32, then " ...\" (40 tokens, the loop mark \"L\" at token 1)", the place counted from
    // 1.
    const int64_t shown = std::min(size, kShownTokens);
    for (int64_t i = 0; i < shown; ++i) {
        if (i) text += ' ';
        text += at(i);
    }
    // printableText is applied to the joined text, not to each token.
    if (size <= kShownTokens) return "\"" + printableText(text) + "\"";
    return "\"" + printableText(text) + " ...\" (" + std::to_string(size) + " tokens, " +
           (loopAt < 0 ? std::string("no loop mark \"L\")") : "the loop mark \"L\" at token " + std::to_string(loopAt + 1) + ")");
}

std::string shownList(const std::vector<std::string>& tokens) {
    // Only the first "L" counts; a long list without one says so.
    const auto loop = std::find(tokens.begin(), tokens.end(), "L");
    return shownList(
        static_cast<int64_t>(tokens.size()), [&](int64_t i) -> const std::string& { return tokens[static_cast<size_t>(i)]; },
        loop == tokens.end() ? -1 : loop - tokens.begin());
}

std::string shownList(const TokenRuns& tokens) {
    // position counts the tokens spelled out by earlier runs, so loopAt is where the first run of
    // "L" begins; for runs L×1, 0×3 it is 0.
    int64_t loopAt = -1;
    int64_t position = 0;
    for (const TokenRun& run : tokens.runs) {
        if (tokens.token(run) == "L") {
            loopAt = position;
            break;
        }
        position += run.count;
    }
    // The first tokens, spelled out from the runs.
    std::vector<const std::string*> first;
    for (const TokenRun& run : tokens.runs) {
        // Repeats each run's token count times and stops at the cap, even inside a run, so a run
        // of millions takes only 32 steps.
        for (int32_t i = 0; i < run.count && static_cast<int64_t>(first.size()) < kShownTokens; ++i) {
            first.push_back(&tokens.token(run));
        }
        if (static_cast<int64_t>(first.size()) == kShownTokens) break;
    }
    // The callback is only asked for i below min(size, kShownTokens); the pointers cover that
    // range when size is the total of the runs' counts.
    return shownList(tokens.size, [&](int64_t i) -> const std::string& { return *first[static_cast<size_t>(i)]; }, loopAt);
}

std::string plural(int64_t count, const std::string& one, const std::string& many) {
    // plural(1, "tick", "ticks") gives "1 tick"; 0 and 2 take the plural form.
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

class TextReport {
public:
    // Holds references only: the stream and the view must outlive the object, which
    // writeTextReport keeps within one call.
    TextReport(std::ostream& out, const ReportView& view) : out_(out), v_(view) {}

    // Calls run in section order. Each section ends with its own blank line, except TEMPO, which
    // is followed by SONG DATA's leading newline when there is song data.
    void write() {
        header();
        hints();
        problems();
        routing();
        summary();
        sourceTracks();
        outputTracks();
        voices();
        envelopes();
        tempo();
        songData();
    }

private:
    // i must index the report's notes, as the indices in Decision::notes and keptNote do.
    const NoteStory& story(int32_t i) const { return v_.report.notes[static_cast<size_t>(i)]; }

    // "E4 (track 3 \"pad\")"; drum and sample notes also give their number.
    std::string noteLabel(int32_t i, bool withTrack = true) const {
        const NoteStory& s = story(i);
        std::string label = noteName(s.note);
        // Output indices 3 and 4 are TR4 and TR5; there the MIDI number is added after the name,
        // so note 36 reads "C2 (36)".
        if (s.outputIndex == 3 || s.outputIndex == 4) label += " (" + std::to_string(s.note) + ")";
        if (withTrack) label += " from " + sourceTrackLabel(v_, s.sourceTrack);
        return label;
    }

    std::string notesOf(const std::vector<int32_t>& ids) const {
        std::vector<std::string> names;
        for (int32_t i : ids) names.push_back(noteLabel(i, false));
        return joined(names, " ");
    }

    // How long `ticks` is, as the musician counts it at `at`.
    std::string duration(int64_t ticks, int64_t at) const {
        // The beat length comes from the meter span in force at `at` (negative ticks count as 0),
        // the last span starting at or before it, so the spans must be non-empty and start at tick
        // 0 or before. The fraction is reduced by the gcd: with a 480-tick beat, 960 gives "960
        // ticks (2 beats)" and 240 gives "(1/2 beat)"; a denominator above 16 adds nothing.
        std::string text = plural(ticks, "tick", "ticks");
        const auto& meters = v_.clock.meters();
        auto it = std::upper_bound(meters.begin(), meters.end(), std::max<int64_t>(at, 0),
                                   [](int64_t t, const MeterSpan& m) { return t < m.tick; });
        const int64_t beat = std::prev(it)->beatTicks;
        if (beat > 0 && ticks > 0) {
            const int64_t g = std::gcd(ticks, beat);
            const int64_t num = ticks / g;
            const int64_t den = beat / g;
            if (den == 1) text += " (" + plural(num, "beat", "beats") + ")";
            else if (den <= 16) text += " (" + std::to_string(num) + "/" + std::to_string(den) + " beat)";
        }
        return text;
    }

    void header() {
        const PreparedSong& song = v_.song;
        out_ << "Tonequill report: " << printableText(v_.inputPath) << "\n";
        // For a file that is there but unreadable, the message goes beside its path if it was
        // opened anyway, or in place of the path, with the defaults noted; otherwise a missing
        // file only adds a not-found note.
        if (!v_.mappingUnreadable.empty()) {
            const std::string unreadable = printableText(v_.mappingUnreadable);
            out_ << "Mapping file: "
                 << (v_.mappingOpened ? printableText(v_.mappingPath) + " (" + unreadable + ")"
                                      : "none (" + unreadable + "; voices and envelopes use their defaults)")
                 << "\n";
        } else {
            out_ << "Mapping file: " << printableText(v_.mappingPath)
                 << (v_.mappingOpened ? "" : " (not found: voices and envelopes use their defaults)") << "\n";
        }
        if (!song.title.empty()) out_ << "Title: " << printableText(song.title) << "\n";
        out_ << "Timing: " << song.tpqn << " ticks per quarter note; starting tempo " << song.initialBpm
             << " BPM; MML timebase " << song.timebase << " (a whole note is " << song.wholeNoteTicks
             << " MML ticks)\n";
        out_ << "Meter: ";
        // Without a time signature the clock falls back to 4/4; otherwise each meter span is
        // listed with the bar it starts in.
        if (!v_.clock.fromFile()) {
            out_ << "4/4 (the file has no time signature)\n";
        } else {
            std::vector<std::string> parts;
            for (const MeterSpan& m : v_.clock.meters()) {
                parts.push_back(std::to_string(m.numerator) + "/" + std::to_string(m.denominator) + " from bar " +
                                std::to_string(m.firstBar));
            }
            out_ << joined(parts, ", ") << "\n";
        }
        out_ << "Positions are bar:beat or bar:beat:tick (bars and beats from 1, ticks into the beat);\n"
                "\"(MML bar N)\" marks a place whose bar in the output's whole-note grid differs.\n"
                "Tracks are counted from 1 in file order; C4 is MIDI note 60.\n\n";
    }

    // What the converter logged as hints, as it logged them.
    void hints() {
        // The section is printed only when there are hints, each line indented two spaces.
        if (v_.hints.empty()) return;
        out_ << "HINTS\n";
        for (const std::string& line : v_.hints) out_ << "  " << line << "\n";
        out_ << "\n";
    }

    // The kinds of loss, in the order the report lists them; chords are no loss.
    enum class Problem {
        neverReleased,
        zeroLength,
        lostWhole,
        droppedInGroup,
        cutToNothing,
        belowGrid,
        lostTime,
        cutByNext,
        strayNoteOff,
        none,
    };

    // True when the decision's span covers the whole of its first note, from its start tick to its
    // end tick; a sliceLost decision then counts as dropping the note rather than silencing a
    // stretch of it.
    bool losesWholeNote(const Decision& d) const {
        const NoteStory& s = story(d.notes.front());
        return d.tick <= s.startTick && d.endTick >= s.endTick;
    }

    // Maps a decision kind to a loss kind. sliceLost splits into lostWhole and lostTime by
    // losesWholeNote, and chords map to none, so they never reach PROBLEMS. The final return is
    // reached only for a value outside the listed kinds.
    Problem problemOf(const Decision& d) const {
        switch (d.kind) {
            case DecisionKind::sliceLost: return losesWholeNote(d) ? Problem::lostWhole : Problem::lostTime;
            case DecisionKind::chordFormed: return Problem::none;
            case DecisionKind::groupDropped: return Problem::droppedInGroup;
            case DecisionKind::overlapCut: return Problem::cutByNext;
            case DecisionKind::emptyDropped: return Problem::cutToNothing;
            case DecisionKind::belowGrid: return Problem::belowGrid;
            case DecisionKind::zeroLength: return Problem::zeroLength;
            case DecisionKind::unreleased: return Problem::neverReleased;
            case DecisionKind::strayNoteOff: return Problem::strayNoteOff;
        }
        return Problem::none;
    }

    // "Dropped (2 notes): another note of its group kept (TR4, TR5)".
    static std::string problemHeading(Problem p, const std::string& count) {
        // Dropped and cut kinds share a heading form built from reasonText; stray note-offs have
        // their own wording, and none gives an empty heading.
        const auto dropped = [&](Reason r) { return "Dropped (" + count + "): " + reasonText(r); };
        const auto cut = [&](Reason r) { return "Cut (" + count + "): " + reasonText(r); };
        switch (p) {
            case Problem::neverReleased: return dropped(Reason::neverReleased);
            case Problem::zeroLength: return dropped(Reason::zeroLength);
            case Problem::lostWhole: return dropped(Reason::lostWhole);
            case Problem::droppedInGroup: return dropped(Reason::droppedInGroup);
            case Problem::cutToNothing: return dropped(Reason::cutToNothing);
            case Problem::belowGrid: return dropped(Reason::belowGrid);
            case Problem::lostTime: return cut(Reason::lostTime);
            case Problem::cutByNext: return cut(Reason::cutByNext);
            case Problem::strayNoteOff: return "Ignored (" + count + "): without a note-on";
            case Problem::none: break;
        }
        return "";
    }

    // Every note dropped, cut or lost, by kind, then by the bar where it
    // happens, each with its output track and what happened.
    void problems() {
        out_ << "PROBLEMS\n";
        // Problem::none is the last enumerator, so its value is the number of loss kinds, and
        // byKind holds one list per kind in enum order.
        const auto kinds = static_cast<size_t>(Problem::none);
        std::vector<std::vector<const Decision*>> byKind(kinds);
        for (const Decision& d : v_.report.decisions) {
            const Problem p = problemOf(d);
            if (p != Problem::none) byKind[static_cast<size_t>(p)].push_back(&d);
        }
        // Without --all the losses are grouped by output track instead, and the note-by-note
        // listing below is skipped.
        if (!v_.listChords) {
            groupedProblems(byKind);
            return;
        }
        bool any = false;
        for (size_t k = 0; k < kinds; ++k) {
            std::vector<const Decision*>& list = byKind[k];
            if (list.empty()) continue;
            any = true;
            // By place; where two tracks lose a note at one tick, lower tracks first.
            std::stable_sort(list.begin(), list.end(),
                             [](const Decision* a, const Decision* b) { return a->tick < b->tick; });
            const auto kind = static_cast<Problem>(k);
            // A note is counted once per kind even when several decisions name it, so the heading
            // gives distinct notes; stray note-offs are counted by decision instead.
            std::set<int32_t> notes;
            for (const Decision* d : list) notes.insert(d->notes.begin(), d->notes.end());
            const std::string count = kind == Problem::strayNoteOff
                                          ? plural(static_cast<int64_t>(list.size()), "note-off", "note-offs")
                                          : plural(static_cast<int64_t>(notes.size()), "note", "notes");
            out_ << problemHeading(kind, count) << "\n";
            problemLines(list);
        }
        if (!any) out_ << "  none: every note reaches the output, whole or as part of a chord\n";
        out_ << "\n";
    }

    // What to look at first: per output track and kind, how many notes and
    // the first few bars; every note is listed with --all.
    void groupedProblems(const std::vector<std::vector<const Decision*>>& byKind) {
        struct Group {
            std::vector<const Decision*> list;
            std::set<int32_t> notes;
            std::set<int64_t> bars;
        };
        // The key order lists output tracks from the lowest, with decisions without a track (index
        // -1) first, and within a track the kinds in enum order.
        std::map<std::pair<int32_t, size_t>, Group> groups;  // (output index, kind)
        for (size_t k = 0; k < byKind.size(); ++k) {
            for (const Decision* d : byKind[k]) {
                Group& g = groups[{d->outputIndex, k}];
                g.list.push_back(d);
                g.notes.insert(d->notes.begin(), d->notes.end());
                // The set keeps each bar once and sorted, so the line shows the earliest bars.
                g.bars.insert(v_.clock.at(d->tick).bar);
            }
        }
        if (groups.empty()) {
            out_ << "  none: every note reaches the output, whole or as part of a chord\n\n";
            return;
        }
        constexpr size_t kBarsShown = 5;
        for (const auto& [key, g] : groups) {
            const auto kind = static_cast<Problem>(key.second);
            const std::string count = kind == Problem::strayNoteOff
                                          ? plural(static_cast<int64_t>(g.list.size()), "note-off", "note-offs")
                                          : plural(static_cast<int64_t>(g.notes.size()), "note", "notes");
            std::vector<std::string> bars;
            for (int64_t bar : g.bars) {
                if (bars.size() == kBarsShown) break;
                bars.push_back(std::to_string(bar));
            }
            // Up to kBarsShown bars, then a count of the rest: bars 3, 7, 9, 12, 15 and 20 read
            // "bars 3, 7, 9, 12, 15 and 1 more".
            std::string where = (g.bars.size() == 1 ? "bar " : "bars ") + joined(bars, ", ");
            if (g.bars.size() > kBarsShown) where += " and " + std::to_string(g.bars.size() - kBarsShown) + " more";
            // key.first + 1 turns the 0-based output index into the TR number.
            out_ << "  " << (key.first >= 0 ? "TR" + std::to_string(key.first + 1) : std::string("no track")) << "  "
                 << problemHeading(kind, count) << "; " << where << "\n";
        }
        out_ << "  (every note of these, place by place: tonequill-report --all)\n\n";
    }

    // One whole [TrMap] for the song, and what it would change.
    void routing() {
        const std::vector<ProposedRoute> routes = proposeRouting(v_.song, v_.report);
        out_ << "ROUTING\n";
        // An empty proposal means no source track has a note in the report.
        if (routes.empty()) {
            out_ << "  no track plays notes\n\n";
            return;
        }
        out_ << "  Proposed: drums to the noise track, the lowest part to the triangle, the others to the pulses,\n"
                "  then to the expansion chips the song uses. To route so, put these lines in tve.txt:\n";
        out_ << "[TrMap]\n";
        const int32_t offset = v_.report.conductorOffset;
        for (const ProposedRoute& r : routes) {
            // The line names the source track as the file counts it, from 1 with the conductor
            // included, and the output by its TR number: source track 0 after a conductor (offset
            // 1), sent to output index 2, prints "2{3}".
            out_ << int64_t{r.sourceTrack} + offset + 1 << "{" << r.proposed + 1 << "}\n";
        }
        std::vector<std::string> changes;
        for (const ProposedRoute& r : routes) {
            // Only routes that move are listed; when none move, the [TrMap] block above is still
            // printed.
            if (r.proposed == r.current) continue;
            changes.push_back("  " + sourceTrackLabel(v_, r.sourceTrack) + (r.drums ? " (drums)" : "") + ": " +
                              outputTrackLabel(r.current) + " -> " + outputTrackLabel(r.proposed));
        }
        if (changes.empty()) {
            out_ << "  It changes nothing: the song is routed so already.\n\n";
            return;
        }
        out_ << "  It would change:\n";
        for (const std::string& line : changes) out_ << "  " << line << "\n";
        out_ << "\n";
    }

    // The bar on the first line of each bar only; places and tracks in columns.
    void problemLines(const std::vector<const Decision*>& list) {
        struct Row {
            std::string bar, where, track, what;
        };
        std::vector<Row> rows;
        size_t barWidth = 0, whereWidth = 0, trackWidth = 0;
        // lastBar starts at 0, and the rows.empty() test makes the first row show its bar; later
        // rows show one only when it differs from the row before.
        int64_t lastBar = 0;
        for (const Decision* d : list) {
            const int64_t bar = v_.clock.at(d->tick).bar;
            auto [where, what] = decision(*d);
            Row row{bar == lastBar && !rows.empty() ? "" : "bar " + std::to_string(bar), std::move(where),
                    d->outputIndex >= 0 ? "TR" + std::to_string(d->outputIndex + 1) : "-", std::move(what)};
            lastBar = bar;
            // Column widths are the widest cells seen, so every row is built before any is
            // printed.
            barWidth = std::max(barWidth, row.bar.size());
            whereWidth = std::max(whereWidth, row.where.size());
            trackWidth = std::max(trackWidth, row.track.size());
            rows.push_back(std::move(row));
        }
        for (const Row& r : rows) {
            out_ << "  " << padRight(r.bar, barWidth) << "  " << padRight(r.where, whereWidth) << "  "
                 << padRight(r.track, trackWidth) << "  " << r.what << "\n";
        }
    }

    void summary() {
        // byFate[...] below creates zero counts for fates no note has, so every line prints a
        // number. byReason is ordered by (fate, reason), which fixes the order of the reason lines
        // under each fate.
        std::map<Fate, int64_t> byFate;
        std::map<std::pair<Fate, Reason>, int64_t> byReason;
        for (const NoteStory& s : v_.report.notes) {
            ++byFate[s.fate];
            if (s.reason != Reason::none) ++byReason[{s.fate, s.reason}];
        }
        out_ << "SUMMARY\n";
        auto line = [&](const std::string& label, int64_t count, const std::string& note = "") {
            out_ << "  " << padRight(label, 46) << count << note << "\n";
        };
        auto reasons = [&](Fate fate) {
            for (const auto& [key, count] : byReason) {
                // Reason lines get two more spaces of indent inside the 46-column label, under the
                // fate line they break down.
                if (key.first == fate) line(std::string("  ") + reasonText(key.second), count);
            }
        };
        line("Notes in the file", static_cast<int64_t>(v_.report.notes.size()));
        line("Reach the output unchanged", byFate[Fate::unchanged]);
        line("Cut", byFate[Fate::cut]);
        reasons(Fate::cut);
        // The note in brackets counts the chords formed, not the notes merged, and is shown only
        // when some note was merged.
        line("Merged into chords", byFate[Fate::merged],
             byFate[Fate::merged] ? "  (" + plural(v_.report.chordsFormed, "chord", "chords") + ")" : "");
        line("Dropped", byFate[Fate::dropped]);
        reasons(Fate::dropped);
        if (v_.report.strayNoteOffs > 0) line("Note-offs without a note-on (ignored)", v_.report.strayNoteOffs);
        out_ << "\n";
    }

    void sourceTracks() {
        out_ << "SOURCE TRACKS\n";
        // With a conductor track, file track 1 is listed apart and named from trackNames[0] when
        // it has a name.
        if (v_.report.conductorOffset == 1) {
            std::string name = v_.file.trackNames.empty() ? "" : v_.file.trackNames[0];
            out_ << "  track 1" << (name.empty() ? "" : " \"" + printableText(name) + "\"")
                 << ": conductor track (tempo and names; plays no notes)\n";
        }
        std::vector<int64_t> counts(v_.song.routing.size(), 0);
        for (const NoteStory& s : v_.report.notes) {
            // Notes whose source track lies outside the routing are not counted.
            if (s.sourceTrack >= 0 && static_cast<size_t>(s.sourceTrack) < counts.size()) ++counts[static_cast<size_t>(s.sourceTrack)];
        }
        for (size_t t = 0; t < v_.song.routing.size(); ++t) {
            const int32_t o = v_.song.routing[t];
            // The cause of the routing is chosen in order: a [TrMap] line (a line number above 0),
            // then a trx directive in the track's name, then the default.
            out_ << "  " << sourceTrackLabel(v_, static_cast<int32_t>(t)) << ": " << plural(counts[t], "note", "notes")
                 << " -> " << outputTrackLabel(o) << ", "
                 << (byTrackMap(t)    ? "by [TrMap] (line " + std::to_string(v_.song.trackMapLines[t]) + ")"
                     : directive(t) ? std::string("by its name's trx directive")
                                    : std::string("by default"))
                 << "; " << (isHome(t) ? "home track there" : "not the home track there") << "\n";
        }
        if (v_.song.routing.empty()) out_ << "  (none)\n";
        out_ << "\n";
    }

    bool directive(size_t t) const {
        // The routing's own record of directive choices wins. Past its end, the raw track name,
        // shifted by the conductor offset, is parsed again, and a name that fails to parse counts
        // as no directive.
        if (t < v_.song.routeChosen.size()) return v_.song.routeChosen[t];
        const size_t raw = t + static_cast<size_t>(v_.report.conductorOffset);
        return raw < v_.file.trackNames.size() && parseDirective(v_.file.trackNames[raw]);
    }
    // A line number of 0, or an index past the list, means no [TrMap] line placed the track.
    bool byTrackMap(size_t t) const { return t < v_.song.trackMapLines.size() && v_.song.trackMapLines[t] > 0; }
    static bool parseDirective(const std::string& name) {
        try {
            return parseTrackDirective(name) >= 0;
        } catch (const std::exception&) {
            return false;
        }
    }
    // A track is at home when its name did not route it and it sits on the output with its own
    // index, e.g. source track 2 on TR3.
    bool isHome(size_t t) const { return !directive(t) && v_.song.routing[t] == static_cast<int32_t>(t); }

    void outputTracks() {
        out_ << "OUTPUT TRACKS\n";
        // Decisions are bucketed by output index; an index that is negative or past the song's
        // output tracks goes to the "No output track" list.
        std::vector<std::vector<const Decision*>> byTrack(v_.song.trackNotes.size());
        std::vector<const Decision*> elsewhere;
        for (const Decision& d : v_.report.decisions) {
            if (d.outputIndex >= 0 && static_cast<size_t>(d.outputIndex) < byTrack.size()) {
                byTrack[static_cast<size_t>(d.outputIndex)].push_back(&d);
            } else {
                elsewhere.push_back(&d);
            }
        }
        std::vector<std::string> empty;
        for (size_t o = 0; o < byTrack.size(); ++o) {
            std::vector<std::string> sources;
            for (size_t t = 0; t < v_.song.routing.size(); ++t) {
                if (v_.song.routing[t] != static_cast<int32_t>(o)) continue;
                sources.push_back(sourceTrackLabel(v_, static_cast<int32_t>(t)) + (isHome(t) ? " (home)" : ""));
            }
            // Outputs with no source routed to them and no decision are gathered into one "Empty
            // output tracks" line instead of each getting a heading.
            if (sources.empty() && byTrack[o].empty()) {
                empty.push_back("TR" + std::to_string(o + 1));
                continue;
            }
            // The count is of trackNotes entries, so a chord counts as one.
            out_ << outputTrackLabel(static_cast<int32_t>(o)) << ": "
                 << plural(static_cast<int64_t>(v_.song.trackNotes[o].size()), "note or chord", "notes or chords")
                 << " to write, from " << (sources.empty() ? "no track" : joined(sources, ", ")) << "\n";
            if (byTrack[o].empty()) out_ << "  every note as played\n";
            decisionsOrTally(byTrack[o]);
        }
        if (!elsewhere.empty()) {
            out_ << "No output track:\n";
            decisionsOrTally(elsewhere);
        }
        if (!empty.empty()) out_ << "Empty output tracks: " << joined(empty, ", ") << "\n";
        out_ << "\n";
    }

    // With --all every decision; otherwise how many are problems, listed
    // under PROBLEMS, and how many chords.
    void decisionsOrTally(const std::vector<const Decision*>& list) {
        if (v_.listChords) {
            decisions(list);
            return;
        }
        if (list.empty()) return;
        int64_t chords = 0;
        // Every decision that is not a chord counts as a problem, as problemOf maps each other
        // kind to a loss.
        for (const Decision* d : list) chords += d->kind == DecisionKind::chordFormed ? 1 : 0;
        const int64_t problems = static_cast<int64_t>(list.size()) - chords;
        std::vector<std::string> parts;
        if (problems > 0) parts.push_back("problems: " + std::to_string(problems) + " (listed under PROBLEMS)");
        if (chords > 0) parts.push_back("chords: " + std::to_string(chords) + " (listed with --all)");
        out_ << "  " << joined(parts, "; ") << "\n";
    }

    // One line per decision, the places in a column as wide as the longest.
    void decisions(const std::vector<const Decision*>& list) {
        std::vector<std::pair<std::string, std::string>> lines;
        size_t width = 0;
        for (const Decision* d : list) {
            lines.push_back(decision(*d));
            width = std::max(width, lines.back().first.size());
        }
        for (const auto& [where, what] : lines) out_ << "  " << padRight(where, width) << "  " << what << "\n";
    }

    std::pair<std::string, std::string> decision(const Decision& d) const {
        const BarBeatClock& c = v_.clock;
        // where starts as the decision's bar:beat place; sliceLost widens it to a range, and what
        // tells the event from the note stories and source-track labels.
        std::string where = c.place(d.tick);
        std::string what;
        switch (d.kind) {
            case DecisionKind::sliceLost: {
                where += " - " + c.place(d.endTick);
                // A slice covering the whole note reads as a drop, else as a silent stretch;
                // otherTrack is the source track whose note sounds over it.
                const bool whole = losesWholeNote(d);
                what = noteLabel(d.notes.front()) + (whole ? " dropped: " : " silent here: ") +
                       sourceTrackLabel(v_, d.otherTrack) +
                       (isHome(static_cast<size_t>(d.otherTrack)) ? " (home track)" : "") +
                       (whole ? " sounds all through it" : " sounds");
                break;
            }
            case DecisionKind::chordFormed:
                // The chord is named by its notes and by the source track of the record that
                // reaches the song, then by the arpeggio that plays it.
                what = "chord " + notesOf(d.notes) + " from " + sourceTrackLabel(v_, d.record.track) + " plays " +
                       noteName(d.record.note) + " " + arpeggioOf(d);
                break;
            case DecisionKind::groupDropped:
                what = notesOf(d.notes) + " dropped, " + noteLabel(d.keptNote, false) + " at " +
                       c.place(d.record.startTick) + " kept: TR" + std::to_string(d.outputIndex + 1) +
                       " plays one note of a group starting within a 32nd";
                break;
            case DecisionKind::overlapCut:
                // The cut length is the part removed, endTick - newEnd, counted in beats of the
                // meter at the new end: a note ending at tick 1440 cut at 960, with 480-tick
                // beats, reads "by 480 ticks (1 beat)".
                what = recordLabel(d) + " cut at " + c.place(d.newEnd) + " by " +
                       duration(int64_t{d.endTick} - d.newEnd, d.newEnd) + ", where the next note starts";
                break;
            case DecisionKind::emptyDropped:
                what = recordLabel(d) + " dropped: the next note starts at the same place";
                break;
            case DecisionKind::belowGrid: {
                // The MML tick both ends round to, through the song's tick scale, shows why no
                // length is left.
                const int64_t mml = mmlTickOf(d.tick, v_.song.tickScale);
                what = recordLabel(d) + " lasting " + duration(int64_t{d.endTick} - d.tick, d.tick) +
                       " vanishes: start and end round to the same MML tick (" + std::to_string(mml) + ")";
                break;
            }
            case DecisionKind::zeroLength:
                what = noteLabel(d.notes.front()) + " dropped: note-on and note-off at the same tick";
                break;
            case DecisionKind::unreleased:
                // Channels print counted from 1, so channel index 9 shows as 10.
                what = noteLabel(d.notes.front()) + ", channel " + std::to_string(story(d.notes.front()).channel + 1) +
                       ": note-on never released, dropped";
                break;
            case DecisionKind::strayNoteOff:
                what = "note-off of " + noteName(d.pitch) + " from " + sourceTrackLabel(v_, d.sourceTrack) +
                       ", channel " + std::to_string(d.channel + 1) + ", without a note-on: ignored";
                break;
        }
        return {where, what};
    }

    std::string recordLabel(const Decision& d) const {
        // A chord record lists its notes, a single note gets its full label with track, and
        // otherwise only the record's pitch name is printed.
        if (d.record.isChord) return "chord " + notesOf(d.notes);
        if (d.notes.size() == 1) return noteLabel(d.notes.front());
        return noteName(d.record.note);
    }

    // Where an arpeggio key comes from.
    std::string arpeggioSource(const std::string& apText) const {
        // A text starting with E names controller 12, with the value after the E. Any other text
        // is read as a decimal program number and looked up in [ApMap]'s program table: "5" looks
        // up key 5 and an empty text key 0. Without an entry, the default arpeggio is named.
        if (!apText.empty() && apText[0] == 'E') return "[ApMap] " + apText + " (controller 12 = " + apText.substr(1) + ")";
        int32_t key = 0;
        for (char ch : apText) key = key * 10 + (ch - '0');
        if (v_.tables.apPcMap.count(key)) return "[ApMap] " + apText + " (program " + apText + ")";
        return "the default L U1 (no [ApMap] entry " + apText + ")";
    }

    std::string arpeggioOf(const Decision& d) const {
        // The chord as it reached the song carries its envelope.
        int32_t e = -1;
        // Every note of the output track starting at the record's start tick is checked, so the
        // last such note's envelope record is used; e stays -1 when none match.
        for (int32_t position : v_.song.trackNotes[static_cast<size_t>(d.outputIndex)]) {
            const PreparedNote& n = v_.song.notes[static_cast<size_t>(position)];
            if (n.startTick == d.record.startTick) e = v_.envelopes.recordOf(position);
        }
        // Record indices outside the table, and records without an arpeggio, read as no arpeggio.
        if (e < 0 || static_cast<size_t>(e) >= v_.envelopes.records.size()) return "with no arpeggio";
        const EnvelopeRecord& r = v_.envelopes.records[static_cast<size_t>(e)];
        if (!r.hasAp) return "with no arpeggio";
        // A verbatim En record prints its own token list; otherwise the arpeggio sits in a
        // combined Em/En envelope of the same number.
        if (r.enVerbatim) {
            return "with arpeggio En" + std::to_string(e) + " " + arpeggioList(e, r) + " from " +
                   arpeggioSource(r.apText);
        }
        return "with arpeggio from " + arpeggioSource(r.apText) + ", in the combined envelope Em/En" + std::to_string(e);
    }

    void voices() {
        out_ << "VOICES AND LEVELS\n";
        std::map<int32_t, std::map<int32_t, std::set<int32_t>>> levels;  // voice -> track -> levels
        // Gathers, for each voice, the track numbers it plays on and the levels used on each; the
        // inner map sorts tracks ascending.
        for (const Combination& c : v_.combos.list) levels[c.voice][c.trackNumber].insert(c.level);
        std::vector<std::string> noEv, noAt, noEn;
        for (int32_t voice : v_.combos.usedVoices) {
            std::vector<std::string> tracks;
            bool noise = false;
            for (const auto& [track, set] : levels[voice]) {
                // Track number 4 marks a noise voice, numbered 1000 plus the MIDI note it plays.
                noise = noise || track == 4;
                std::vector<std::string> numbers;
                for (int32_t l : set) numbers.push_back(std::to_string(l));
                tracks.push_back("TR" + std::to_string(track) + (set.size() == 1 ? " level " : " levels ") +
                                 joined(numbers, ", "));
            }
            std::string what = noise ? "noise note " + noteName(voice - 1000)
                                     : "program " + std::to_string(programOf(voice, levels[voice]));
            std::vector<std::string> missing;
            if (!v_.tables.evMap.count(voice)) {
                missing.push_back("no [EvMap] entry: flat volume");
                noEv.push_back(std::to_string(voice));
            }
            if (!v_.tables.eAtMap.count(voice)) {
                // The chips that are silent or noisy with voice 0 get one of their own.
                const int32_t track = levels[voice].empty() ? 1 : levels[voice].begin()->first;
                const std::string body = defaultVoiceBody(channelLayout(track - 1).group);
                if (body == "0") {
                    missing.push_back("no [E@Map] entry: voice body \"0\"");
                    noAt.push_back(std::to_string(voice));
                } else {
                    missing.push_back("no [E@Map] entry: the chip's default voice body \"" + body + "\"");
                }
            }
            // Only noise voices need an [EnMap] pitch shape; an entry that is there but empty
            // counts as missing.
            if (noise && (!v_.tables.enMap.count(voice) || v_.tables.enMap.at(voice).empty())) {
                missing.push_back("no [EnMap] entry: pitch shape \"0\"");
                noEn.push_back(std::to_string(voice));
            }
            out_ << "  voice " << voice << " (" << what << "): " << joined(tracks, "; ")
                 << (missing.empty() ? "" : "; " + joined(missing, "; ")) << "\n";
        }
        if (v_.combos.usedVoices.empty()) out_ << "  (none)\n";
        if (!noEv.empty()) out_ << "  Voices without an [EvMap] entry (flat volume \"level R 0\"): " << joined(noEv, ", ") << "\n";
        if (!noAt.empty()) out_ << "  Voices without an [E@Map] entry (body \"0\"): " << joined(noAt, ", ") << "\n";
        if (!noEn.empty()) out_ << "  Noise voices without an [EnMap] entry (pitch shape \"0\"): " << joined(noEn, ", ") << "\n";
        out_ << "\n";
    }

    static int32_t programOf(int32_t voice, const std::map<int32_t, std::set<int32_t>>& tracks) {
        // The program is the voice number less the voice base of its lowest track's chip; a voice
        // with no track uses track 1's layout.
        const int32_t track = tracks.empty() ? 1 : tracks.begin()->first;
        return voice - channelLayout(track - 1).voiceBase;  // programs counted from 1
    }

    void envelopes() {
        out_ << "ENVELOPES\n";
        int64_t vibrato = 0, arpeggio = 0, bend = 0, noise = 0;
        for (size_t k = 0; k < v_.envelopes.records.size(); ++k) {
            const EnvelopeRecord& r = v_.envelopes.records[k];
            const std::string number = std::to_string(k);
            std::string line;
            // Each record is described by the first role it matches: a TR4 noise pitch shape, a
            // verbatim vibrato, a verbatim arpeggio, or a combined envelope, which can add to
            // several counts at once.
            if (v_.envelopes.enRecordPc.count(static_cast<int32_t>(k))) {
                const int32_t voice = v_.envelopes.enRecordPc.at(static_cast<int32_t>(k));
                ++noise;
                line = "En" + number + ": TR4 pitch shape of voice " + std::to_string(voice) +
                       (v_.tables.enMap.count(voice) && !v_.tables.enMap.at(voice).empty() ? " from [EnMap]"
                                                                                            : " (no [EnMap] entry: 0)");
            } else if (r.emVerbatim && r.hasEmo) {
                ++vibrato;
                line = "Em" + number + ": vibrato from [EmoMap] " + r.emoName + " " +
                       shownList(r.emTokens);
            } else if (r.enVerbatim && r.hasAp) {
                ++arpeggio;
                line = "En" + number + ": arpeggio " + arpeggioList(static_cast<int32_t>(k), r) + " from " +
                       arpeggioSource(r.apText);
            } else {
                std::vector<std::string> parts;
                if (r.hasAp) parts.push_back("arpeggio from " + arpeggioSource(r.apText)), ++arpeggio;
                if (r.hasEmo) parts.push_back("vibrato from [EmoMap] " + r.emoName), ++vibrato;
                // A pitch bend is counted for a record with neither arpeggio nor vibrato, with an
                // arpeggio that also has Em, or with vibrato plus a pitch bend.
                if ((!r.hasAp && !r.hasEmo) || (r.hasAp && r.apWithEm) || (r.hasEmo && r.plusPb)) {
                    parts.push_back("pitch bend");
                    ++bend;
                }
                // The label names the kinds the record has, "Em/En" when both and plain "E" when
                // neither; its frame count is the longer of the two value lists.
                std::string kinds = std::string(r.hasEm ? "Em" : "") + (r.hasEm && r.hasEn ? "/" : "") + (r.hasEn ? "En" : "");
                line = (kinds.empty() ? "E" : kinds) + number + ": " + joined(parts, " + ") + " (" +
                       plural(static_cast<int64_t>(std::max(r.emValues.size(), r.enValues.size())), "frame", "frames") +
                       ")";
            }
            out_ << "  " << line << "\n";
        }
        out_ << "  Made: " << plural(vibrato, "vibrato", "vibratos") << ", " << plural(arpeggio, "arpeggio", "arpeggios")
             << ", " << plural(bend, "pitch bend", "pitch bends") << ", " << plural(noise, "TR4 pitch shape", "TR4 pitch shapes")
             << " (an envelope can hold several)\n\n";
    }

    void tempo() {
        out_ << "TEMPO\n";
        for (const TempoEvent& t : v_.file.tempoEvents) {
            char bpm[32];
            // BPM is 60000000 over microseconds per quarter, printed with two decimals and then
            // trimmed: 600000 gives "100.00", whose zeros go up to the point and then the point,
            // leaving "100"; the point stops the trim before the integer's own zeros. A zero tempo
            // value prints 0.
            std::snprintf(bpm, sizeof bpm, "%.2f", t.usPerQuarter > 0 ? 60000000.0 / t.usPerQuarter : 0.0);
            std::string text = bpm;
            while (!text.empty() && text.back() == '0') text.pop_back();
            if (!text.empty() && text.back() == '.') text.pop_back();
            out_ << "  " << padRight(v_.clock.place(t.tick), 16) << "  " << text << " BPM";
            // Only a clamp record matching both the tick and the BPM gives the t value written for
            // this change.
            for (const TempoClamp& c : v_.song.tempoClamps) {
                if (c.tick == t.tick && c.bpm == beatsPerMinute(t.usPerQuarter)) {
                    out_ << " (written as t" << c.written << ", the nearest the driver plays)";
                    break;
                }
            }
            out_ << "\n";
        }
        // The starting tempo shown is the nearest the driver plays for the song's BPM and
        // timebase, which can differ from the file's.
        out_ << "  The output starts at " << driver::nearestTempo(v_.song.initialBpm, v_.song.timebase)
             << " BPM; every change is written on TR29. Envelope frames follow the starting tempo.\n";
    }

    // A record's En tokens as shownList shows them, made once however many
    // chords name the record.
    const std::string& arpeggioList(int32_t record, const EnvelopeRecord& r) const {
        // try_emplace inserts an empty string only on a record's first request, which is then
        // filled; std::map keeps the returned reference valid across later insertions. The cache
        // is mutable so that const methods can fill it.
        auto [at, made] = arpeggioLists_.try_emplace(record);
        if (made) at->second = shownList(r.enTokens);
        return at->second;
    }

    // What the driver's compiler will count of the document, per track.
    void songData() {
        // Nothing is printed when no document was written.
        if (v_.fit == nullptr) return;
        const DocumentFit& fit = *v_.fit;
        out_ << "\nSONG DATA\n";
        if (!fit.measured) {
            // kLongestFittedDocument >> 20 gives that byte limit in whole MiB.
            out_ << "  The document is longer than " << (kLongestFittedDocument >> 20)
                 << " MiB: far past the driver's " << driver::kSongDataLimit << " bytes, and not measured.\n";
            return;
        }
        // With phrase compression, the shortened sizes are shown, with the uncompressed total
        // beside them. An uncompressed document over the limit notes the refusal and, if
        // compression was tried, the total it reached.
        const SongSize& size = fit.compressed ? fit.shortened : fit.size;
        out_ << "  " << size.total << " bytes of the " << driver::kSongDataLimit << " the driver takes";
        if (fit.compressed) {
            out_ << ", with repeated phrases written once (" << fit.size.total << " without)";
        } else if (size.total > driver::kSongDataLimit) {
            out_ << ": too many, the driver's compiler refuses the document";
            if (fit.tried) out_ << " (" << fit.shortened.total << " with repeated phrases written once)";
        }
        out_ << "\n";
        for (const TrackSongBytes& track : size.tracks) {
            // Tracks with no bytes are left out.
            if (track.bytes == 0) continue;
            out_ << "  " << padRight("TR" + std::to_string(track.trackNumber), 16) << "  " << track.bytes << "\n";
        }
        if (size.subs > 0) out_ << "  " << padRight("Sub blocks", 16) << "  " << size.subs << "\n";
        out_ << "  " << padRight("definitions", 16) << "  " << size.definitions << "\n";
        out_ << "  " << padRight("header, tables", 16) << "  " << size.fixed << "\n";
    }

    std::ostream& out_;
    const ReportView& v_;
    // Results of arpeggioList, by envelope record number.
    mutable std::map<int32_t, std::string> arpeggioLists_;
};

}  // namespace

// Builds a report object for this one call and writes every section to out.
void writeTextReport(std::ostream& out, const ReportView& view) { TextReport(out, view).write(); }

}  // namespace tonequill
