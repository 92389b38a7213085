/*
 * Checks that a byte buffer is a whole format-0 Standard MIDI File, and later walks its single
 * track again on demand. readFormat0 checks the header and passes over chunks of other types. It
 * then runs a TrackChunkReader with no visitor over the first MTrk chunk, only to find damage and
 * the end tick; the song it returns keeps just a view of the track's bytes and their file offset.
 * forEachEvent builds a fresh reader over that same view and hands each event to a callback, so it
 * needs a song from a successful readFormat0 and the file's bytes still alive.
 */
#include "split/format0_reader.h"

#include <algorithm>
#include <optional>

#include "midi/byte_cursor.h"

namespace tonequill {
namespace {

// The largest number a delta time of four bytes holds; positions are kept
// within it, so every delta of the split file fits in four bytes too.
constexpr uint32_t kMaxTick = 0x0FFFFFFF;

// Used only in error messages: "0x" and two upper-case digits, so 0x9C gives "0x9C" from digits[9]
// and digits[12].
std::string hex(uint8_t byte) {
    constexpr const char* digits = "0123456789ABCDEF";
    return std::string("0x") + digits[byte >> 4] + digits[byte & 0x0F];
}

// 0x80 to 0xEF are channel statuses; 0xF0 and above are system and meta statuses, which readEvent
// handles on their own branches.
bool isChannelStatus(uint8_t status) { return status >= 0x80 && status < 0xF0; }

size_t dataBytesOf(uint8_t status) {
    const uint8_t kind = status & 0xF0;
    // Program change (0xC0) and channel pressure (0xD0) carry one data byte and every other
    // channel kind carries two: 0x93 masks to 0x90 and gives 2.
    return kind == 0xC0 || kind == 0xD0 ? 1 : 2;
}

// Reads the events of one track chunk, whose bytes start at `offset` in the file.
class TrackChunkReader {
public:
    // The cursor starts at the chunk's first byte; offset_ only turns chunk positions into file
    // positions in messages.
    TrackChunkReader(std::span<const uint8_t> chunk, size_t offset) : chunk_(chunk), offset_(offset), in_(chunk) {}

    // Hands the chunk's events to `visit` (when set) and sets where the
    // track ends; false, with `error`, on damage.
    bool read(uint32_t& endTick, const std::function<void(const SplitEvent&)>& visit) {
        // Reading goes on until the chunk's bytes run out, also past an end-of-track event, whose
        // readEvent call returns true like any other.
        while (in_.remaining() > 0) {
            if (!readEvent(endTick, visit)) return false;
        }
        // endTick may already hold an end-of-track's tick; the maximum also covers a track with
        // none or with later events, so an end of track at 960 and a last event at 1200 give 1200.
        endTick = std::max(endTick, tick_);
        return true;
    }

    [[nodiscard]] const std::string& error() const { return error_; }

private:
    bool fail(const std::string& what) {
        // offset_ + eventStart_ is the file offset of the event's delta time: a chunk body at file
        // byte 22 and an event at chunk byte 10 give "byte 32". Once the delta has been read, the
        // tick includes it.
        error_ = "byte " + std::to_string(offset_ + eventStart_) + " (tick " + std::to_string(tick_) + "): " + what;
        return false;
    }

    bool cutOff() { return fail("the track chunk ends inside this event"); }

    // A variable-length number; `tooLarge` when it passes kMaxTick.
    std::optional<uint32_t> number(bool& tooLarge) {
        // Kept in 64 bits, so shifting in a group cannot wrap before the value is compared with
        // kMaxTick.
        uint64_t value = 0;
        tooLarge = false;
        while (true) {
            auto byte = in_.u8();
            // Running out of bytes gives nullopt with tooLarge still false, which callers report
            // as a cut-off event.
            if (!byte) return std::nullopt;
            value = (value << 7) | (*byte & 0x7Fu);
            // Checked after each byte, so a too-long number is refused as soon as it passes the
            // limit; 0x80 bytes before it leave the value at 0 and are accepted in any number.
            if (value > kMaxTick) {
                tooLarge = true;
                return std::nullopt;
            }
            if ((*byte & 0x80) == 0) return static_cast<uint32_t>(value);
        }
    }

