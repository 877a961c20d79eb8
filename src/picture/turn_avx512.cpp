// SPDX-License-Identifier: BSD-2-Clause
// The AVX-512 table of the turn family takes the AVX2 row: a 16 x 16 block a
// lane, the four lanes of a zmm register need three extracts for every four
// 16-byte stores, which cost more than the wider interleaves save (measured
// in bench/bench_orientation.cpp).
#include "picture/turn_kernels.h"

namespace qz {

const TurnKernels kTurnKernels_AVX512 = {Transpose_AVX2};

}  // namespace qz
