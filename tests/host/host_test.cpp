// SPDX-License-Identifier: BSD-2-Clause
// A host that knows only the public header and the shared library (and the
// tests' decoder, which uses nothing else).
#include <cstdio>

#include "QZ_DataProcess.h"
#include "support/fake_decoder.h"

namespace {

int failures = 0;
#define CHECK(cond)                                                  \
    do {                                                             \
        if (!(cond)) {                                               \
            std::fprintf(stderr, "%s:%d: %s\n", __FILE__, __LINE__, #cond); \
            ++failures;                                              \
        }                                                            \
    } while (0)

}  // namespace

int main() {
    // A 720 x 576 frame of mid grey.
    qztest::FakeVideoDecoder decoder(720, 576);
    decoder.frame = qztest::MakePicture(720, 576, 128, 128, 128);
    OutputTarget target = {640, 480, QZ_SCALE_BILINEAR, QZ_ASPECT_SOURCE};
    VideoDecoder* process = PCCreateVideoProcess(&decoder, &target);
    CHECK(process != nullptr);
    CHECK(process->GetFormat()->width == 640);
    CHECK(process->GetFormat()->height == 480);
    RECT crop = {100, 50, 420, 290};
    PCSetCropRect(process, &crop);
    PCSetVideoBrightness(process, 10);
    YV12Picture* out = process->GetFrame();
    CHECK(out != nullptr && out->header.biWidth == 640 && out->header.biHeight == 480);
    CHECK(process->GetFormat()->width == 640);
    PCDestroyVideoProcess(process);
    std::printf(failures == 0 ? "host test passed\n" : "host test FAILED\n");
    return failures == 0 ? 0 : 1;
}
