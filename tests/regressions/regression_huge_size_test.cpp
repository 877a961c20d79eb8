// SPDX-License-Identifier: BSD-2-Clause
// Watermark sizes near the 32-bit limit, from a resource header or a
// placement rectangle: the loaders must refuse them without overflowing
// their byte counts (which UndefinedBehaviorSanitizer reports).
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

#include "QZ_Resource.h"
#include "support/case_names.h"
#include "support/fake_decoder.h"
#include "support/video_process_inspector.h"
#include "video/video_process.h"
#include "watermark/watermark_sources.h"

namespace {

struct HugeCase {
    int32_t w, h;
};

class RegressionHugeSize : public ::testing::TestWithParam<HugeCase> {};

// The resource announces w x h planes but holds a few bytes only.
TEST_P(RegressionHugeSize, ResourceHeaderIsRefused) {
    const HugeCase c = GetParam();
    std::vector<uint8_t> res(64, 0);
    const int32_t fields[3] = {40, c.w, c.h};
    std::memcpy(res.data() + 14, fields, sizeof fields);
    ASSERT_EQ(QZRegisterResource(nullptr, L"Y41A", L"huge", res.data(), res.size()), 1);
    qztest::FakeVideoDecoder decoder(64, 48);
    qz::VideoProcess vp(&decoder, nullptr);
    vp.SetWatermarkResource(nullptr, L"huge", static_cast<const RECT*>(nullptr), 100);
    EXPECT_FALSE(qztest::Inspect(vp).resourceWatermark().picture);
    QZRegisterResource(nullptr, L"Y41A", L"huge", nullptr, 0);
}

// A small bitmap placed in a rectangle of w x h.
TEST_P(RegressionHugeSize, RectangleIsRefused) {
    const HugeCase c = GetParam();
    const BITMAPINFOHEADER hdr = wmtest::Header(2, 2, 20);
    std::vector<uint8_t> bmp(40 + wmtest::PlaneBytes(2, 2), 200);
    std::memcpy(bmp.data(), &hdr, sizeof hdr);
    qztest::FakeVideoDecoder decoder(64, 48);
    qz::VideoProcess vp(&decoder, nullptr);
    const RECT r{0, 0, c.w, c.h};
    vp.SetWatermarkImage(reinterpret_cast<const BITMAPINFOHEADER*>(bmp.data()), nullptr, &r, 100);
    EXPECT_FALSE(qztest::Inspect(vp).imageWatermark().picture);
}

// The first case is the resource header the resource-watermark fuzzer found.
INSTANTIATE_TEST_SUITE_P(, RegressionHugeSize,
                         ::testing::Values(HugeCase{INT_MAX, INT_MAX}, HugeCase{INT_MAX, 2}, HugeCase{2, INT_MAX},
                                           HugeCase{1 << 30, 1 << 30}, HugeCase{65536, 65536}),
                         qztest::NameBy([](const HugeCase& c) { return qztest::SizeName(c.w, c.h); }));

}  // namespace
