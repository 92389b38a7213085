/*
 * Builds fixed test documents as text. chipSongs lists each song's name, external value, track
 * numbers and timebase. chipSongText assembles from them a header, envelope and wave definitions,
 * three Subs and a BGM block, and writeChipSongs saves each result. One ChipSongRandom per song is
 * drawn from strictly in order: each track's body in turn, with the starting tempo before them and
 * the TR29 tempos after. So the same seed always gives the same text, and any change to the order
 * or count of draws shifts every later number.
 */
#pragma once

// Documents for measuring the preview against the driver on every chip: each
// plays a group of tracks with pseudo-random notes, rests, ties, octave
// moves, envelope switches (holds, loops, releases, pitch and note
// envelopes, voices), driver loops "[ ]n" and Sub calls, at the three
// timebases with tempo changes. The songs are fixed: the numbers come from a
// seeded generator of our own.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace tonequill::preview {

// A linear congruential generator with 32-bit wrapping arithmetic; next drops the low eight bits
// of the state before taking the remainder, and `below` must be above zero or the remainder
// divides by zero.
class ChipSongRandom {
public:
    explicit ChipSongRandom(uint32_t seed) : state_(seed) {}
    uint32_t next(uint32_t below) {
        state_ = state_ * 1664525u + 1013904223u;
        return (state_ >> 8) % below;
    }

private:
    uint32_t state_;
};

// external is written after "#External\t%", tracks become TRn blocks in list order, and timebase
// also picks the range of tempos drawn.
struct ChipSong {
    std::string name;
    int32_t external;
    std::vector<int32_t> tracks;
    int32_t timebase;
};

// Setup text chosen by track number n, with index counting the song's tracks from 0: n 12 at index
// 2 gives "@7 ", n 20 gives "NC8 @N8,0 @NS32,16 ", and tracks 3, 5 and 9 get none.
inline std::string chipTrackSetup(int32_t n, int32_t index) {
    if (n == 6) return "@FC" + std::to_string(index % 2) + " ";
    if (n >= 10 && n <= 15) return "@" + std::to_string(1 + (index * 3) % 15) + " ";
    if (n >= 18 && n <= 25) {
        const int32_t k = n - 18;
        return "NC8 @N" + std::to_string(4 * k) + "," + std::to_string(k % 2) + " @NS" + std::to_string(16 * k) + ",16 ";
    }
    if (n >= 26 && n <= 28) return "E@" + std::to_string(index % 2 == 0 ? 2 : 3) + " ";
    if (n == 4) return "E@" + std::to_string(index % 2) + " ";
    if (n == 3 || n == 5 || n == 9) return "";
    return "E@" + std::to_string(index % 2) + " ";
}

