#pragma once

// Sound from the driver model's frames: 44.1 kHz mono, every chip with a
// plain oscillator of its own kind (pulse with its duty, triangle, noise,
// DPCM samples, FDS and N163 waves, VRC6 pulse and saw, VRC7 two-operator
// voices, MMC5 pulse, Sunsoft 5B tone and noise).

#include <cstdint>
#include <map>
#include <vector>

#include "preview/frame_model.h"
#include "preview/preview_document.h"

namespace tonequill::preview {

constexpr int32_t kSampleRate = 44100;

// The bytes of each DPCM sample by its number (dmc/N.dmc); a sample missing
// here plays as a short click.
using DpcmData = std::map<int32_t, std::vector<uint8_t>>;

std::vector<int16_t> renderAudio(const PreviewDocument& doc, const PreviewFrames& frames, const DpcmData& samples);

// Where frame `frame` starts in the audio.
inline int64_t frameStartSample(int64_t frame) { return frame * kSampleRate / 60; }

}  // namespace tonequill::preview
