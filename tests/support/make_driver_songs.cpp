// Writes songs that reach the limits of the sound driver and its MML
// compiler, each in its own folder as song.mid with its mapping file tve.txt
// beside it, for scripts/driver-check.sh: every document Tonequill writes
// for them must compile, and each chip solo must sound at its MIDI pitch.
// A solo's folder also holds expect.txt: "hz F" (the pitch of its first note)
// and "render yes" when the renderer plays its chip, or "registers" and the
// chip (fds, vrc7 or mmc5) whose frequency and volume registers tell its
// pitch when it does not.
// Each group of songs is one function; a new group is one more function
// called from main.
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "envelope_limit_songs.h"
#include "midi_builder.h"

namespace {

namespace fs = std::filesystem;
using tonequill::testing::buildMidi;
using tonequill::testing::TrackBuilder;
using tonequill::testing::writeBytes;
using tonequill::testing::writeText;

constexpr int32_t kQuarter = 480;

class SongWriter {
public:
    explicit SongWriter(fs::path root) : root_(std::move(root)) {}

    // A song with an empty mapping file unless one is given.
    fs::path song(const std::string& name, const std::vector<uint8_t>& bytes, const std::string& mapping = "") {
        const fs::path dir = root_ / name;
        fs::create_directories(dir);
        writeBytes((dir / "song.mid").string(), bytes);
        writeText((dir / "tve.txt").string(), mapping);
        return dir;
    }

private:
    fs::path root_;
};

// The tempo in microseconds per quarter note of a tempo in BPM.
uint32_t us(int bpm) { return static_cast<uint32_t>(60000000 / bpm); }

// A conductor with a starting tempo and a later one, and a melody over it.
std::vector<uint8_t> tempoChange(int startBpm, int laterBpm) {
    TrackBuilder conductor;
    conductor.name(0, "Tempo " + std::to_string(startBpm) + " to " + std::to_string(laterBpm));
    conductor.tempo(0, us(startBpm)).tempo(8 * kQuarter, us(laterBpm));
    TrackBuilder melody;
    for (int i = 0; i < 16; ++i) melody.note(i * kQuarter, i * kQuarter + kQuarter / 2, 0, 60 + (i * 5) % 12);
    return buildMidi({conductor, melody}, kQuarter);
}

// Tempos that rise past what each timebase writes, and one past them all.
void tempoSongs(SongWriter& out) {
    out.song("tempo-past-48", tempoChange(120, 140));  // timebase 48 writes up to 127
    out.song("tempo-past-24", tempoChange(200, 300));  // 24 writes up to 255
    out.song("tempo-past-12", tempoChange(400, 600));  // 12 writes up to 511: clamped
    out.song("tempo-600", tempoChange(600, 600));
}

// Every note number, 0 to 127, on a track of every chip (the noise track and
// the sample track included), with an empty mapping file.
void noteRangeSongs(SongWriter& out) {
    const int tracks[] = {1, 3, 4, 5, 6, 7, 9, 10, 16, 18, 26};
    TrackBuilder conductor;
    conductor.name(0, "Notes 0 to 127 on every chip").tempo(0, us(240));
    std::vector<TrackBuilder> all{conductor};
    for (int tr : tracks) {
        TrackBuilder t;
        t.name(0, "trx" + std::to_string(tr));
        for (int note = 0; note < 128; ++note) t.note(note * kQuarter / 2, note * kQuarter / 2 + kQuarter / 4, 0, note);
        all.push_back(t);
    }
    out.song("notes-0-127", buildMidi(all, kQuarter));
}

// One chip alone: a long A4 (MIDI 69, 440 Hz) then a C5 on track TRn, with
// an empty mapping file. `expect` is the rest of expect.txt.
void solo(SongWriter& out, const std::string& name, int tr, const std::string& expect) {
    TrackBuilder conductor;
    conductor.name(0, "Solo TR" + std::to_string(tr)).tempo(0, us(120));
    TrackBuilder t;
    t.name(0, "trx" + std::to_string(tr)).program(0, 0, 0);
    t.note(0, 4 * kQuarter, 0, 69, 127).note(4 * kQuarter, 6 * kQuarter, 0, 72, 127);
    const fs::path dir = out.song(name, buildMidi({conductor, t}, kQuarter));
    writeText((dir / "expect.txt").string(), "hz 440\n" + expect);
}

// Each chip solo with an empty mapping file. The renderer plays the base
// chip, VRC6, N163 and the Sunsoft 5B; FDS, VRC7 and MMC5 are checked by
// the pitch their frequency registers give while their volume is up.
void chipSolos(SongWriter& out) {
    solo(out, "solo-pulse", 1, "render yes\n");
    solo(out, "solo-triangle", 3, "render yes\n");
    solo(out, "solo-vrc6-pulse", 7, "render yes\n");
    solo(out, "solo-vrc6-saw", 9, "render yes\n");
    // N163 channels 1, 2, 3 (four channels play) and 8.
    solo(out, "solo-n163-ch1", 18, "render yes\n");
    solo(out, "solo-n163-ch2", 19, "render yes\n");
    solo(out, "solo-n163-ch3", 20, "render yes\n");
    solo(out, "solo-n163-ch8", 25, "render yes\n");
    solo(out, "solo-5b", 26, "render yes\n");
    solo(out, "solo-fds", 6, "registers fds\n");
    solo(out, "solo-vrc7", 10, "registers vrc7\n");
    solo(out, "solo-mmc5", 16, "registers mmc5\n");
}

}  // namespace

// Envelopes past the driver's limits as the rules write them (long holds,
// long and many bends, a vibrato entry of 300 values), each in its folder
// with the mapping file they go with.
void envelopeSongs(SongWriter& out) {
    for (const tonequill::testing::EnvelopeLimitSong& s : tonequill::testing::envelopeLimitSongs()) {
        out.song("envelope-" + fs::path(s.name).stem().string(), s.bytes,
                 tonequill::testing::envelopeLimitMapping());
    }
}

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: make-driver-songs output-folder\n";
        return 2;
    }
    SongWriter out{fs::path(argv[1])};
    tempoSongs(out);
    noteRangeSongs(out);
    chipSolos(out);
    envelopeSongs(out);
    return 0;
}
