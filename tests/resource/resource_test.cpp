// SPDX-License-Identifier: BSD-2-Clause
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "QZ_DataProcess.h"
#include "QZ_Resource.h"
#include "platform/resource.h"
#include "support/fake_decoder.h"
#include "support/video_process_inspector.h"
#include "video/video_process.h"

namespace {

constexpr int kW = 40, kH = 30;

std::vector<uint8_t> EmbeddedLogo(const wchar_t* name) {
    qz::platform::Resource r;
    if (!qz::platform::FindResource(nullptr, L"Y41A", name, &r)) return {};
    const uint8_t* p = static_cast<const uint8_t*>(r.data);
    return std::vector<uint8_t>(p, p + r.size);
}

// A 40 x 30 decoder with a mid-grey frame, wrapped without an output target.
class EmbeddedWatermark : public testing::Test {
protected:
    void SetUp() override {
        std::memset(decoder_.frame.data() + 40, 50, kW * kH);
        process_ = PCCreateVideoProcess(&decoder_, nullptr);
        ASSERT_NE(process_, nullptr);
    }
    void TearDown() override { PCDestroyVideoProcess(process_); }

    const qz::VideoProcess& Process() const { return *static_cast<const qz::VideoProcess*>(process_); }
    static uint8_t Y(const YV12Picture* p, int r, int c) { return reinterpret_cast<const uint8_t*>(p)[40 + r * kW + c]; }
    static uint8_t V(const YV12Picture* p, int r, int c) {
        return reinterpret_cast<const uint8_t*>(p)[40 + kW * kH + r * (kW / 2) + c];
    }
    static uint8_t U(const YV12Picture* p, int r, int c) {
        return reinterpret_cast<const uint8_t*>(p)[40 + kW * kH + (kW / 2) * (kH / 2) + r * (kW / 2) + c];
    }

    // The logo (left half Y 235, right half Y 81, V 240, U 90, top half
    // opaque) is 32 x 24 at the top left of the frame.
    void ExpectLogoDrawn(const YV12Picture* out) {
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(Y(out, 0, 0), 235);
        EXPECT_EQ(Y(out, 2, 2), 235);
        EXPECT_EQ(Y(out, 2, 28), 81);
        EXPECT_EQ(Y(out, 20, 5), 50);   // transparent part of the logo
        EXPECT_EQ(Y(out, 27, 35), 50);  // outside it
        EXPECT_EQ(V(out, 0, 0), 240);
        EXPECT_EQ(U(out, 0, 0), 90);
        EXPECT_EQ(V(out, 14, 19), 128);
    }

    qztest::FakeVideoDecoder decoder_{kW, kH};
    VideoDecoder* process_ = nullptr;
};

TEST_F(EmbeddedWatermark, EmbeddedBytesAreTheFile) {
    std::ifstream in(QZ_LOGO_FILE, std::ios::binary);
    const std::vector<uint8_t> file{std::istreambuf_iterator<char>(in), {}};
    ASSERT_EQ(file.size(), 174u);
    EXPECT_EQ(EmbeddedLogo(L"LOGO"), file);
    EXPECT_EQ(EmbeddedLogo(QZ_MAKEINTRESOURCE(42)), file);
}

TEST_F(EmbeddedWatermark, IsLoadedAndDrawnByTheFramePipeline) {
    PCSetWatermarkResourceAlign(process_, nullptr, L"LOGO", 1, 100);
    ASSERT_TRUE(qztest::Inspect(Process()).resourceWatermark().picture);
    EXPECT_EQ(qztest::Inspect(Process()).resourceWatermark().picture.get()->header.biWidth, 32);
    EXPECT_EQ(qztest::Inspect(Process()).resourceWatermark().picture.get()->header.biHeight, 24);
    ExpectLogoDrawn(process_->GetFrame());

    PCSetWatermarkHideFlag(process_, 1);
    EXPECT_EQ(Y(process_->GetFrame(), 2, 2), 50);
}

TEST_F(EmbeddedWatermark, IntegerIdentifierFindsTheSameResource) {
    PCSetWatermarkResourceAlign(process_, nullptr, QZ_MAKEINTRESOURCE(42), 1, 100);
    ExpectLogoDrawn(process_->GetFrame());
}

TEST_F(EmbeddedWatermark, TruncatedResourceIsRefusedAndThePreviousOneKept) {
    std::vector<uint8_t> truncated = EmbeddedLogo(L"LOGO");
    ASSERT_FALSE(truncated.empty());
    truncated.pop_back();
    ASSERT_EQ(QZRegisterResource(nullptr, L"Y41A", L"TRUNCATED", truncated.data(), truncated.size()), 1);

    PCSetWatermarkResourceAlign(process_, nullptr, L"LOGO", 1, 100);
    const YV12Picture* before = qztest::Inspect(Process()).resourceWatermark().picture.get();
    ASSERT_NE(before, nullptr);
    PCSetWatermarkResourceAlign(process_, nullptr, L"TRUNCATED", 1, 100);
    EXPECT_EQ(qztest::Inspect(Process()).resourceWatermark().picture.get(), before);
    ExpectLogoDrawn(process_->GetFrame());
    QZRegisterResource(nullptr, L"Y41A", L"TRUNCATED", nullptr, 0);
}

}  // namespace
