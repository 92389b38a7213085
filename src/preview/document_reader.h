#pragma once

#include <string_view>

#include "preview/preview_document.h"

namespace tonequill::preview {

// Reads a document in the driver's MML dialect: the header lines, E(n),
// DPCM, N163(n), FDSC(n), VRC7(n), Sub(n) and BGM(0) blocks, and in the
// tracks notes, rests, ties, lengths, octaves, tempo, volume, the envelope
// switches, voices, detune, transpose, gate, the chips' wave and channel
// commands, driver loops "[ : ]n", calls "S n" and the song loop "L".
// Anything else throws PreviewError naming its line and column.
PreviewDocument readPreviewDocument(std::string_view text);

// The bytes the compiler stores for the body of one E(n){...}: the release
// offset first, then values, holds and loop bytes. Throws PreviewError (with
// `line` and `column` of the body) on a token it cannot read.
EnvelopeBytes envelopeBytes(std::string_view body, int32_t line, int32_t column);

}  // namespace tonequill::preview
