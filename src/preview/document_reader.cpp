/*
 * Parses an MML document's text into a PreviewDocument. readPreviewDocument walks the top level:
 * "#" directives set document fields, and named blocks (envelopes, DPCM samples, N163 and FDS
 * waves, Subs, BGM) are cut out and read. VRC7 and FDSM blocks are skipped, and anything else
 * fails with a PreviewError giving line and column. A Cursor carries position, line and column,
 * and block bodies are re-read by a fresh Cursor seeded with the body's start, so errors still
 * point into the whole text. TrackReader turns track text into Command records and converts
 * lengths with doc.timebase as it reads, so a #timebase only affects blocks after it.
 */
#include "preview/document_reader.h"

#include <cctype>
#include <cstdlib>
#include <limits>
#include <string>

#include "driver/driver_rules.h"

namespace tonequill::preview {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Walks the text keeping line and column.
class Cursor {
public:
    Cursor(std::string_view text, int32_t line = 1, int32_t column = 1)
        : text_(text), line_(line), column_(column) {}

    bool atEnd() const { return pos_ >= text_.size(); }
    // Looking past the end yields '\0', which matches no character the readers test for, so
    // lookahead needs no bounds check.
    char peek(size_t ahead = 0) const { return pos_ + ahead < text_.size() ? text_[pos_ + ahead] : '\0'; }
    // Must not be called at the end; callers peek or check atEnd first.
    char take() {
        const char c = text_[pos_++];
        if (c == '\n') {
            ++line_;
            column_ = 1;
        } else {
            ++column_;
        }
        return c;
    }
    bool takeIf(char c) {
        if (peek() != c) return false;
        take();
        return true;
    }
    // Near the end the view is shorter than the word, so the comparison fails rather than reading
    // past it.
    bool startsWith(std::string_view word) const { return text_.substr(pos_, word.size()) == word; }
    void skip(size_t n) {
        for (size_t i = 0; i < n && !atEnd(); ++i) take();
    }
    int32_t line() const { return line_; }
    int32_t column() const { return column_; }
    size_t pos() const { return pos_; }
    std::string_view slice(size_t from, size_t to) const { return text_.substr(from, to - from); }

    [[noreturn]] void fail(const std::string& what) const { fail(what, line_, column_); }
    [[noreturn]] static void fail(const std::string& what, int32_t line, int32_t column) {
        throw PreviewError("line " + std::to_string(line) + ", column " + std::to_string(column) + ": " + what);
    }

    // Blanks, commas (between values) and comments.
    void skipSpace(bool commas = false) {
        while (!atEnd()) {
            const char c = peek();
            if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '|' || (commas && c == ',')) {
                // "|" stops the skip without being taken, so the reader after this sees it as the
                // next character.
                if (c == '|') return;
                take();
            } else if (c == '/' && peek(1) == '/') {
                while (!atEnd() && peek() != '\n') take();
            } else if (c == '/' && peek(1) == '*') {
                const int32_t l = line_, col = column_;
                skip(2);
                while (!atEnd() && !(peek() == '*' && peek(1) == '/')) take();
                // An unclosed block comment is reported where it opened, not at the end of the
                // text.
                if (atEnd()) fail("comment not closed", l, col);
                skip(2);
            } else {
                return;
            }
        }
    }

    bool atNumber() const {
        size_t i = 0;
        if (peek() == '-' || peek() == '+') i = 1;
        // A sign may precede "$", and "$" counts only with a hex digit after it: "$1F" and "-$1F"
        // are numbers, while "$G" is not.
        if (peek(i) == '$') return std::isxdigit(static_cast<unsigned char>(peek(i + 1))) != 0;
        return isDigit(peek(i));
    }

