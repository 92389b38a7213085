#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tonequill::preview {

// A RIFF WAVE file of 16-bit mono samples, as bytes.
std::string wavBytes(const std::vector<int16_t>& samples, int32_t sampleRate);

}  // namespace tonequill::preview
