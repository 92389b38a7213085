#pragma once

// What the NES sound driver and its MML compiler accept, in one place: the
// ranges, byte costs and chip set-up that every document must keep to. The
// conversion's own rules live in the stages; they ask this file where the
// driver draws its lines.

#include <cstdint>

namespace tonequill::driver {

// ---- Tempo and timebase ------------------------------------------------

// ---- Octaves -----------------------------------------------------------

// ---- Chips and their set-up --------------------------------------------

// ---- Envelopes ---------------------------------------------------------

// ---- Song size ---------------------------------------------------------

}  // namespace tonequill::driver