    // A signed decimal or "$" hexadecimal number.
    int64_t number(const char* what) {
        const int32_t l = line_, col = column_;
        bool negative = false;
        // Only a leading sign is read, and "+" leaves the value positive; the sign is applied
        // after the digits.
        if (peek() == '-' || peek() == '+') negative = take() == '-';
        int64_t value = 0;
        bool any = false;
        if (takeIf('$')) {
            while (std::isxdigit(static_cast<unsigned char>(peek()))) {
                const char c = take();
                const int d = isDigit(c) ? c - '0' : (std::tolower(static_cast<unsigned char>(c)) - 'a' + 10);
                value = value * 16 + d;
                any = true;
                // Checked after every digit, so the running value never overflows 64 bits. Hex
                // stops at the int32 maximum while decimal runs to 4294967295, so "$80000000"
                // fails here but "2147483648" does not.
                if (value > std::numeric_limits<int32_t>::max()) fail(std::string(what) + " too large", l, col);
            }
        } else {
            while (isDigit(peek())) {
                value = value * 10 + (take() - '0');
                any = true;
                if (value > 4294967295LL) fail(std::string(what) + " too large", l, col);
            }
        }
        // Errors point at the number's first character, sign included.
        if (!any) fail(std::string(what) + " expected", l, col);
        return negative ? -value : value;
    }
    int32_t smallNumber(const char* what) {
        const int32_t l = line_, col = column_;
        const int64_t v = number(what);
        // A decimal that number() accepts but that lies past the int32 range fails here as "out of
        // range" rather than "too large"; "3000000000" is one.
        if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) {
            fail(std::string(what) + " out of range", l, col);
        }
        return static_cast<int32_t>(v);
    }

private:
    std::string_view text_;
    size_t pos_ = 0;
    int32_t line_;
    int32_t column_;
};

// The text between "{" and its "}" (no nesting in definitions), with the
// place of its first character.
struct Block {
    std::string_view body;
    int32_t line = 0;
    int32_t column = 0;
};

Block readBlock(Cursor& in) {
    in.skipSpace();
    if (!in.takeIf('{')) in.fail("\"{\" expected");
    // The place recorded is that of the first character after "{", so a re-read body reports true
    // lines and columns.
    Block b{{}, in.line(), in.column()};
    const size_t from = in.pos();
    while (!in.atEnd() && in.peek() != '}') {
        // Comments are skipped whole, so a "}" written inside one does not close the block.
        if (in.peek() == '/' && (in.peek(1) == '/' || in.peek(1) == '*')) {
            in.skipSpace();
        } else {
            in.take();
        }
    }
    if (in.atEnd()) in.fail("\"}\" missing");
    b.body = in.slice(from, in.pos());
    // Consumes the "}" so the caller continues after the block.
    in.take();
    return b;
}

int64_t readParenNumber(Cursor& in) {
    in.skipSpace();
    if (!in.takeIf('(')) in.fail("\"(\" expected");
    in.skipSpace();
    // The number comes back unchecked in 64 bits; each caller casts it or keys with it as it
    // needs.
    const int64_t n = in.number("definition number");
    in.skipSpace();
    if (!in.takeIf(')')) in.fail("\")\" expected");
    return n;
}

std::vector<int32_t> numberList(const Block& block) {
    Cursor in(block.body, block.line, block.column);
    std::vector<int32_t> values;
    // Values may be split by blanks, commas, line ends or comments, and an empty body gives an
    // empty list. A value outside int32 fails.
    for (in.skipSpace(true); !in.atEnd(); in.skipSpace(true)) values.push_back(in.smallNumber("value"));
    return values;
}

// ---- track commands ----

class TrackReader {
public:
    TrackReader(Cursor& in, const PreviewDocument& doc) : in_(in), doc_(doc) {}

