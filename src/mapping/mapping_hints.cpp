/*
 * Turns MappingHint records into the one-line log messages a mapping file's reader prints, and
 * works out the extra detail some of them need. mappingHintLine picks each message by the hint's
 * kind, using sectionHeader for section names and quoted for the hint's own text. For an unknown
 * bracketed line, meantSection compares it against every header in lower case to suggest the one
 * it most likely meant. entryPastDriverLimits runs an entry's body through the driver's envelope
 * meter and explains an envelope the driver cannot take. hintExcerpt keeps long texts short enough
 * for a log line.
 */
#include "mapping/mapping_hints.h"

#include <algorithm>
#include <exception>

#include "common/printable_text.h"
#include "driver/driver_rules.h"
#include "mapping/mapping_loader.h"
#include "mapping/number_text.h"

namespace tonequill {
namespace {

// Wraps the printable form of the text in double quotes, so blanks at either end stay visible in
// the message.
std::string quoted(std::string_view text) {
    std::string out = "\"";
    out += printableText(text);
    out += '"';
    return out;
}

// The header a bracketed line most likely meant: the same letters in
// another case, with blanks, or without the closing bracket.
MappingSection meantSection(std::string_view line) {
    // Blanks and tabs are dropped and A to Z lowered, so "[ EVMAP" and "[evmap]" both become
    // "[evmap]".
    std::string letters;
    for (char c : line) {
        if (c == ' ' || c == '\t') continue;
        letters += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    // A missing closing bracket is added, so "[EmoMap" still matches; an all-blank line stays
    // empty and matches nothing.
    if (!letters.empty() && letters.back() != ']') letters += ']';
    for (MappingSection s : {MappingSection::EvMap, MappingSection::EAtMap, MappingSection::EnMap,
                             MappingSection::EmoMap, MappingSection::ApMap, MappingSection::TrMap}) {
        std::string header(sectionHeader(s));
        for (char& c : header) {
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        }
        // The header is lowered the same way, so "[e@map]" matches "[E@Map]".
        if (letters == header) return s;
    }
    return MappingSection::None;
}

std::string unknownSectionText(const MappingHint& hint) {
    std::string text = "unknown section " + quoted(hint.text);
    // Without a close match, the message lists all six headers instead.
    if (const MappingSection meant = meantSection(hint.text); meant != MappingSection::None) {
        text += " (did you mean \"" + std::string(sectionHeader(meant)) + "\"?)";
    } else {
        text += " (the sections are [EvMap], [E@Map], [EnMap], [EmoMap], [ApMap] and [TrMap])";
    }
    // The line starts no section: the lines after it stay where they were.
    if (hint.section == MappingSection::None) {
        return text + "; the line is skipped, and so are the lines after it up to the next known section";
    }
    return text + "; the line is skipped, and the lines after it still go to " +
           std::string(sectionHeader(hint.section));
}

}  // namespace

// Returns empty for None, since data lines outside a section fill no table.
std::string entryPastDriverLimits(MappingSection section, std::string_view body) {
    if (section == MappingSection::None) return {};
    driver::EnvelopeMeter meter;
    for (const std::string& token : splitTokens(body)) {
        // An arpeggio's "U3" or "D2" plays its tones each that many frames: one tone here.
        if (section == MappingSection::ApMap && (token.front() == 'U' || token.front() == 'u' ||
                                                 token.front() == 'D' || token.front() == 'd')) {
            // For "U3" the count is "3", so the meter gets a single tone held 3 frames; a bad
            // count falls back to 1.
            const std::string_view count = std::string_view(token).substr(1);
            int64_t frames = 1;
            if (isIntegerToken(count)) {
                try {
                    // Counts of zero or below become 1, and one beyond 32 signed bits is caught
                    // and also becomes 1.
                    frames = std::max(1, parseInt32(count));
                } catch (const std::exception&) {
                    frames = 1;
                }
            }
            meter.value(0, frames);
            continue;
        }
        // Every other token goes to the meter as written.
        meter.token(token);
    }
    const driver::EnvelopeBytes counted = meter.result();
    // A body the meter cannot read, or whose values are out of range, gets no message here;
    // neither does one that fits.
    if (!counted.readable || !counted.valuesInRange || counted.fits()) return {};
    // Size is checked before loop reach, so an envelope both too large and out of reach reports
    // only its size.
    if (!counted.sizeFits()) {
        return "its envelope would take " + std::to_string(counted.bytes) + " bytes, past the driver's " +
               std::to_string(driver::kEnvelopeMostBytes);
    }
    if (!counted.loopsInReach()) return "its envelope's loop would land past the driver's 64-byte reach";
    return {};
}

std::string hintExcerpt(std::string_view text) {
    constexpr size_t kMostBytes = 40;
    if (text.size() <= kMostBytes) return std::string(text);
    size_t end = kMostBytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return std::string(text.substr(0, end)) + "...";
}

// Returns an empty view for None; the messages that use it then show no section name.
std::string_view sectionHeader(MappingSection section) {
    switch (section) {
        case MappingSection::EvMap: return "[EvMap]";
        case MappingSection::EAtMap: return "[E@Map]";
        case MappingSection::EnMap: return "[EnMap]";
        case MappingSection::EmoMap: return "[EmoMap]";
        case MappingSection::ApMap: return "[ApMap]";
        case MappingSection::TrMap: return "[TrMap]";
        case MappingSection::None: break;
    }
    return {};
}

std::string mappingHintLine(const MappingHint& hint, std::string_view path) {
    const std::string place = std::string(path) + ":" + std::to_string(hint.line);
    switch (hint.kind) {
        case MappingHintKind::unknownSection:
            return "[TVE] warning: " + place + ": " + unknownSectionText(hint);
        case MappingHintKind::unclosedBrace:
            return "[TVE] warning: " + place + ": \"{\" without \"}\"; the line is skipped";
        case MappingHintKind::notANumber:
            // A bad number has no "warning:" mark, because it is the line reported just before the
            // loading stops.
            return "[TVE] " + place + " " + std::string(sectionHeader(hint.section)) + ": " + quoted(hint.text) +
                   " is not a number";
        case MappingHintKind::unlisted:
            // Here `line` is a count of warnings, not a line number: 1 gives "1 more line", 5
            // gives "5 more lines".
            return "[TVE] warning: " + std::string(path) + ": " + std::to_string(hint.line) + " more " +
                   (hint.line == 1 ? "line" : "lines") + " skipped as above, not listed";
        case MappingHintKind::loneCarriageReturns:
            return "[TVE] warning: " + place + ": the line ends in a CR alone, as old Mac editors end lines; "
                   "every CR alone is read as a line end";
        case MappingHintKind::pastDriver:
            // The text is shown unquoted, since for this kind it is an entry's key.
            return "[TVE] warning: " + place + " " + std::string(sectionHeader(hint.section)) + " " +
                   printableText(hint.text) + ": " + hint.detail +
                   "; notes that use it play the closest envelope that fits";
        case MappingHintKind::trackNotANumber:
            return "[TVE] warning: " + place + " [TrMap]: " + quoted(hint.text) +
                   " is not a track number (tracks are counted from 1, as a sequencer shows them); the entry is "
                   "skipped";
        case MappingHintKind::notAnOutputTrack:
            return "[TVE] warning: " + place + " [TrMap]: " + quoted(hint.text) +
                   " is not an output track (1 to 28, for TR1 to TR28); the entry is skipped";
        case MappingHintKind::noSuchTrack:
            return "[TVE] warning: " + place + " [TrMap]: the song has no track " + hint.text +
                   "; the entry is skipped";
        case MappingHintKind::conductorTrack:
            return "[TVE] warning: " + place + " [TrMap]: " + hint.text +
                   " is the conductor track, which plays no notes; the entry is skipped";
        case MappingHintKind::outOfRange:
            return "[TVE] " + place + " " + std::string(sectionHeader(hint.section)) + ": " + quoted(hint.text) +
                   " is out of range";
    }
    return {};
}

}  // namespace tonequill
