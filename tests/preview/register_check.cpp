// Compares the preview's frames with the real driver: reads a document and
// the sound-register writes that the driver's NSF made frame by frame
// (regdump's output), decodes each channel's pitch and volume from the
// registers, and counts per chip the sounding frames on which both agree
// (both silent, or both sounding with the pitch within a quarter semitone
// and the volume within one step).
//
// usage: preview-register-check [-v] DOC.mml REGDUMP.txt
//          prints one line per chip: "chip<TAB>sounding<TAB>agreeing"
//          (DPCM: the frames where either starts a sample, and those where both do)
//        preview-register-check --frames DOC.mml
//          prints how many frames the song plays
//        preview-register-check --write-chip-songs DIR
//          writes documents that play every chip with loops, Subs and envelopes
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "preview/chip_of_track.h"
#include "preview/document_reader.h"
#include "preview/frame_model.h"
#include "chip_songs.h"

namespace {

using namespace tonequill::preview;

// CPU clock in Hz that every period-based pitch below is derived from.
constexpr double kCpu = 1789773.0;

// One channel as read from the registers: pitch in semitones (NaN for 5B noise alone), volume in
// the chip's own steps.
struct Decoded {
    bool sounding = false;
    double pitch = 0;
    int32_t volume = 0;
};

// Semitone number with 440 Hz at 69; a frequency of zero or less gives -1000, far from any model
// pitch.
double semitones(double hz) { return hz <= 0 ? -1000 : 69.0 + 12.0 * std::log2(hz / 440.0); }

// The sound chips' registers, as the writes leave them.
struct Registers {
    // Addresses never written read as 0 through r().
    std::map<int, int> io;        // 0x4000.. and the expansion ports by address
    // vrc7, sun and n163 are reached through an address latch: a write to one port sets the index,
    // and a write to the data port stores at that index. The masks in write keep each index inside
    // its array.
    int vrc7Address = 0;
    int vrc7[64] = {};
    int sunAddress = 0;
    int sun[16] = {};
    int n163Address = 0;
    bool n163Increment = false;
    int n163[128] = {};
    // main clears this at the start of each frame, so it reports only that frame's writes.
    bool dpcmStarted = false;  // this frame wrote $4015 with the sample bit

    int r(int a) const {
        auto it = io.find(a);
        return it == io.end() ? 0 : it->second;
    }
    // Any write that is not to a latch or data port lands in io, including 0x4015, whose bit 0x10
    // also sets dpcmStarted.
    void write(int a, int v) {
        if (a == 0x9010) {
            vrc7Address = v & 63;
        } else if (a == 0x9030) {
            vrc7[vrc7Address] = v;
        } else if (a == 0xC000) {
            sunAddress = v & 15;
        } else if (a == 0xE000) {
            sun[sunAddress] = v;
        } else if (a == 0xF800) {
            n163Address = v & 127;
            // Bit 7 of the address write turns on auto-increment: each later data write moves the
            // index on by one, wrapping from 127 to 0.
            n163Increment = (v & 0x80) != 0;
        } else if (a == 0x4800) {
            n163[n163Address] = v;
            if (n163Increment) n163Address = (n163Address + 1) & 127;
        } else {
            if (a == 0x4015 && (v & 0x10) != 0) dpcmStarted = true;
            io[a] = v;
        }
    }

    // The period joins the low byte with three high bits (four for vrc6), and pitch is kCpu / (16
    // (period + 1)): period 424 gives about 263.2 Hz, semitone about 60.1. Without vrc6, a period
    // under 8 counts as silent.
    Decoded pulseLike(int base, bool vrc6) const {
        Decoded d;
        const int period = r(base + 2) | ((r(base + 3) & (vrc6 ? 15 : 7)) << 8);
        const int volume = r(base) & 15;
        d.volume = volume;
        d.pitch = semitones(kCpu / (16.0 * (period + 1)));
        d.sounding = volume > 0 && (vrc6 ? (r(base + 2 + 0) >= 0 && (r(base + 3) & 0x80) != 0) : period >= 8);
        return d;
    }