    // Length in ticks after a note, rest, tie or "l"; -1 when none is written.
    int32_t length() {
        // A length is a note division turned into ticks at doc.timebase, or raw ticks after "%".
        // Each piece may be dotted, and pieces are joined by "+" or "-". At timebase 48, "4." is
        // 48 + 24 = 72, "8+16" is 24 + 12 = 36 and "%10" is 10. When nothing is written the result
        // is -1, and a total of 0 fails.
        int32_t l = in_.line(), col = in_.column();
        int32_t total = -1;
        int sign = 1;
        in_.skipSpace();  // the compiler reads "^" and its length across blanks and line ends
        // The place is taken again after the blanks, so errors point at the length itself.
        l = in_.line();
        col = in_.column();
        for (;;) {
            int32_t piece;
            if (in_.takeIf('%')) {
                piece = in_.smallNumber("length");
            } else if (isDigit(in_.peek())) {
                const int32_t n = in_.smallNumber("length");
                if (n == 0) Cursor::fail("length 0", l, col);
                // Integer division truncates: at timebase 48, "3" gives 64 and "7" gives 27.
                piece = 4 * doc_.timebase / n;
            } else if (in_.peek() == '.') {
                Cursor::fail("a dot needs a written length", l, col);
            } else {
                break;
            }
            int32_t add = piece;
            // Each dot adds half of the previous addition: "4.." at timebase 48 is 48 + 24 + 12 =
            // 84.
            while (in_.takeIf('.')) {
                add /= 2;
                piece += add;
            }
            total = total < 0 ? sign * piece : total + sign * piece;
            // A sign continues the length only before a digit or "%", so "c4-8" at timebase 48 is
            // 48 - 24 = 24. A sign before anything else is left for the next command.
            if ((in_.peek() == '+' || in_.peek() == '-') && (isDigit(in_.peek(1)) || in_.peek(1) == '%')) {
                sign = in_.take() == '-' ? -1 : 1;
                continue;
            }
            break;
        }
        if (total == 0 || total < -1) Cursor::fail("length must be at least one tick", l, col);
        return total;
    }

    int32_t value(const char* what) {
        in_.skipSpace();
        return in_.smallNumber(what);
    }

