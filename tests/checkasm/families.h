// SPDX-License-Identifier: BSD-2-Clause
// Every kernel family, for the checks that walk all of them.
#pragma once

#include "audio/resample_kernels.h"
#include "audio/volume_kernels.h"
#include "picture/picture_kernels.h"
#include "picture/tone_kernels.h"
#include "picture/turn_kernels.h"
#include "scale/plane_kernels.h"
#include "snapshot/yv12_to_rgb_kernels.h"
#include "watermark/rgb32_to_yv12_alpha_kernels.h"

namespace checkasm {

// f(name, family) for each family.
template <class F>
void ForEachFamily(F f) {
    f("plane scaler", qz::PlaneKernelFamily());
    f("picture", qz::PictureKernelFamily());
    f("turn", qz::TurnKernelFamily());
    f("tone", qz::ToneKernelFamily());
    f("YV12 to RGB24", qz::Yv12ToRgb24KernelFamily());
    f("RGB32 to YV12 with alpha", qz::Rgb32ToYv12AlphaKernelFamily());
    f("volume", qz::VolumeKernelFamily());
    f("resample", qz::ResampleKernelFamily());
}

}  // namespace checkasm
