/*
 * Splits a format-0 song into a first track for events with status 0xF0 and up, plus one track per
 * MIDI channel, sizing each track as it will be written. splitByChannel walks the events once,
 * adding each event's delta-time length, one byte and its body to its track's count. It also
 * records each channel's first program change for the track name.
 */
#include "split/channel_tracks.h"

#include <array>

#include "split/format0_reader.h"

namespace tonequill {

std::string channelTrackName(int32_t channel, std::optional<uint8_t> firstProgram) {
    std::string name = "Ch " + std::to_string(channel + 1);
    // Channel 9 gives "trx4 Ch 10 Drums".
    if (channel == kDrumChannel) name = "trx4 " + name + " Drums";
    // Programs counted from 1, as sequencers and the report show them.
    if (firstProgram) name += " Program " + std::to_string(int32_t{*firstProgram} + 1);
    return name;
}

std::vector<SplitTrack> splitByChannel(const Format0Song& song) {
    constexpr size_t kChannels = 16;
    // The first track, then channel by channel; the ones without events go.
    std::array<SplitTrack, kChannels + 1> all;
    std::array<std::optional<uint8_t>, kChannels> firstProgram;
    forEachEvent(song, [&](const SplitEvent& event) {
        const size_t channel = event.status & 0x0F;
        // Channel messages go by the status's low nibble.
        SplitTrack& track = event.status >= 0xF0 ? all[0] : all[1 + channel];
        // The delta runs from this track's own last event; ticks 0 then 200 on one track cost 2
        // delta bytes.
        track.eventBytes += deltaTimeBytes(event.tick - track.lastTick) + 1 + event.body.size();
        track.lastTick = event.tick;
        ++track.eventCount;
        // Later program changes on a channel leave the name unchanged.
        if ((event.status & 0xF0) == 0xC0 && !firstProgram[channel] && !event.body.empty()) {
            firstProgram[channel] = event.body.front();
        }
    });
    std::vector<SplitTrack> tracks{std::move(all[0])};
    for (size_t channel = 0; channel < kChannels; ++channel) {
        SplitTrack& track = all[1 + channel];
        if (track.eventCount == 0) continue;
        track.channel = static_cast<int32_t>(channel);
        track.name = channelTrackName(track.channel, firstProgram[channel]);
        tracks.push_back(std::move(track));
    }
    return tracks;
}

size_t deltaTimeBytes(uint32_t delta) {
    size_t bytes = 1;
    // Each further 7 bits adds a byte: 127 takes 1, 128 takes 2, 16384 takes 3.
    while (delta >= 0x80) {
        delta >>= 7;
        ++bytes;
    }
    return bytes;
}

}  // namespace tonequill
