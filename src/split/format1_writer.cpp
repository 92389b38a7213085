/*
 * Builds a format-1 file in one vector, sized beforehand from the SplitTrack counts. The header
 * and, for each track, its chunk header and optional name event come first, leaving one Cursor per
 * track where its events begin. forEachEvent then walks the song again and sends each event to the
 * track of its channel, or to the first track for meta and system-exclusive events, with a delta
 * from that track's previous event. An end of track closes each chunk. Cursor writes without bound
 * checks, so the counts in `tracks` must match exactly what is written.
 */
#include "split/format1_writer.h"

#include <array>
#include <cstddef>

#include "split/channel_tracks.h"
#include "split/format0_reader.h"

namespace tonequill {
namespace {

// Writes into room already made, from `at` on.
struct Cursor {
    uint8_t* at = nullptr;

    // Each put writes one byte and moves on; the caller must already have made the room.
    void put(uint8_t byte) { *at++ = byte; }
    void put(std::span<const uint8_t> bytes) {
        for (uint8_t byte : bytes) *at++ = byte;
    }
    void put16(uint32_t value) {
        put(static_cast<uint8_t>(value >> 8));
        put(static_cast<uint8_t>(value));
    }
    // Big-endian: the high 16 bits come first.
    void put32(uint32_t value) {
        put16(value >> 16);
        put16(value & 0xFFFF);
    }
    // A variable-length number, 7 bits a byte, most significant first.
    void putNumber(uint32_t value) {
        // Five groups of 7 bits cover all 32 bits.
        uint8_t bytes[5];
        int count = 0;
        // Groups are collected low first; do-while makes 0 still write one byte, 0x00.
        do {
            bytes[count++] = static_cast<uint8_t>(value & 0x7F);
            value >>= 7;
        } while (value != 0);
        while (count > 1) put(static_cast<uint8_t>(bytes[--count] | 0x80));
        put(bytes[0]);
    }
};

constexpr std::size_t kChunkHeaderBytes = 8;
constexpr std::size_t kEndOfTrackBytes = 3;  // after its delta time

std::size_t nameEventBytes(const SplitTrack& track) {
    if (track.name.empty()) return 0;
    // 3 is the delta 0, 0xFF and 0x03 before the length, so "Lead" takes 3 + 1 + 4 = 8 bytes.
    return 3 + deltaTimeBytes(static_cast<uint32_t>(track.name.size())) + track.name.size();
}

// The track's chunk without its header.
std::size_t trackBodyBytes(const SplitTrack& track, uint32_t endTick) {
    // The end of track's delta, from the track's last event to the song's end, never negative:
    // endTick 1920 and lastTick 1440 give 480, which takes two bytes. It must equal what the final
    // loop writes.
    const uint32_t lastDelta = endTick > track.lastTick ? endTick - track.lastTick : 0;
    return nameEventBytes(track) + track.eventBytes + deltaTimeBytes(lastDelta) + kEndOfTrackBytes;
}

}  // namespace

std::vector<uint8_t> writeFormat1(const Format0Song& song, const std::vector<SplitTrack>& tracks) {
    constexpr std::size_t kHeaderBytes = 14;
    std::size_t total = kHeaderBytes;
    for (const SplitTrack& track : tracks) total += kChunkHeaderBytes + trackBodyBytes(track, song.endTick);
    std::vector<uint8_t> out(total);

    Cursor header{out.data()};
    header.put(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>("MThd"), 4));
    header.put32(6);
    header.put16(1);
    header.put16(static_cast<uint32_t>(tracks.size()));
    header.put16(song.division);

    // Each track's chunk header and name, and where its events go.
    constexpr int kNone = -1;
    // Slot 0, for meta and system-exclusive events, goes to the track of channel -1; slot 1 + c
    // goes to the track of channel c. Slots with no track stay kNone.
    std::array<int, 17> trackOf{};  // 0: meta events and system-exclusive messages; 1 + channel
    trackOf.fill(kNone);
    std::vector<Cursor> events(tracks.size());
    std::vector<uint32_t> now(tracks.size(), 0);
    uint8_t* next = header.at;
    for (size_t i = 0; i < tracks.size(); ++i) {
        const SplitTrack& track = tracks[i];
        trackOf[static_cast<size_t>(track.channel + 1)] = static_cast<int>(i);
        Cursor chunk{next};
        chunk.put(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>("MTrk"), 4));
        chunk.put32(static_cast<uint32_t>(trackBodyBytes(track, song.endTick)));
        if (!track.name.empty()) {
            chunk.put(0x00);
            chunk.put(0xFF);
            chunk.put(0x03);
            chunk.putNumber(static_cast<uint32_t>(track.name.size()));
            chunk.put(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(track.name.data()), track.name.size()));
        }
        // The track's events start right after its name event.
        events[i] = chunk;
        // Advancing by the same sizes that made the total puts each chunk right after the one
        // before.
        next += kChunkHeaderBytes + trackBodyBytes(track, song.endTick);
    }

    forEachEvent(song, [&](const SplitEvent& event) {
        // The channel comes from the low four bits: 0x92 goes to slot 3, the track of channel 2.
        const int track = trackOf[event.status >= 0xF0 ? 0 : 1 + static_cast<size_t>(event.status & 0x0F)];
        if (track == kNone) return;  // not counted: cannot happen for the tracks of this song
        const auto i = static_cast<size_t>(track);
        Cursor& to = events[i];
        // Deltas are per track: now[i] starts at 0, so a track's first event gets its absolute
        // tick as its delta.
        to.putNumber(event.tick - now[i]);
        now[i] = event.tick;
        // The status is always written, so an event that used running status in the source takes
        // one byte more here.
        to.put(event.status);
        to.put(event.body);
    });
    for (size_t i = 0; i < tracks.size(); ++i) {
        Cursor& to = events[i];
        // Clamped at 0 as trackBodyBytes does, so the written size matches the counted one.
        to.putNumber(song.endTick > now[i] ? song.endTick - now[i] : 0);
        to.put(0xFF);
        to.put(0x2F);
        to.put(0x00);
    }
    return out;
}

}  // namespace tonequill