// One track's body: about `bars` bars of events.
inline std::string chipTrackBody(ChipSongRandom& r, int32_t n, int32_t timebase, int32_t bars) {
    // Tracks 6 and 9 use Ev4 to Ev7, which name E(100004) to E(100007) with values up to 63; all
    // others use Ev0 to Ev3.
    const bool sixtyFour = n == 6 || n == 9;
    const bool dpcm = n == 5;
    std::vector<std::string> lengths = {"4", "8", "16", "8.", "2", "%5", "%7", "12"};
    std::string text;
    int32_t octave = 4;
    const int32_t wholeTicks = 4 * timebase;
    auto volumeSwitch = [&]() { return "Ev" + std::to_string((sixtyFour ? 4 : 0) + static_cast<int32_t>(r.next(4))) + " "; };
    // Octave moves keep the octave within 3 to 5. Notes inside a loop (inSpan) get neither an
    // octave move nor a tie, so a loop repeated as a jump leaves the octave as it found it.
    auto note = [&](bool inSpan) {
        std::string t;
        if (dpcm) {
            // Track 5 plays only o4c, o4d or o4e, each with its own octave, and never moves the
            // octave.
            static const char* kSamples[3] = {"o4c", "o4d", "o4e"};
            t += kSamples[r.next(3)];
        } else {
            static const char* kNames[12] = {"c", "c+", "d", "d+", "e", "f", "f+", "g", "g+", "a", "a+", "b"};
            if (!inSpan && r.next(5) == 0) {
                if (octave < 5 && r.next(2) == 0) {
                    t += ">";
                    ++octave;
                } else if (octave > 3) {
                    t += "<";
                    --octave;
                }
            }
            t += kNames[r.next(12)];
        }
        t += lengths[r.next(static_cast<uint32_t>(lengths.size()))];
        // Ties take only the first three lengths, rests only the first four.
        if (!inSpan && r.next(6) == 0) t += "^" + lengths[r.next(3)];
        return t + " ";
    };
    text += volumeSwitch();
    // Each of bars*5 events draws pick in 0..99: below 55 a note, 55-66 a rest, 67-76 an envelope
    // switch, 77-88 a loop, 89-95 a Sub call, else a line break. Track 5 skips the envelope
    // branch, so its picks 67-88 all make loops.
    for (int32_t event = 0; event < bars * 5; ++event) {
        const uint32_t pick = r.next(100);
        if (pick < 55) {
            text += note(false);
        } else if (pick < 67) {
            text += "r" + lengths[r.next(4)] + " ";
        } else if (pick < 77 && !dpcm) {
            const uint32_t which = r.next(3);
            if (which == 0) text += volumeSwitch();
            // Em* and En* come on a third of these draws; otherwise Em0/Em1 or En0/En1, naming
            // E(200000), E(200001), E(300000) and E(300001).
            if (which == 1) text += r.next(3) == 0 ? "Em* " : "Em" + std::to_string(r.next(2)) + " ";
            if (which == 2) text += r.next(3) == 0 ? "En* " : "En" + std::to_string(r.next(2)) + " ";
        } else if (pick < 89) {
            // Two notes, plus a third after ":" half the time, repeated 2 or 3 times.
            text += "[ " + note(true) + note(true) + (r.next(2) == 0 ? ": " + note(true) : std::string()) + "]" +
                    std::to_string(2 + r.next(2)) + " ";
        } else if (pick < 96) {
            // Track 5 calls only Sub 3, whose notes carry their own octave; other tracks call Sub
            // 1 or 2.
            text += "S" + std::to_string(dpcm ? 3 : 1 + r.next(2)) + " ";
        } else {
            text += "\r\n";
        }
    }
    (void)wholeTicks;
    return text + "r1\r\n";
}