    // One command at the cursor, appended to `out`; false at "}" or "TR".
    bool command(std::vector<Command>& out, bool inSub) {
        in_.skipSpace();
        if (in_.atEnd()) return false;
        const char c = in_.peek();
        // "}" and "TR" are left for the caller, which ends the block or switches track.
        if (c == '}' || (c == 'T' && in_.peek(1) == 'R')) return false;
        Command cmd;
        cmd.line = in_.line();
        cmd.column = in_.column();
        in_.take();
        // Semitones above C for the letters a to g, in order.
        static const int kSemitone[7] = {9, 11, 0, 2, 4, 5, 7};  // a b c d e f g
        if (c >= 'a' && c <= 'g') {
            cmd.op = Op::note;
            cmd.a = kSemitone[c - 'a'];
            // Each "+" or "#" raises the note and each "-" lowers it by a semitone, without
            // wrapping: "c-" gives -1 and "b+" gives 12. A "-" before a digit is left to length()
            // as a subtraction.
            for (;;) {
                if (in_.peek() == '+' || in_.peek() == '#') {
                    in_.take();
                    ++cmd.a;
                } else if (in_.peek() == '-' && !isDigit(in_.peek(1))) {
                    in_.take();
                    --cmd.a;
                } else {
                    break;
                }
            }
            cmd.ticks = length();
        } else if (c == 'r') {
            cmd.op = Op::rest;
            cmd.ticks = length();
        } else if (c == '^') {
            cmd.op = Op::tie;
            cmd.ticks = length();
        } else if (c == 'l') {
            cmd.op = Op::length;
            cmd.ticks = length();
            // Without a written length, "l" would set nothing, so it is refused.
            if (cmd.ticks < 0) in_.fail("\"l\" needs a length");
        } else if (c == 'o') {
            cmd.op = Op::octave;
            cmd.a = value("octave");
        } else if (c == '>') {
            cmd.op = Op::octaveUp;
        } else if (c == '<') {
            cmd.op = Op::octaveDown;
        } else if (c == 'v') {
            cmd.op = Op::volume;
            cmd.a = value("volume");
        } else if (c == 't') {
            cmd.op = Op::tempo;
            cmd.a = value("tempo");
        } else if (c == 'q') {
            cmd.op = Op::gate;
            cmd.a = value("gate");
        } else if (c == 'Q') {
            cmd.op = Op::gateRatio;
            cmd.a = value("gate");
        } else if (c == 's') {
            cmd.op = Op::sweep;
            cmd.a = value("sweep");
        } else if (c == '_') {
            cmd.op = Op::transpose;
            cmd.a = value("transpose");
        } else if (c == 'D') {
            cmd.op = Op::detune;
            cmd.a = value("detune");
        } else if (c == 'L') {
            if (inSub) Cursor::fail("\"L\" inside a Sub is dropped by the compiler; leave it out", cmd.line, cmd.column);
            cmd.op = Op::songLoop;
        } else if (c == '[') {
            cmd.op = Op::loopStart;
            in_.skipSpace();
            // The repeat count is optional and 0 when absent. "[" allows blanks before it, while
            // "]" reads it only directly after the bracket.
            cmd.a = isDigit(in_.peek()) ? in_.smallNumber("repeat count") : 0;
        } else if (c == ':') {
            cmd.op = Op::loopBreak;
        } else if (c == ']') {
            cmd.op = Op::loopEnd;
            cmd.a = isDigit(in_.peek()) ? in_.smallNumber("repeat count") : 0;
        } else if (c == 'S') {
            cmd.op = Op::call;
            cmd.a = value("Sub number");
        } else if (c == 'N' && in_.peek() == 'C') {
            in_.take();
            cmd.op = Op::channels;
            cmd.a = value("channel count");
        } else if (c == 'E' && (in_.peek() == 'v' || in_.peek() == 'm' || in_.peek() == 'n' || in_.peek() == '@')) {
            const char kind = in_.take();
            cmd.op = kind == 'v' ? Op::envVolume : kind == 'm' ? Op::envPitch : kind == 'n' ? Op::envNote : Op::envVoice;
            in_.skipSpace();
            if (in_.peek() == '*') {
                if (kind == '@') in_.fail("\"E@*\" is refused by the compiler; use \"@n\"");
                in_.take();
                cmd.a = -1;
            } else {
                cmd.a = in_.smallNumber("envelope number");
                // The error points at the command's start, not at the number.
                if (cmd.a < 0) Cursor::fail("envelope number below 0", cmd.line, cmd.column);
            }
        } else if (c == '@') {
            // "@NS" is tested before "@N" so the longer name wins, and "@N" itself is taken only
            // when no letter follows the "N".
            if (in_.startsWith("NS")) {
                in_.skip(2);
                cmd.op = Op::waveSelect;
                pair(cmd);
            } else if (in_.peek() == 'N' && !isLetter(in_.peek(1))) {
                in_.take();
                cmd.op = Op::waveLoad;
                pair(cmd);
            } else if (in_.startsWith("FC")) {
                in_.skip(2);
                cmd.op = Op::fdsCarrier;
                cmd.a = value("FDS wave number");
            } else if (in_.startsWith("FM")) {
                in_.skip(2);
                cmd.op = Op::fdsModulator;
                cmd.a = value("FDS modulator number");
            } else if (in_.peek() == 'V') {
                in_.take();
                cmd.op = Op::vrc7Voice;
                cmd.a = value("VRC7 voice number");
            } else {
                // Any other "@" form, such as "@3", is a plain voice; "@" followed by a letter
                // fails in value().
                cmd.op = Op::voice;
                cmd.a = value("voice");
            }
        } else {
            Cursor::fail(std::string("command \"") + c + "\" is not one the preview plays", cmd.line, cmd.column);
        }
        out.push_back(cmd);
        return true;
    }

private:
    // Both values of "@N" and "@NS" are required, split by one comma with blanks allowed around
    // it.
    void pair(Command& cmd) {
        cmd.a = value("first value");
        in_.skipSpace();
        if (!in_.takeIf(',')) in_.fail("\",\" expected");
        cmd.b = value("second value");
    }

    Cursor& in_;
    const PreviewDocument& doc_;
};

// Tracks are kept in the order they are first named. Naming a number again returns the existing
// track, so "TR2 ... TR1 ... TR2" appends to the first TR2.
PreviewTrack& trackNumbered(PreviewDocument& doc, int32_t number) {
    for (PreviewTrack& t : doc.tracks) {
        if (t.number == number) return t;
    }
    doc.tracks.push_back(PreviewTrack{number, {}});
    return doc.tracks.back();
}

