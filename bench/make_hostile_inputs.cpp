// Writes the inputs that bench/bounds.sh runs the programs on: small files
// that ask for much work, and large ones near the size limits.
//   make-hostile-inputs OUTDIR
// OUTDIR/arpeggio/song.mid and tve.txt: four two-note chords whose [ApMap]
//     entry expands to 8 million values a chord, 33 million in all, written
//     out whole in a document of 64 MiB (a few hundred bytes of input);
// OUTDIR/format0.mid: a format-0 file of 62 MiB, notes on every channel;
// OUTDIR/long-line/song.mid and tve.txt: a mapping file that is one line of
//     numbers, as large as a mapping file may be; and OUTDIR/huge-line/ the
//     same, 62 MiB, past that size.
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "midi_builder.h"

namespace {

using tonequill::testing::buildMidi;
using tonequill::testing::TrackBuilder;
using tonequill::testing::vlq;
using tonequill::testing::writeBytes;
using tonequill::testing::writeText;

std::vector<uint8_t> fourChords() {
    TrackBuilder conductor;
    conductor.tempo(0, 500000);
    TrackBuilder lead;
    lead.program(0, 0, 0);
    const int tops[] = {64, 65, 67, 69};  // four chord shapes, four envelopes
    for (int i = 0; i < 4; ++i) lead.note(i * 480, i * 480 + 480, 0, 60).note(i * 480, i * 480 + 480, 0, tops[i]);
    return buildMidi({conductor, lead}, 480);
}

// Running status on every channel in turn, one tick apart: three bytes an event.
std::vector<uint8_t> format0Song(std::size_t bytes) {
    std::vector<uint8_t> track;
    track.reserve(bytes + 16);
    int channel = 0;
    while (track.size() + 32 < bytes) {
        const auto status = static_cast<uint8_t>(0x90 | channel);
        track.insert(track.end(), {0x00, status, 60, 100});
        for (int i = 0; i < 64 && track.size() + 32 < bytes; ++i) {
            track.insert(track.end(), {0x01, static_cast<uint8_t>(48 + (i % 24)), static_cast<uint8_t>(i % 2 ? 0 : 90)});
        }
        channel = (channel + 1) % 16;
    }
    track.insert(track.end(), {0x00, 0xFF, 0x2F, 0x00});
    std::vector<uint8_t> file{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xE0, 'M', 'T', 'r', 'k'};
    const auto length = static_cast<uint32_t>(track.size());
    for (int shift = 24; shift >= 0; shift -= 8) file.push_back(static_cast<uint8_t>(length >> shift));
    file.insert(file.end(), track.begin(), track.end());
    return file;
}

std::string numbersLine(std::size_t bytes) {
    std::string line = "[EvMap]\n1{";
    while (line.size() + 4 < bytes) line += "15,";
    return line + "x}\n";  // the last item is no number: the loading stops there
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: make-hostile-inputs OUTDIR\n";
        return 2;
    }
    const std::filesystem::path out = argv[1];
    for (const char* folder : {"arpeggio", "long-line", "huge-line"}) std::filesystem::create_directories(out / folder);

    writeBytes((out / "arpeggio/song.mid").string(), fourChords());
    writeText((out / "arpeggio/tve.txt").string(), "[ApMap]\n1{L,U4194303}\n");

    writeBytes((out / "format0.mid").string(), format0Song(std::size_t{62} << 20));

    const std::vector<uint8_t> plain = buildMidi({TrackBuilder().tempo(0, 500000), TrackBuilder().note(0, 480, 0, 60)});
    writeBytes((out / "long-line/song.mid").string(), plain);
    writeText((out / "long-line/tve.txt").string(), numbersLine(std::size_t{2} << 20));
    writeBytes((out / "huge-line/song.mid").string(), plain);
    writeText((out / "huge-line/tve.txt").string(), numbersLine(std::size_t{62} << 20));
    return 0;
}
