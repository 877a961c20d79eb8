// SPDX-License-Identifier: BSD-2-Clause
// The kernel a scale mode names, for the plane scaler and the bitmap scalers.
#pragma once

#include "QZ_DataProcess.h"

namespace qz {

enum class ScaleKernel { kNone, kNearest, kBilinear, kBicubic };

// Bicubic exists for the 32-bit bitmap scaler only; every other scaler
// treats it as a mode it does not handle.
inline ScaleKernel ScaleKernelFor(int mode) {
    switch (mode) {
        case QZ_SCALE_BILINEAR:
        case QZ_SCALE_BILINEAR_2:
            return ScaleKernel::kBilinear;
        case QZ_SCALE_NEAREST:
            return ScaleKernel::kNearest;
        case QZ_SCALE_BICUBIC:
            return ScaleKernel::kBicubic;
        default:
            return ScaleKernel::kNone;
    }
}

}  // namespace qz