void readSongBlock(Cursor& in, PreviewDocument& doc) {
    in.skipSpace();
    if (!in.takeIf('{')) in.fail("\"{\" expected");
    TrackReader reader(in, doc);
    PreviewTrack* track = nullptr;
    std::vector<Command> before;  // commands before the first TR play on TR1
    for (;;) {
        in.skipSpace();
        if (in.atEnd()) in.fail("\"}\" missing at the end of the song block");
        if (in.takeIf('}')) break;
        if (in.peek() == 'T' && in.peek(1) == 'R') {
            in.skip(2);
            const int32_t l = in.line(), col = in.column();
            const int32_t n = in.smallNumber("track number");
            if (n < 1) Cursor::fail("track number below 1", l, col);
            // Only a single track number per "TR" is read.
            if (in.peek() == ',') in.fail("track lists are not read by the preview");
            track = &trackNumbered(doc, n);
            // Commands written before any "TR" join the front of TR1 as soon as TR1 is named,
            // ahead of anything TR1 then receives.
            if (!before.empty() && n == 1) {
                track->commands.insert(track->commands.begin(), before.begin(), before.end());
                before.clear();
            }
            continue;
        }
        // This branch holds only while no "TR" has been seen yet.
        if (track == nullptr && doc.tracks.empty()) {
            const size_t had = before.size();
            if (!reader.command(before, false)) in.fail("unexpected text");
            // The first "t" before any TR sets the starting tempo, as long as doc.startTempo is
            // still negative.
            if (before[had].op == Op::tempo && doc.startTempo < 0) doc.startTempo = before[had].a;
        } else if (!reader.command(track->commands, false)) {
            in.fail("unexpected text");
        }
    }
    // When the song never names TR1, TR1 is created here to hold those commands.
    if (!before.empty()) {
        PreviewTrack& first = trackNumbered(doc, 1);
        first.commands.insert(first.commands.begin(), before.begin(), before.end());
    }
}

std::vector<Command> readSubBlock(Cursor& in, const PreviewDocument& doc) {
    in.skipSpace();
    if (!in.takeIf('{')) in.fail("\"{\" expected");
    TrackReader reader(in, doc);
    std::vector<Command> commands;
    for (;;) {
        in.skipSpace();
        if (in.atEnd()) in.fail("\"}\" missing at the end of the Sub");
        if (in.takeIf('}')) break;
        // TR and L inside a Sub fail, here and in command(), so a Sub holds plain track commands
        // only.
        if (in.peek() == 'T' && in.peek(1) == 'R') in.fail("\"TR\" inside a Sub is refused by the compiler");
        if (!reader.command(commands, true)) in.fail("unexpected text");
    }
    return commands;
}

// Reads to the line end or a "//" comment, leaves the newline in place, and trims trailing blanks
// and carriage returns.
std::string restOfLine(Cursor& in) {
    const size_t from = in.pos();
    while (!in.atEnd() && in.peek() != '\n' && !(in.peek() == '/' && in.peek(1) == '/')) in.take();
    std::string s(in.slice(from, in.pos()));
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.pop_back();
    return s;
}

void readDirective(Cursor& in, PreviewDocument& doc) {
    const int32_t l = in.line(), col = in.column();
    in.take();  // '#'
    const size_t from = in.pos();
    while (isLetter(in.peek()) || in.peek() == '@') in.take();
    const std::string name(in.slice(from, in.pos()));
    while (in.peek() == ' ' || in.peek() == '\t') in.take();
    auto numberArg = [&]() {
        if (!in.atNumber()) in.fail("#" + name + " needs a number");
        return in.smallNumber("number");
    };
    if (name == "timebase") {
        // Lengths convert as they are read, so blocks before this directive keep the earlier
        // timebase.
        doc.timebase = numberArg();
        if (doc.timebase < 1) Cursor::fail("#timebase below 1", l, col);
    } else if (name == "External") {
        // "#External %101" reads binary digits, giving 5; a "%" with no digits gives 0.
        if (in.takeIf('%')) {
            int32_t bits = 0;
            while (in.peek() == '0' || in.peek() == '1') bits = bits * 2 + (in.take() - '0');
            doc.external = bits;
        } else {
            doc.external = numberArg();
        }
    } else if (name == "OffsetEv") {
        doc.offsetEv = numberArg();
    } else if (name == "OffsetEm") {
        doc.offsetEm = numberArg();
    } else if (name == "OffsetEn") {
        doc.offsetEn = numberArg();
    } else if (name == "OffsetE@") {
        doc.offsetVoice = numberArg();
    } else if (name == "RepeatMode") {
        // The error points at the "#", not at the number.
        if (numberArg() != 0) Cursor::fail("only #RepeatMode 0 is read by the preview", l, col);
    }
    restOfLine(in);  // #Title, #Code, #BGM, #SE, #Bank and the like say nothing about the sound
}