inline std::string chipSongText(const ChipSong& song, uint32_t seed) {
    ChipSongRandom r(seed);
    std::string t = "#Title\t\t\"" + song.name + "\"\r\n#Code\t\t\"nsd_all2.bin\"\r\n#BGM\t\t1\r\n#SE\t\t\t0\r\n";
    t += "#timebase\t" + std::to_string(song.timebase) + "\r\n#External\t%" + std::to_string(song.external) + "\r\n\r\n";
    t += "#Bank\r\n\r\nDPCM{\r\n\tn36,\t\"dmc/36.dmc\",15,0,64\r\n\tn38,\t\"dmc/38.dmc\",12,0,64\r\n}\r\n\r\n";
    t += "N163(0){0 2 4 6 8 10 12 14 15 13 11 9 7 5 3 1}\r\nN163(1){15 15 12 12 9 9 6 6 3 3 0 0 0 0 0 0}\r\n";
    std::string fds0, fds1;
    for (int i = 0; i < 64; ++i) {
        fds0 += std::to_string(i < 32 ? i * 2 : (63 - i) * 2) + " ";
        fds1 += std::to_string(i < 16 ? 63 : (i < 48 ? 20 : 0)) + " ";
    }
    t += "FDSC(0){" + fds0 + "}\r\nFDSC(1){" + fds1 + "}\r\n\r\n";
    t += "#OffsetEv 100000\r\n";
    t += "E(100000){15 14 12 L 10 R 6 4 L 2}\r\nE(100001){12 D3 9 L 8 9 10 9}\r\nE(100002){15 R 0}\r\nE(100003){(15,4,12) L 4 R 3 2 1 0}\r\n";
    t += "E(100004){63 60 L 50 R 30 20 L 10}\r\nE(100005){40 D5 L 35 30}\r\nE(100006){63 R 0}\r\nE(100007){20 30 42 L 42 R 0}\r\n";
    t += "#OffsetEm 200000\r\nE(200000){0 D8 L 2 4 2 0 -2 -4 -2 0}\r\nE(200001){-16 -8 -4 L 0}\r\n";
    t += "#OffsetEn 300000\r\nE(300000){L 0 0 4 4 7 7}\r\nE(300001){12 0 L 0}\r\n";
    t += "#OffsetE@ 400000\r\nE(400000){L 2}\r\nE(400001){0 1 L 2 3 R 1}\r\nE(400002){L 64}\r\nE(400003){32 L 64}\r\n\r\n";
    // Subs play in the caller's octave and leave it as it was.
    t += "Sub(1){ c8 e8 g8 }\r\nSub(2){ Ev1 d16 f16 > a8 < r16 }\r\nSub(3){ o4c8 o4d8 }\r\n\r\n";
    t += "BGM(0){\r\n";
    // The starting tempo and each TR29 tempo come from [low, high): 60-126 at timebase 48, 100-254
    // at 24, and 150-399 at 12.
    const int32_t low = song.timebase == 48 ? 60 : song.timebase == 24 ? 100 : 150;
    const int32_t high = song.timebase == 48 ? 127 : song.timebase == 24 ? 255 : 400;
    t += "t" + std::to_string(low + static_cast<int32_t>(r.next(static_cast<uint32_t>(high - low)))) + "\r\n\r\n";
    int32_t index = 0;
    // Every track starts at o4 and gets 16 bars' worth of events.
    for (int32_t n : song.tracks) {
        t += "TR" + std::to_string(n) + "\r\n" + chipTrackSetup(n, index++) + "o4 " + chipTrackBody(r, n, song.timebase, 16) + "\r\n";
    }
    // TR29 holds four tempo changes, each after a tied rest of two whole notes.
    t += "TR29\r\n";
    for (int i = 0; i < 4; ++i) {
        t += "r1^1 t" + std::to_string(low + static_cast<int32_t>(r.next(static_cast<uint32_t>(high - low)))) + " ";
    }
    t += "\r\n\r\n}\r\n";
    return t;
}

inline std::vector<ChipSong> chipSongs() {
    return {
        {"chips-base", 0, {1, 2, 3, 4, 5}, 48},
        {"chips-vrc6", 1, {7, 8, 9}, 24},
        {"chips-vrc7", 10, {10, 11, 12, 13, 14, 15}, 12},
        {"chips-fds", 100, {6, 1}, 48},
        {"chips-mmc5", 1000, {16, 17}, 24},
        {"chips-n163", 10000, {18, 19, 20, 21, 22, 23, 24, 25}, 48},
        {"chips-5b", 100000, {26, 27, 28}, 12},
        {"chips-all", 111111, {1, 3, 4, 6, 7, 9, 10, 16, 18, 19, 26}, 24},
    };
}

// Writes the documents as DIR/NAME.mml; false when one cannot be written.
inline bool writeChipSongs(const std::string& dir) {
    std::filesystem::create_directories(dir);
    // Seeds run up from 2026 in list order, so a song's text depends on its place in chipSongs.
    uint32_t seed = 2026;
    for (const ChipSong& song : chipSongs()) {
        std::ofstream out(std::filesystem::path(dir) / (song.name + ".mml"), std::ios::binary);
        out << chipSongText(song, seed++);
        // A file that cannot be opened or written stops the loop with false; the files written
        // before it stay.
        if (!out) return false;
    }
    return true;
}

}  // namespace tonequill::preview
