// SPDX-License-Identifier: BSD-2-Clause
// The per-sample arithmetic that the plain picture rows and the whole-picture
// reference loops share.
#pragma once

#include <cstdint>

namespace qz {

inline uint8_t Clamp(int64_t v, int lo, int hi) { return uint8_t(v < lo ? lo : v > hi ? hi : v); }

// s weighted by a / 255 over t; 64 bits, so that any weight of an opacity the
// callers did not range-check is formed exactly, and the sum is stored modulo 256.
inline uint8_t Mix(int64_t s, int64_t t, int64_t a) { return uint8_t(s * a / 255 + t * (255 - a) / 255); }

}  // namespace qz