void readSamples(const Block& block, PreviewDocument& doc) {
    Cursor in(block.body, block.line, block.column);
    for (in.skipSpace(); !in.atEnd(); in.skipSpace()) {
        // Each entry is "n", a number, an optional comma, a quoted file name, then up to three
        // values, each led by a comma: rate, mode and level in that order. Values not written keep
        // DpcmSample's defaults.
        if (!in.takeIf('n')) in.fail("\"n\" expected in DPCM{}");
        const int32_t n = in.smallNumber("sample number");
        DpcmSample s;
        in.skipSpace(true);
        if (!in.takeIf('"')) in.fail("sample file name expected");
        const size_t from = in.pos();
        while (!in.atEnd() && in.peek() != '"' && in.peek() != '\n') in.take();
        if (!in.takeIf('"')) in.fail("closing '\"' missing");
        // The end is one before the cursor, which leaves the closing quote out of the name.
        s.file = std::string(in.slice(from, in.pos() - 1));
        int32_t* fields[3] = {&s.rate, &s.mode, &s.level};
        for (int32_t* f : fields) {
            in.skipSpace();
            if (!in.takeIf(',')) break;
            in.skipSpace();
            *f = in.smallNumber("sample value");
        }
        // A sample number given twice keeps the later entry.
        doc.samples[n] = s;
    }
}

}  // namespace

// Compiles an envelope body into the driver's bytes, with byte 0 holding the offset where the
// release body starts (0 when there is no "R"). Values go in as 7-bit two's complement, so -1
// becomes 0x7F. A repeat of the previous value becomes a hold byte 0x80 | (frames - 1), covering
// up to 16 frames. Each body ends in 0xC0 | target, a jump to its "L" or else to its last byte.
// For example, "1 1 1" gives 0, 0x01, 0x81, 0xC2, and "L 3 5" gives 0, 3, 5, 0xC1.
EnvelopeBytes envelopeBytes(std::string_view body, int32_t line, int32_t column) {
    Cursor in(body, line, column);
    EnvelopeBytes env;
    std::vector<uint8_t>& b = env.bytes;
    b.push_back(0);
    // fresh marks the start of a body or of a loop, where a value is stored even when it equals
    // the previous one, so that the loop or release begins on a value byte.
    bool haveValue = false, fresh = true;
    int32_t previous = 0;
    int64_t extra = 0;      // frames of the previous value not yet stored
    int32_t loopAt = -1;    // byte offset of "L" in the current body
    int32_t lastByte = -1;  // offset of the last body byte
    bool released = false;
    auto flush = [&]() {
        while (extra > 0) {
            // Frames are split into hold bytes of at most 16 each: 20 frames become 0x8F then
            // 0x83.
            const int64_t k = extra < 16 ? extra : 16;
            lastByte = static_cast<int32_t>(b.size());
            b.push_back(static_cast<uint8_t>(0x80 | (k - 1)));
            extra -= k;
        }
    };
    auto value = [&](int32_t v) {
        if (haveValue && !fresh && v == previous) {
            ++extra;
            return;
        }
        flush();
        lastByte = static_cast<int32_t>(b.size());
        b.push_back(static_cast<uint8_t>(v & 0x7F));
        previous = v;
        haveValue = true;
        fresh = false;
    };
    auto closeBody = [&]() {
        flush();
        // An empty body jumps to offset 1.
        const int32_t target = loopAt >= 0 ? loopAt : (lastByte >= 0 ? lastByte : 1);
        b.push_back(static_cast<uint8_t>(0xC0 | (target & 0x3F)));
        loopAt = -1;
        lastByte = -1;
    };
    for (in.skipSpace(true); !in.atEnd(); in.skipSpace(true)) {
        const int32_t l = in.line(), col = in.column();
        if (in.atNumber()) {
            const int32_t v = in.smallNumber("envelope value");
            if (v < -64 || v > 127) Cursor::fail("envelope value outside -64..127", l, col);
            value(v);
        } else if (in.takeIf('D')) {
            in.skipSpace(true);
            const int32_t n = in.smallNumber("hold");
            if (n < 0 || n > 255) Cursor::fail("hold outside 0..255", l, col);
            // A hold first in a body (or right after "L" or "R") holds the
            // value in force when the envelope starts, as the compiler
            // stores it: hold bytes with no value before them.
            extra += n + 1;
        } else if (in.takeIf('L')) {
            flush();
            loopAt = static_cast<int32_t>(b.size());
            fresh = true;
        } else if (in.takeIf('R')) {
            if (released) Cursor::fail("a second \"R\"", l, col);
            closeBody();
            // Byte 0 gets the offset of the release body: "5 R 2" gives 3, 5, 0xC1, 2, 0xC3.
            b[0] = static_cast<uint8_t>(b.size());
            released = true;
            fresh = true;
        } else if (in.takeIf('(')) {
            in.skipSpace(true);
            const int32_t from = in.smallNumber("ramp start");
            in.skipSpace(true);
            const int32_t to = in.smallNumber("ramp end");
            in.skipSpace(true);
            const int32_t frames = in.smallNumber("ramp length");
            in.skipSpace(true);
            if (!in.takeIf(')')) in.fail("\")\" expected");
            if (frames < 1 || frames > 255) Cursor::fail("ramp length outside 1..255", l, col);
            // A ramp becomes one value per frame, so equal neighbours fold into holds just as
            // written values do.
            for (int32_t i = 0; i < frames; ++i) value(static_cast<int32_t>(driver::rampValue(from, to, frames, i)));
        } else {
            in.fail(std::string("envelope token \"") + in.peek() + "\" is not read by the preview");
        }
    }
    // An "L" with nothing after it fails, reported at the body's start.
    if (fresh && loopAt >= 0) Cursor::fail("an envelope cannot end with \"L\"", line, column);
    closeBody();
    return env;
}

