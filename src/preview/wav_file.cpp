/*
 * Packs 16-bit mono samples into a whole RIFF WAVE file in memory: a fixed 44-byte header with one
 * 16-byte PCM format chunk and the data chunk's size, then the samples, every field little-endian.
 */
#include "preview/wav_file.h"

namespace tonequill::preview {
namespace {

// Lowest byte first.
void put32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}
void put16(std::string& out, uint16_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8);
}

}  // namespace

std::string wavBytes(const std::vector<int16_t>& samples, int32_t sampleRate) {
    // 44100 samples give 88200 data bytes, and the RIFF size 36 + 88200 = 88236 counts everything
    // after its own field.
    const uint32_t dataBytes = static_cast<uint32_t>(samples.size() * 2);
    std::string out;
    out.reserve(44 + dataBytes);
    out += "RIFF";
    put32(out, 36 + dataBytes);
    out += "WAVEfmt ";
    put32(out, 16);
    put16(out, 1);  // PCM
    put16(out, 1);  // mono
    put32(out, static_cast<uint32_t>(sampleRate));
    put32(out, static_cast<uint32_t>(sampleRate) * 2);
    put16(out, 2);
    put16(out, 16);
    out += "data";
    put32(out, dataBytes);
    // Grows the string to its final size so the samples can be written in place through a pointer.
    out.resize(44 + dataBytes);
    char* at = out.data() + 44;
    for (int16_t s : samples) {
        const auto u = static_cast<uint16_t>(s);
        *at++ = static_cast<char>(u & 0xFF);
        *at++ = static_cast<char>(u >> 8);
    }
    return out;
}

}  // namespace tonequill::preview
