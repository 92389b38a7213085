// Estimates the loudness and the pitch of a stretch of a 16-bit PCM WAV file,
// for checking that a rendered document sounds and sounds at the right note.
// usage: wav-pitch FILE.wav [from-seconds=0.1] [length-seconds=0.3]
// Prints "rms=R hz=F" (F is 0 when no pitch is found, R is on the 0-32767 scale).
// The pitch is the first lag whose cumulative-mean-normalised difference
// dips below a threshold (the lag of the period, not of a multiple of it),
// refined by a parabola through its neighbours.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

namespace {

uint32_t little(const std::vector<unsigned char>& b, size_t at, int bytes) {
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | b[at + static_cast<size_t>(i)];
    return v;
}

struct Pcm {
    uint32_t rate = 0;
    std::vector<double> mono;
};

bool readWav(const std::string& path, Pcm& pcm) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<unsigned char> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (b.size() < 12 || std::string(b.begin(), b.begin() + 4) != "RIFF") return false;
    uint32_t channels = 0;
    uint32_t bits = 0;
    for (size_t at = 12; at + 8 <= b.size();) {
        const std::string id(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at) + 4);
        const size_t size = little(b, at + 4, 4);
        const size_t body = at + 8;
        if (id == "fmt " && body + 16 <= b.size()) {
            channels = little(b, body + 2, 2);
            pcm.rate = little(b, body + 4, 4);
            bits = little(b, body + 14, 2);
        } else if (id == "data" && channels > 0 && bits == 16) {
            const size_t frames = std::min(size, b.size() - body) / (2 * channels);
            pcm.mono.resize(frames);
            for (size_t f = 0; f < frames; ++f) {
                double sum = 0;
                for (uint32_t c = 0; c < channels; ++c) {
                    sum += static_cast<int16_t>(little(b, body + (f * channels + c) * 2, 2));
                }
                pcm.mono[f] = sum / channels;
            }
            return pcm.rate > 0;
        }
        at = body + size + (size & 1);
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: wav-pitch FILE.wav [from-seconds] [length-seconds]\n";
        return 2;
    }
    Pcm pcm;
    if (!readWav(argv[1], pcm)) {
        std::cerr << "wav-pitch: " << argv[1] << " is not a 16-bit PCM WAV file\n";
        return 1;
    }
    const double from = argc > 2 ? std::atof(argv[2]) : 0.1;
    const double length = argc > 3 ? std::atof(argv[3]) : 0.3;
    const auto first = static_cast<size_t>(from * pcm.rate);
    const auto count = static_cast<size_t>(length * pcm.rate);
    if (first + count > pcm.mono.size() || count < 64) {
        std::cerr << "wav-pitch: the file is shorter than the stretch asked for\n";
        return 1;
    }
    std::vector<double> x(pcm.mono.begin() + static_cast<long>(first),
                          pcm.mono.begin() + static_cast<long>(first + count));
    double mean = 0;
    for (double v : x) mean += v;
    mean /= static_cast<double>(x.size());
    double energy = 0;
    for (double& v : x) {
        v -= mean;
        energy += v * v;
    }
    const double rms = std::sqrt(energy / static_cast<double>(x.size()));

    // Periods from 25 Hz to 5 kHz, over a window half the stretch long.
    const size_t maxLag = std::min<size_t>(pcm.rate / 25, x.size() / 2);
    const size_t minLag = std::max<size_t>(2, pcm.rate / 5000);
    const size_t window = x.size() - maxLag;
    std::vector<double> d(maxLag + 2, 0.0);
    for (size_t lag = 1; lag <= maxLag + 1 && lag < x.size() - window; ++lag) {
        double sum = 0;
        for (size_t i = 0; i < window; ++i) {
            const double diff = x[i] - x[i + lag];
            sum += diff * diff;
        }
        d[lag] = sum;
    }
    std::vector<double> norm(d.size(), 1.0);
    double running = 0;
    for (size_t lag = 1; lag < d.size(); ++lag) {
        running += d[lag];
        norm[lag] = running > 0 ? d[lag] * static_cast<double>(lag) / running : 1.0;
    }
    double hz = 0;
    for (size_t lag = minLag; lag + 1 < norm.size(); ++lag) {
        if (norm[lag] >= 0.2) continue;
        while (lag + 2 < norm.size() && norm[lag + 1] < norm[lag]) ++lag;
        const double a = norm[lag - 1], b = norm[lag], c = norm[lag + 1];
        const double bend = a - 2 * b + c;
        const double shift = bend > 0 ? 0.5 * (a - c) / bend : 0.0;
        hz = pcm.rate / (static_cast<double>(lag) + shift);
        break;
    }
    if (rms < 1.0) hz = 0;
    std::printf("rms=%.1f hz=%.2f\n", rms, hz);
    return 0;
}
