// Reads the sound-register log of a rendered song (lines "F<frame>: aaaa=vv
// ..." on standard input) and prints the pitch and the on/off state of the
// first channel of a chip that the renderer does not play, as the registers
// stand after `frame` frames: "hz=F on=1|0".
// usage: reg-pitch fds|vrc7|mmc5 FRAME < log
// FDS: 12-bit pitch P in $4082/$4083, f = CPU x P / 2^22 (64-step wave),
// sounding while $4083 bit 7 is clear, the gain in $4080 is above 0 and a
// carrier wave has been written to $4040-$407F (all 0 there is silence).
// VRC7: registers chosen at $9010 and written at $9030: F-number in $10 and
// bit 0 of $20, block in bits 1-3 of $20, key-on bit 4; f = 49716 x F / 2^(19 - block),
// sounding while keyed on and the volume attenuation in $30 is below 15.
// MMC5: 11-bit period t in $5002/$5003, f = CPU / (16 (t + 1)), sounding while
// the volume in $5000 is above 0.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <sstream>
#include <string>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: reg-pitch fds|vrc7|mmc5 FRAME < log\n";
        return 2;
    }
    const std::string chip = argv[1];
    const long last = std::atol(argv[2]);
    std::map<unsigned, unsigned> reg;
    std::map<unsigned, unsigned> vrc7;
    unsigned selected = 0;
    bool fdsWave = false;
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line.size() < 2 || line[0] != 'F') continue;
        if (std::atol(line.c_str() + 1) > last) break;
        std::istringstream words(line.substr(line.find(':') + 1));
        std::string word;
        while (words >> word) {
            const auto eq = word.find('=');
            if (eq == std::string::npos) continue;
            const unsigned address = static_cast<unsigned>(std::stoul(word.substr(0, eq), nullptr, 16));
            const unsigned value = static_cast<unsigned>(std::stoul(word.substr(eq + 1), nullptr, 16));
            if (address == 0x9010) {
                selected = value;
            } else if (address == 0x9030) {
                vrc7[selected] = value;
            } else {
                reg[address] = value;
                if (address >= 0x4040 && address <= 0x407F && value != 0) fdsWave = true;
            }
        }
    }
    constexpr double cpu = 1789773.0;
    double hz = 0;
    bool on = false;
    if (chip == "fds") {
        const unsigned p = (reg[0x4083] & 0x0F) << 8 | reg[0x4082];
        hz = cpu * p / 4194304.0;
        on = (reg[0x4083] & 0x80) == 0 && (reg[0x4080] & 0x3F) > 0 && fdsWave;
    } else if (chip == "vrc7") {
        const unsigned fnum = (vrc7[0x20] & 1) << 8 | vrc7[0x10];
        const int block = static_cast<int>((vrc7[0x20] >> 1) & 7);
        hz = 49716.0 * fnum / std::pow(2.0, 19 - block);
        on = (vrc7[0x20] & 0x10) != 0 && (vrc7[0x30] & 0x0F) < 15;
    } else if (chip == "mmc5") {
        const unsigned t = (reg[0x5003] & 7) << 8 | reg[0x5002];
        hz = cpu / (16.0 * (t + 1));
        on = (reg[0x5000] & 0x0F) > 0;
    } else {
        std::cerr << "reg-pitch: unknown chip " << chip << "\n";
        return 2;
    }
    std::printf("hz=%.2f on=%d\n", hz, on ? 1 : 0);
    return 0;
}
