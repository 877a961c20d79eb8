// SPDX-License-Identifier: BSD-2-Clause
// Mode dispatch of the bitmap scalers.
#include "QZ_Pixel.h"

#include "scale/scale_mode.h"

namespace qz {

// Returns the chosen scaler's own result, so 0 has two causes: a mode without a kernel, or
// bilinear refusing a target one pixel wide or high.
int32_t ScaleDib32(const PlaneView& src, const PlaneView& dst, int32_t mode) {
    switch (ScaleKernelFor(mode)) {
        case ScaleKernel::kBilinear:
            return ScaleDib32Bilinear(src, dst);
        case ScaleKernel::kNearest:
            return ScaleDib32Nearest(src, dst);
        case ScaleKernel::kBicubic:
            return ScaleDib32Bicubic(src, dst);
        case ScaleKernel::kNone:
            break;
    }
    return 0;
}

int32_t ScaleDib8(const PlaneView& src, const PlaneView& dst, int32_t mode) {
    switch (ScaleKernelFor(mode)) {
        case ScaleKernel::kBilinear:
            return ScaleDib8Bilinear(src, dst);
        case ScaleKernel::kNearest:
            // This scaler counts rows from the start of memory, the bilinear one from the end, so
            // the mode also decides how y is read.
            return ScaleDib8Nearest(src, dst);
        // Bicubic exists for 32-bit only; here it returns 0 with the target untouched.
        case ScaleKernel::kBicubic:
        case ScaleKernel::kNone:
            break;
    }
    return 0;
}

}  // namespace qz
