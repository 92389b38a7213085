#include "mapping/mapping_sections.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "mapping/mapping_hints.h"
#include "mapping/mapping_loader.h"
#include "mapping/number_text.h"

namespace tonequill {
namespace {

// A key or token read as a number; a malformed one throws the standard
// error together with its text (the line reader adds the line).
int32_t readNumber(std::string_view text) {
    // The out_of_range handler comes first, so a number beyond 32 signed bits is reported as
    // outOfRange and not as notANumber.
    try {
        return parseInt32(text);
    } catch (const std::out_of_range& e) {
        throw MappingNumberError<std::out_of_range>(
            e, MappingHint{MappingHintKind::outOfRange, 0, {}, hintExcerpt(text), {}});
    } catch (const std::invalid_argument& e) {
        throw MappingNumberError<std::invalid_argument>(
            e, MappingHint{MappingHintKind::notANumber, 0, {}, hintExcerpt(text), {}});
    }
}

// A number item holds its value and an empty text; a text item holds its text and a value of 0.
// The first field tells the two apart.
EvItem numberItem(std::string_view token) { return EvItem{0, readNumber(token), {}}; }
EvItem textItem(std::string text) { return EvItem{1, 0, std::move(text)}; }

// [EvMap]: numbers, "L"/"R" marks and "D" items; a lone "D" takes the integer
// token after it ("D", "4" -> "D4").
void readEvLine(MappingTables& tables, std::string_view keyText, std::string_view body) {
    const int32_t key = readNumber(keyText);
    const TokenList tokens = splitTokens(body);
    EvDefinition definition;
    definition.items.reserve(tokens.size());
    for (size_t i = 0; i < tokens.size(); ++i) {
        const std::string& token = tokens[i];
        if (token == "L" || token == "R") {
            definition.items.push_back(textItem(token));
        } else if (token.front() == 'D') {
            // A "D" whose next token is no integer stays a lone "D", and the next token is then
            // read on its own.
            if (token.size() == 1 && i + 1 < tokens.size() && isIntegerToken(tokens[i + 1])) {
                definition.items.push_back(textItem("D" + tokens[i + 1]));
                ++i;
            } else {
                definition.items.push_back(textItem(token));
            }
        } else {
            // Any token other than "L", "R" or one starting with "D" must be a number; anything
            // else stops the loading.
            definition.items.push_back(numberItem(token));
        }
    }
    tables.evMap.insert_or_assign(key, std::move(definition));
}

// [E@Map] and [EnMap]: the tokens as written.
void readTokenLine(std::map<int32_t, TokenList>& table, std::string_view keyText, std::string_view body) {
    const int32_t key = readNumber(keyText);
    table.insert_or_assign(key, splitTokens(body));
}

// [EmoMap]: a "D" or "d" before an integer token joins it as "D<token>".
void readEmoLine(MappingTables& tables, std::string_view keyText, std::string_view body) {
    const int32_t key = readNumber(keyText);
    const TokenList tokens = splitTokens(body);
    TokenList entry;
    entry.reserve(tokens.size());
    for (size_t i = 0; i < tokens.size(); ++i) {
        const std::string& token = tokens[i];
        // Either case of the lone mark becomes an upper-case "D": "d", "7" gives "D7". A token
        // such as "d7" is kept as written.
        if ((token == "D" || token == "d") && i + 1 < tokens.size() && isIntegerToken(tokens[i + 1])) {
            entry.push_back("D" + tokens[i + 1]);
            ++i;
        } else {
            entry.push_back(token);
        }
    }
    tables.emoMap.insert_or_assign(key, std::move(entry));
}

// A text of blanks only becomes empty; "  5 " becomes "5".
std::string_view trimBlanks(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// [ApMap]: "E<n>"/"e<n>" keys are controller-12 values, plain numbers are
// program numbers + 1; anything else, or an empty list, is skipped quietly.
void readApLine(MappingTables& tables, std::string_view keyText, std::string_view body) {
    const std::string_view key = trimBlanks(keyText);
    TokenList tokens = splitTokens(body);
    if (tokens.empty() || key.empty()) return;
    // "E12" stores its tokens under controller value 12 in apCcMap, and "5" goes under 5 in
    // apPcMap. "E" alone, "Ex" and other keys fall through and are skipped. A key made of digits
    // but beyond 32 signed bits still throws through readNumber.
    if ((key.front() == 'E' || key.front() == 'e') && key.size() > 1 && isIntegerToken(key.substr(1))) {
        tables.apCcMap.insert_or_assign(readNumber(key.substr(1)), std::move(tokens));
    } else if (isIntegerToken(key)) {
        tables.apPcMap.insert_or_assign(readNumber(key), std::move(tokens));
    }
}

// A whole text that is an integer token, as a number; nothing when it is
// none or lies outside 32 signed bits.
std::optional<int32_t> wholeNumber(std::string_view text) {
    // Unlike readNumber, any bad text gives nothing here rather than throwing, so a [TrMap] line
    // with a fault can be skipped with a warning.
    if (!isIntegerToken(text)) return std::nullopt;
    try {
        return parseInt32(text);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace

TrackMapReading readTrackMapLine(MappingTables& tables, std::string_view line, int32_t lineNumber) {
    const auto open = line.find('{');
    const auto close = open == std::string_view::npos ? open : line.find('}', open + 1);
    // With no "{", `close` is set to npos too, so lines without braces and lines with an unclosed
    // brace both return no fault here.
    if (close == std::string_view::npos) return {};  // the line reader tells of these
    const std::string_view keyText = trimBlanks(line.substr(0, open));
    const std::string_view body = trimBlanks(line.substr(open + 1, close - open - 1));
    const std::optional<int32_t> track = wholeNumber(keyText);
    // Track 0 and negative tracks are reported the same way as text that is no number.
    if (!track || *track < 1) return {TrackMapFault::trackNotANumber, keyText};
    const std::optional<int32_t> output = wholeNumber(body);
    if (!output || *output < 1 || *output > kTrackMapOutputs) return {TrackMapFault::notAnOutputTrack, body};
    // The output is stored counted from 0: "3{4}" maps track 3 to output 3, along with its line
    // number. The returned text is a view into `line`, so it must not be used after `line` is
    // gone.
    tables.trackMap.insert_or_assign(*track, TrackMapEntry{*output - 1, lineNumber});
    return {};
}

MappingSection sectionOfHeader(std::string_view line) {
    if (line == "[EvMap]") return MappingSection::EvMap;
    if (line == "[E@Map]") return MappingSection::EAtMap;
    if (line == "[EnMap]") return MappingSection::EnMap;
    if (line == "[EmoMap]") return MappingSection::EmoMap;
    if (line == "[ApMap]") return MappingSection::ApMap;
    if (line == "[TrMap]") return MappingSection::TrMap;
    return MappingSection::None;
}

LineShape readDataLine(MappingTables& tables, MappingSection section, std::string_view line) {
    const auto open = line.find('{');
    // A line without "{" is only sorted into one of two skipped shapes; the caller warns only
    // about the bracketed one.
    if (open == std::string_view::npos) {
        const auto first = line.find_first_not_of(" \t");
        return first != std::string_view::npos && line[first] == '[' ? LineShape::bracketed : LineShape::noBraces;
    }
    const auto close = line.find('}', open + 1);
    if (close == std::string_view::npos) return LineShape::unclosedBrace;
    // With braces but before any header, the line counts as an entry but fills no table.
    if (section == MappingSection::None) return LineShape::entry;
    const std::string_view keyText = line.substr(0, open);
    const std::string_view body = line.substr(open + 1, close - open - 1);
    switch (section) {
        case MappingSection::EvMap: readEvLine(tables, keyText, body); break;
        case MappingSection::EAtMap: readTokenLine(tables.eAtMap, keyText, body); break;
        case MappingSection::EnMap: readTokenLine(tables.enMap, keyText, body); break;
        case MappingSection::EmoMap: readEmoLine(tables, keyText, body); break;
        case MappingSection::ApMap: readApLine(tables, keyText, body); break;
        case MappingSection::TrMap:  // read by readTrackMapLine
        case MappingSection::None: break;
    }
    return LineShape::entry;
}

}  // namespace tonequill