PreviewDocument readPreviewDocument(std::string_view text) {
    PreviewDocument doc;
    Cursor in(text);
    bool sawSong = false;
    for (in.skipSpace(); !in.atEnd(); in.skipSpace()) {
        const int32_t l = in.line(), col = in.column();
        if (in.peek() == '#') {
            readDirective(in, doc);
            continue;
        }
        const size_t from = in.pos();
        while (isLetter(in.peek()) || isDigit(in.peek())) in.take();
        const std::string word(in.slice(from, in.pos()));
        if (word == "E" || word == "Envelope") {
            const int64_t n = readParenNumber(in);
            const Block b = readBlock(in);
            // Envelopes are keyed by their 64-bit number, and a later definition with the same
            // number replaces the earlier one.
            doc.envelopes[n] = envelopeBytes(b.body, b.line, b.column);
        } else if (word == "DPCM") {
            readSamples(readBlock(in), doc);
        } else if (word == "N163") {
            const int64_t n = readParenNumber(in);
            doc.n163Waves[static_cast<int32_t>(n)] = numberList(readBlock(in));
        } else if (word == "FDSC") {
            const int64_t n = readParenNumber(in);
            doc.fdsWaves[static_cast<int32_t>(n)] = numberList(readBlock(in));
        } else if (word == "VRC7" || word == "FDSM") {
            readParenNumber(in);
            readBlock(in);  // user voices and modulator tables: the preview keeps its own voices
        } else if (word == "Sub" || word == "sub" || word == "S") {
            const int64_t n = readParenNumber(in);
            // A second Sub with the same number fails at its keyword, unlike envelopes and waves.
            if (doc.subs.count(n) != 0) Cursor::fail("Sub(" + std::to_string(n) + ") defined twice", l, col);
            doc.subs[n] = readSubBlock(in, doc);
        } else if (word == "BGM") {
            const int64_t n = readParenNumber(in);
            if (n != 0) {
                // Other songs are checked only for matching braces.
                readBlock(in);  // only the first song is played
            } else {
                readSongBlock(in, doc);
                sawSong = true;
            }
        } else {
            // With no keyword at all, the message names the single character found.
            Cursor::fail("\"" + (word.empty() ? std::string(1, in.peek()) : word) + "\" is not read by the preview", l,
                         col);
        }
    }
    // Reached only after the whole text is read, so other errors are reported first.
    if (!sawSong) throw PreviewError("the document has no BGM(0){} block");
    return doc;
}

}  // namespace tonequill::preview