    bool readEvent(uint32_t& endTick, const std::function<void(const SplitEvent&)>& visit) {
        eventStart_ = in_.position();
        bool tooLarge = false;
        auto delta = number(tooLarge);
        // Both outcomes give nullopt, so tooLarge has to be tested before an empty result is taken
        // as a cut-off.
        if (tooLarge) return fail("a delta time larger than " + std::to_string(kMaxTick));
        if (!delta) return cutOff();
        // Compared by subtraction so the sum cannot wrap: with tick_ at 0x0FFFFF00, a delta of
        // 0x200 passes the 0xFF left and is refused.
        if (*delta > kMaxTick - tick_) {
            return fail("a delta time of " + std::to_string(*delta) + " takes the position past tick " +
                        std::to_string(kMaxTick) + ", the furthest a MIDI file reaches");
        }
        tick_ += *delta;

        auto first = in_.u8();
        if (!first) return cutOff();
        uint8_t status = *first;
        // A byte below 0x80 is running status: it is the first data byte of an event with the last
        // channel status.
        if (status < 0x80) {
            if (!running_) return fail("data byte " + hex(status) + " with no status byte before it");
            status = *running_;
            // Stepping back makes bodyStart include this byte, so the body holds all the data
            // bytes while status holds the full status.
            in_.unread();  // the byte is the event's first data byte
        }
        const size_t bodyStart = in_.position();

        if (isChannelStatus(status)) {
            // Only channel events set running status; meta and system-exclusive events leave it as
            // it was.
            running_ = status;
            auto data = in_.take(dataBytesOf(status));
            if (!data) return cutOff();
            // Every data byte must be below 0x80; a byte of 0x80 or more here is refused instead
            // of being read as data.
            for (uint8_t byte : *data) {
                if (byte >= 0x80) return fail(hex(byte) + " where a data byte of the " + hex(status) + " event belongs");
            }
        } else if (status == 0xFF) {
            auto type = in_.u8();
            if (!type) return cutOff();
            auto length = number(tooLarge);
            if (tooLarge) return fail("a meta event longer than " + std::to_string(kMaxTick) + " bytes");
            // skip fails when the payload runs past the chunk's end. The payload is never looked
            // at; only the type is.
            if (!length || !in_.skip(*length)) return cutOff();
            // It is not handed to visit, and its tick goes into endTick at once.
            if (*type == 0x2F) {  // the end of track: the split file writes its own
                endTick = std::max(endTick, tick_);
                return true;
            }
        } else if (status == 0xF0 || status == 0xF7) {
            auto length = number(tooLarge);
            if (tooLarge) return fail("a system-exclusive message longer than " + std::to_string(kMaxTick) + " bytes");
            if (!length || !in_.skip(*length)) return cutOff();
        } else {
            // This branch takes the statuses 0xF1 to 0xFE.
            return fail("status byte " + hex(status) + ", which no event of a MIDI file has");
        }
        // The body runs from just after the status byte, or from the running-status data byte, to
        // the event's end. It views the chunk's own bytes, so it lasts only as long as the file's
        // bytes do.
        if (visit) visit(SplitEvent{tick_, status, chunk_.subspan(bodyStart, in_.position() - bodyStart)});
        return true;
    }

    std::span<const uint8_t> chunk_;
    size_t offset_ = 0;
    ByteCursor in_;
    size_t eventStart_ = 0;
    uint32_t tick_ = 0;
    std::optional<uint8_t> running_;  // the last channel status
    std::string error_;
};

// Compares the span's bytes with the first bytes of `expected`; callers pass four-byte spans, so
// all four letters of the type are checked.
bool hasType(std::span<const uint8_t> type, const char* expected) {
    return std::equal(type.begin(), type.end(), expected);
}

}  // namespace

// Each failure goes through fail, which also resets the song, so a failed read never returns part
// of a song.
Format0Read readFormat0(std::span<const uint8_t> bytes) {
    Format0Read result;
    auto fail = [&](const std::string& what) {
        result.error = what;
        result.song = Format0Song{};
        return result;
    };
    ByteCursor in(bytes);
    auto magic = in.take(4);
    if (!magic || !hasType(*magic, "MThd")) return fail("not a MIDI file: it does not start with \"MThd\"");
    auto headerLength = in.u32();
    auto format = in.u16();
    auto trackCount = in.u16();
    auto division = in.u16();
    // Any one empty read means the file ends before the 14 bytes of the header.
    if (!headerLength || !format || !trackCount || !division) return fail("the file ends inside its MThd header");
    // The length counts the bytes after it; 6 covers format, track count and division, and any
    // bytes beyond those are skipped below.
    if (*headerLength < 6) return fail("the MThd header's length is " + std::to_string(*headerLength) + ", below 6");
    if (*format == 1) return fail("it is format 1 already: tonequill converts it as it is");
    if (*format == 2) return fail("it is format 2, a set of independent patterns, not one song to split");
    if (*format != 0) return fail("its header says format " + std::to_string(*format) + "; only format 0 is split");
    if (*trackCount != 1) {
        return fail("its header declares " + std::to_string(*trackCount) +
                    " tracks, where a format-0 file has exactly one");
    }
    // Only zero is refused; any other division, also one with its top bit set, is kept as it
    // stands.
    if (*division == 0) return fail("its division (ticks per quarter note) is 0");
    // The length was checked to be at least 6, so the subtraction cannot wrap.
    if (!in.skip(*headerLength - 6)) return fail("the file ends inside its MThd header");
    result.song.division = *division;

    // Chunks of other types may stand before the track; they are left out.
    while (true) {
        const size_t chunkStart = in.position();
        auto type = in.take(4);
        auto length = in.u32();
        // An empty type means the bytes ran out between chunks before any MTrk chunk was found.
        if (!type) return fail("the file ends after " + std::to_string(chunkStart) + " bytes, before its track chunk");
        if (!length) return fail("byte " + std::to_string(chunkStart) + ": the file ends inside a chunk header");
        // Checking the length against the bytes left makes the take below always get its bytes.
        if (*length > in.remaining()) {
            return fail("byte " + std::to_string(chunkStart) + ": the chunk declares " + std::to_string(*length) +
                        " bytes, but only " + std::to_string(in.remaining()) + " follow: the file is cut off");
        }
        const size_t bodyStart = in.position();
        const std::span<const uint8_t> body = *in.take(*length);
        // A chunk of another type was already consumed by the take, so the loop goes on at the
        // next chunk.
        if (!hasType(*type, "MTrk")) continue;
        TrackChunkReader reader(body, bodyStart);
        // With no visitor, this pass only checks the track and finds its end tick.
        if (!reader.read(result.song.endTick, {})) return fail(reader.error());
        result.song.track = body;
        result.song.trackOffset = bodyStart;
        return result;  // whatever follows the one track is not part of the song
    }
}

// The reader's result and error are not looked at, because readFormat0 already checked these
// bytes; the end tick found here is thrown away.
void forEachEvent(const Format0Song& song, const std::function<void(const SplitEvent&)>& visit) {
    TrackChunkReader reader(song.track, song.trackOffset);
    uint32_t endTick = 0;
    reader.read(endTick, visit);
}

}  // namespace tonequill
