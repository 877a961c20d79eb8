// SPDX-License-Identifier: BSD-2-Clause
// The exports: null objects, null decoders, stored settings, destruction and
// the module path registered at load.
#include <gtest/gtest.h>

#include <cwchar>
#include <string>

#include "QZ_DataProcess.h"
#include "interface/entry.h"
#include "platform/log.h"
#include "support/fake_audio_decoder.h"
#include "support/fake_decoder.h"
#include "video/video_process.h"

using qztest::FakeVideoDecoder;

namespace {

// Counts destructions, to show that destroy reaches the whole object.
class CountingVideoProcess : public qz::VideoProcess {
public:
    // The counter is borrowed, so it must outlive the object. The null second argument leaves the
    // process without an output target.
    CountingVideoProcess(VideoDecoder* d, int* counter) : VideoProcess(d, nullptr), counter_(counter) {}
    // Runs only when the delete reaches the derived type through a virtual destructor, which is
    // what the count proves.
    ~CountingVideoProcess() override { ++*counter_; }

private:
    int* counter_;
};

}  // namespace

TEST(Exports, CreateWithNullDecoderReturnsNull) {
    OutputTarget target{640, 480, 2, 1};
    EXPECT_EQ(PCCreateVideoProcess(nullptr, nullptr), nullptr);
    EXPECT_EQ(PCCreateVideoProcess(nullptr, &target), nullptr);
    EXPECT_EQ(PCCreateAudioProcess(nullptr, 0, 0, 0), nullptr);
    EXPECT_EQ(PCCreateAudioProcess(nullptr, 48000, 2, 16), nullptr);
}

TEST(Exports, NullObjectIsIgnored) {
    RECT r{0, 0, 10, 10};
    BITMAPINFOHEADER bi{};
    PCDestroyVideoProcess(nullptr);
    PCDestroyAudioProcess(nullptr);
    PCSetCropRect(nullptr, &r);
    PCSetVideoBrightness(nullptr, 1);
    PCSetContrast(nullptr, 1);
    PCSetVideoSaturation(nullptr, 1);
    PCSetWatermarkResource(nullptr, nullptr, L"X", &r, 50);
    PCSetVolum(nullptr, 50);
    PCSetWatermarkHideFlag(nullptr, 1);
    // The folder is not meant to exist, so no picture could be left behind even if the call got as
    // far as opening the file.
    EXPECT_EQ(PCCapturePicture(nullptr, L"/nonexistent-dir/x.bmp", 0, 0), 0);
    PCSetExFilterFlag(nullptr, 1);
    PCSetFlipFlag(nullptr, 1);
    PCSetWatermarkImage(nullptr, &bi, nullptr, &r, 50);
    PCSetWatermarkResourceAlign(nullptr, nullptr, L"X", 1, 50);
    PCSetWatermarkImageAlign(nullptr, &bi, nullptr, 1, 50);
}

TEST(Exports, SettersStoreValuesUnchanged) {
    FakeVideoDecoder dec(64, 48);
    VideoDecoder* p = PCCreateVideoProcess(&dec, nullptr);
    ASSERT_NE(p, nullptr);
    // An unchecked downcast, valid because the object behind the returned interface is a
    // qz::VideoProcess. It gives access to the stored fields, which the exports do not report.
    auto* vp = static_cast<qz::VideoProcess*>(p);
    PCSetVideoBrightness(p, -1000);
    // The values are deliberately extreme: a setter that clamped or masked its argument would fail
    // the comparisons below.
    PCSetContrast(p, 12345);
    PCSetVideoSaturation(p, INT32_MIN);
    PCSetExFilterFlag(p, 0x7FFFFFFF);
    PCSetFlipFlag(p, -1);
    EXPECT_EQ(vp->brightness, -1000);
    EXPECT_EQ(vp->contrast, 12345);
    EXPECT_EQ(vp->saturation, INT32_MIN);
    EXPECT_EQ(vp->filterFlags, 0x7FFFFFFF);
    EXPECT_EQ(vp->flipFlags, -1);
    RECT r{0, 0, 32, 24};
    PCSetCropRect(p, &r);
    // The crop shows in the reported format at once, with no frame fetched in between: 32 - 0 =
    // 32.
    EXPECT_EQ(p->GetFormat()->width, 32);
    PCSetCropRect(p, nullptr);
    // A null rectangle removes the crop, so the decoder's own width of 64 is back.
    EXPECT_EQ(p->GetFormat()->width, 64);
    PCDestroyVideoProcess(p);
}