    // The track number picks the register set within a chip: pulse track 1 reads from 0x4000 and
    // any other pulse track from 0x4004, and likewise for mmc5 and vrc6.
    Decoded channel(Chip chip, int number, int n163Count) const {
        Decoded d;
        switch (chip) {
            case Chip::pulse: return pulseLike(number == 1 ? 0x4000 : 0x4004, false);
            case Chip::mmc5: return pulseLike(number == 16 ? 0x5000 : 0x5004, false);
            case Chip::vrc6Pulse: {
                const int base = number == 7 ? 0x9000 : 0xA000;
                Decoded p;
                const int period = r(base + 1) | ((r(base + 2) & 15) << 8);
                p.volume = r(base) & 15;
                p.pitch = semitones(kCpu / (16.0 * (period + 1)));
                p.sounding = p.volume > 0 && (r(base + 2) & 0x80) != 0;
                return p;
            }
            case Chip::vrc6Saw: {
                const int period = r(0xB001) | ((r(0xB002) & 15) << 8);
                d.volume = r(0xB000) & 63;
                d.pitch = semitones(kCpu / (14.0 * (period + 1)));
                d.sounding = d.volume > 0 && (r(0xB002) & 0x80) != 0;
                return d;
            }
            case Chip::triangle: {
                const int period = r(0x400A) | ((r(0x400B) & 7) << 8);
                const int c = r(0x4008);
                // Triangle volume stays in 0..4: a value of 0xFF, or low seven bits above 4, reads
                // as 4.
                d.volume = c == 0xFF ? 4 : ((c & 0x7F) > 4 ? 4 : (c & 0x7F));
                d.pitch = semitones(kCpu / (32.0 * (period + 1)));
                d.sounding = d.volume > 0 && period >= 2;
                return d;
            }
            case Chip::noise:
                d.volume = r(0x400C) & 15;
                // Noise pitch is 15 minus the low nibble, not a semitone; it is compared with the
                // model's pitch as it stands.
                d.pitch = 15 - (r(0x400E) & 15);
                d.sounding = d.volume > 0;
                return d;
            case Chip::fds: {
                // The FDS frequency has 12 bits and pitch is kCpu * f / 2^22; bit 7 of 0x4083 set
                // counts as silent.
                const int f = r(0x4082) | ((r(0x4083) & 15) << 8);
                d.volume = r(0x4080) & 63;
                d.pitch = semitones(kCpu * f / 4194304.0);
                d.sounding = d.volume > 0 && f > 0 && (r(0x4083) & 0x80) == 0;
                return d;
            }
            case Chip::vrc7: {
                const int i = number - 10;
                const int fnum = vrc7[0x10 + i] | ((vrc7[0x20 + i] & 1) << 8);
                const int block = (vrc7[0x20 + i] >> 1) & 7;
                d.volume = 15 - (vrc7[0x30 + i] & 15);
                // Pitch is 49715.9 * fnum / 2^(19 - block). Volume is 15 minus the low nibble of
                // register 0x30+i, so 0 there is loudest, and sounding also needs bit 4 of 0x20+i.
                d.pitch = semitones(49715.9 * fnum / std::pow(2.0, 19 - block));
                d.sounding = (vrc7[0x20 + i] & 0x10) != 0 && d.volume > 0;
                return d;
            }
            case Chip::n163: {
                const int k = number - 18;
                // Track 18 reads the eight bytes from 0x78, and each later track the eight below.
                // The active count is bits 4-6 of byte 0x7F plus one, and a channel at or past it
                // is silent. Pitch divides by that count and by the wave length, 256 minus the top
                // six bits of byte base+4.
                const int base = 0x78 - 8 * k;
                const int count = ((n163[0x7F] >> 4) & 7) + 1;
                const int f = n163[base] | (n163[base + 2] << 8) | ((n163[base + 4] & 3) << 16);
                const int length = 256 - (n163[base + 4] & 0xFC);
                d.volume = n163[base + 7] & 15;
                d.pitch = semitones(kCpu * f / (15.0 * 65536.0 * count * length));
                d.sounding = k < count && d.volume > 0 && f > 0;
                (void)n163Count;
                return d;
            }
            case Chip::sunsoft5b: {
                const int i = number - 26;
                const int period = sun[2 * i] | ((sun[2 * i + 1] & 15) << 8);
                d.volume = sun[8 + i] & 15;
                // A zero period is taken as 1 so the division stays finite. Tone and noise are
                // each on while their bit in sun[7] is clear.
                d.pitch = semitones(kCpu / (32.0 * (period > 0 ? period : 1)));
                const bool tone = (sun[7] & (1 << i)) == 0 && period > 0;
                const bool noise = (sun[7] & (8 << i)) == 0;
                d.sounding = d.volume > 0 && (tone || noise);
                if (!tone) d.pitch = std::nan("");  // noise alone: no pitch to compare
                return d;
            }
            default: return d;
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    bool verbose = false;
    int first = 1;
    // -v must come first and moves the document to argv[2].
    if (argc > 1 && std::string(argv[1]) == "-v") {
        verbose = true;
        first = 2;
    }
    // Writing the chip songs needs no document and returns at once.
    if (argc == 3 && std::string(argv[1]) == "--write-chip-songs") return writeChipSongs(argv[2]) ? 0 : 1;
    const bool framesOnly = argc == 3 && std::string(argv[1]) == "--frames";
    if (framesOnly) first = 2;
    if (!framesOnly && argc - first != 2) {
        std::cerr << "usage: preview-register-check [-v] DOC.mml REGDUMP.txt\n";
        return 2;
    }
    std::ifstream docFile(argv[first], std::ios::binary);
    std::stringstream text;
    text << docFile.rdbuf();
    PreviewFrames frames;
    PreviewDocument doc;
    try {
        doc = readPreviewDocument(text.str());
        frames = playDocument(doc, 60 * 60 * 30, 0);
    } catch (const std::exception& e) {
        std::cerr << argv[first] << ": " << e.what() << "\n";
        return 1;
    }
    if (framesOnly) {
        std::cout << frames.frameCount << "\n";
        return 0;
    }
    // Each frame's writes, by frame number.
    std::ifstream dump(argv[first + 1]);
    // Dump lines read "F<frame>: addr=value ...", both numbers hex. Lines not starting with F or
    // lacking a colon, and words without "=", are skipped; repeated lines for one frame add to the
    // same list.
    std::map<int, std::vector<std::pair<int, int>>> writes;
    std::string line;
    while (std::getline(dump, line)) {
        if (line.empty() || line[0] != 'F') continue;
        const size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        const int frame = std::atoi(line.c_str() + 1);
        std::istringstream words(line.substr(colon + 1));
        std::string w;
        auto& list = writes[frame];
        while (words >> w) {
            const size_t eq = w.find('=');
            if (eq == std::string::npos) continue;
            list.emplace_back(std::stoi(w.substr(0, eq), nullptr, 16), std::stoi(w.substr(eq + 1), nullptr, 16));
        }
    }
    std::map<std::string, std::pair<int64_t, int64_t>> perChip;  // sounding, agreeing
    Registers regs;
    int shown = 0;
    const int32_t lastDumped = writes.empty() ? -1 : writes.rbegin()->first;
    // Frames run until either the model's song or the dump ends, so frames the dump never reached
    // are not counted as driver silence. Registers carry over between frames, and a frame with no
    // writes keeps the state before it.
    for (int32_t f = 0; f < frames.frameCount && f <= lastDumped; ++f) {
        regs.dpcmStarted = false;
        auto it = writes.find(f);
        if (it != writes.end()) {
            for (const auto& [a, v] : it->second) regs.write(a, v);
        }
        for (const TrackFrames& t : frames.tracks) {
            const Chip chip = chipOfTrack(t.number);
            if (chip == Chip::none) continue;
            const ChannelFrame& m = t.frames[static_cast<size_t>(f)];
            if (chip == Chip::dpcm) {
                // The driver starts the channel for an undefined sample too (it
                // plays nothing): the starts are compared, whatever the sample.
                const bool modelStarts = m.keyOn;
                // DPCM counts the frames where either side starts a sample, and agreement where
                // both do; pitch and volume are not compared.
                if (!modelStarts && !regs.dpcmStarted) continue;
                auto& counts = perChip[chipName(chip)];
                ++counts.first;
                if (modelStarts && regs.dpcmStarted) {
                    ++counts.second;
                } else if (verbose && shown < 40) {
                    ++shown;
                    std::cerr << "F" << f << " TR5 model " << (modelStarts ? "starts" : "-") << " sample " << m.pitch
                              << " | driver " << (regs.dpcmStarted ? "starts" : "-") << "\n";
                }
                continue;
            }
            const Decoded d = regs.channel(chip, t.number, m.n163Channels);
            // Frames where both are silent count nowhere, so the first count is the frames where
            // either one sounds.
            if (!m.sounding && !d.sounding) continue;
            auto& counts = perChip[chipName(chip)];
            ++counts.first;
            bool agree = m.sounding && d.sounding;
            if (agree) {
                // A NaN driver pitch (5B noise alone) agrees with any model pitch; otherwise the
                // pitch must be within a quarter semitone and the volume within one step.
                agree = (std::isnan(d.pitch) || std::fabs(m.pitch - d.pitch) <= 0.25) && std::abs(m.volume - d.volume) <= 1;
            }
            if (agree) {
                ++counts.second;
            } else if (verbose && shown < 40) {
                ++shown;
                std::cerr << "F" << f << " TR" << t.number << " model " << (m.sounding ? "on" : "off") << " pitch "
                          << m.pitch << " vol " << m.volume << " | driver " << (d.sounding ? "on" : "off") << " pitch "
                          << d.pitch << " vol " << d.volume << "\n";
            }
        }
    }
    // perChip is a map, so the lines come out sorted by chip name.
    for (const auto& [chip, counts] : perChip) std::cout << chip << "\t" << counts.first << "\t" << counts.second << "\n";
    return 0;
}