TEST(Exports, HideFlag) {
    FakeVideoDecoder dec(8, 8);
    VideoDecoder* p = PCCreateVideoProcess(&dec, nullptr);
    auto* vp = static_cast<qz::VideoProcess*>(p);
    EXPECT_EQ(vp->resourceWatermarkShown, 1);
    // Any nonzero value has to hide, including negative ones and INT32_MIN. Each turn first shows
    // the watermark again, so a value that did nothing would be caught instead of passing on the
    // previous turn's state.
    for (int32_t hide : {1, -1, 2, INT32_MIN}) {
        PCSetWatermarkHideFlag(p, 0);
        EXPECT_EQ(vp->resourceWatermarkShown, 1);
        PCSetWatermarkHideFlag(p, hide);
        EXPECT_EQ(vp->resourceWatermarkShown, 0) << hide;
    }
    PCDestroyVideoProcess(p);
}

TEST(Exports, EitherDestroyDeletesEitherKind) {
    FakeVideoDecoder dec(8, 8);
    int destroyed = 0;
    // The destroy calls take an untyped pointer, so the compiler cannot adjust the address for
    // them. The cast passes the VideoDecoder address, the same kind of pointer
    // PCCreateVideoProcess returns.
    PCDestroyAudioProcess(static_cast<VideoDecoder*>(new CountingVideoProcess(&dec, &destroyed)));
    PCDestroyVideoProcess(static_cast<VideoDecoder*>(new CountingVideoProcess(&dec, &destroyed)));
    EXPECT_EQ(destroyed, 2);

    // Objects that own pictures, crops and targets: the sanitizer build shows
    // any leak.
    OutputTarget target{32, 32, 2, 5};
    VideoDecoder* v = PCCreateVideoProcess(&dec, &target);
    RECT r{1, 1, 6, 6};
    PCSetCropRect(v, &r);
    PCSetContrast(v, 5);
    // Fetching a frame makes the process do its crop, scaling and contrast work first, so the
    // destroy below meets an object that has been used and not just created.
    v->GetFrame();
    PCDestroyAudioProcess(v);

    qztest::FakeAudioDecoder adec(44100, 2, 16);
    AudioDecoder* a = PCCreateAudioProcess(&adec, 48000, 1, 16);
    ASSERT_NE(a, nullptr);
    PCDestroyVideoProcess(a);
    // Zeros ask for no conversion, so destruction is covered both with and without a format
    // change. The variable is free for reuse because the first object is already gone.
    a = PCCreateAudioProcess(&adec, 0, 0, 0);
    PCDestroyAudioProcess(a);
}

TEST(ModuleEntry, PathRegisteredOnceAtLoad) {
    // No test calls the registration itself, so a count of one means it ran at load and was not
    // repeated by the exports.
    EXPECT_EQ(qz::LogRegistrationCount(), 1);
    const std::wstring path = qz::LoggedModulePath();
    EXPECT_EQ(path, std::wstring(qz::g_modulePath));
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path[0], L'/');  // absolute
    // Ties the test to the name of the binary that holds the code: renaming that target, or moving
    // the code to another module, breaks this line.
    EXPECT_NE(path.find(L"test_interface"), std::wstring::npos);
    // A checkout in a very deep folder can fail here, because the full path has to stay under 511
    // characters.
    EXPECT_LT(path.size(), 511u);
}
