// SPDX-License-Identifier: BSD-2-Clause
// JPEG captures decoded again with libjpeg-turbo and compared with the BMP
// capture of the same frame.
#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "snapshot/dib_image.h"
#include "snapshot/jpeg_library.h"
#include "snapshot/snapshot_test_util.h"
#include "support/case_names.h"
#include "support/fake_decoder.h"
#include "video/video_process.h"

namespace {

using snaptest::ReadFile;
using snaptest::TempDir;

// Smooth, colourful content: little JPEG loss, and any row skew or channel
// misalignment shows up as large errors.
void FillSmooth(std::vector<uint8_t>& frame, int w, int h) {
    // The frame must already be large enough. Luma starts 40 bytes in, followed by v and then u,
    // the YV12 plane order; swapping the two would exchange the colour casts.
    const int cw = (w + 1) / 2, ch = (h + 1) / 2;
    uint8_t* y = frame.data() + 40;
    uint8_t* v = y + size_t(w) * h;
    uint8_t* u = v + size_t(cw) * ch;
    // Gentle slopes whatever the size; a pink cast keeps the channels apart.
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c) y[r * w + c] = uint8_t(60 + c * 100 / std::max(w, 12) + r * 60 / std::max(h, 12));
    // Chroma stays in narrow bands, u from 100 to 119 and v from 141 to 160, so the two never
    // meet. The minimum divisors of 6 keep the steps small in tiny pictures.
    for (int r = 0; r < ch; ++r)
        for (int c = 0; c < cw; ++c) {
            u[r * cw + c] = uint8_t(100 + r * 20 / std::max(ch, 6));
            v[r * cw + c] = uint8_t(160 - c * 20 / std::max(cw, 6));
        }
}

// Starts as a failed result: zero size and no pixels until decoding fills it in.
struct Decoded {
    int width = 0, height = 0, subsampling = -1;
    std::vector<uint8_t> bgr;  // top-down, 3 bytes per pixel, no padding
};

// Reads the header first, because the pixel buffer is sized from it. Pitch 0 asks TurboJPEG for
// tightly packed rows and flags 0 for top-down order. If decompression fails the pixels are
// cleared, so callers can test for an empty vector.
Decoded Decode(const std::vector<uint8_t>& jpeg) {
    Decoded d;
    tjhandle tj = tjInitDecompress();
    int colourspace = 0;
    if (tjDecompressHeader3(tj, jpeg.data(), jpeg.size(), &d.width, &d.height, &d.subsampling, &colourspace) == 0) {
        d.bgr.resize(size_t(d.width) * d.height * 3);
        if (tjDecompress2(tj, jpeg.data(), jpeg.size(), d.bgr.data(), d.width, 0, d.height, TJPF_BGR, 0) != 0)
            d.bgr.clear();
    }
    tjDestroy(tj);
    return d;
}

class JpegCapture : public ::testing::TestWithParam<std::pair<int, int>> {};

// Captures one frame twice, as BMP (second argument 0) and as JPEG (1), then measures how far the
// decoded JPEG is from the BMP pixels.
TEST_P(JpegCapture, DecodesToTheBmpCaptureWithinTolerance) {
    const auto [w, h] = GetParam();
    TempDir dir;
    qztest::FakeVideoDecoder decoder(w, h);
    FillSmooth(decoder.frame, w, h);
    qz::VideoProcess process(&decoder, nullptr);
    const auto bmpPath = dir / "frame.bmp", jpgPath = dir / "frame.jpg";
    ASSERT_EQ(process.CapturePicture(bmpPath.wstring().c_str(), 0, 0), 1);
    ASSERT_EQ(process.CapturePicture(jpgPath.wstring().c_str(), 1, 0), 1);

    const auto bmp = ReadFile(bmpPath);
    const auto jpeg = ReadFile(jpgPath);
    // Must come before the marker checks: with fewer than two bytes, size() - 2 would wrap around
    // to a huge index.
    ASSERT_GE(jpeg.size(), 4u);
    // A JPEG stream opens with the start-of-image marker FF D8 and closes with the end-of-image
    // marker FF D9, so a cut-off file fails here.
    EXPECT_EQ(jpeg[0], 0xFF);
    EXPECT_EQ(jpeg[1], 0xD8);
    EXPECT_EQ(jpeg[jpeg.size() - 2], 0xFF);
    EXPECT_EQ(jpeg[jpeg.size() - 1], 0xD9);

    const Decoded d = Decode(jpeg);
    // These are fatal checks because the loops below index the decoded pixels by w and h.
    ASSERT_EQ(d.width, w);
    ASSERT_EQ(d.height, h);
    EXPECT_EQ(d.subsampling, TJSAMP_420);
    ASSERT_FALSE(d.bgr.empty());

    const size_t stride = size_t(3 * w + 3) & ~size_t(3);
    int worst = 0;
    long total = 0;
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < 3 * w; ++c) {
            // Pixels follow 14 + 40 header bytes, and the BMP is bottom-up while the decoded
            // picture is top-down. For 5 x 5 the top row starts at 54 + 4 * 16 = 118.
            const int want = bmp[54 + size_t(h - 1 - r) * stride + c];
            const int got = d.bgr[size_t(r) * 3 * w + c];
            worst = std::max(worst, std::abs(want - got));
            total += std::abs(want - got);
        }
    // The limit on the worst byte catches a local fault such as one skewed row; the limit on the
    // mean catches a small shift across the whole picture.
    EXPECT_LE(worst, 12) << w << "x" << h;
    EXPECT_LE(double(total) / (3.0 * w * h), 3.0) << w << "x" << h;
}

// Widths 4 and 5 have no and one pad byte per row.
INSTANTIATE_TEST_SUITE_P(, JpegCapture,
                         ::testing::Values(std::pair{4, 4}, std::pair{5, 5}, std::pair{5, 3}, std::pair{1, 1},
                                           std::pair{37, 21}, std::pair{64, 48}),
                         qztest::NameBy([](const std::pair<int, int>& s) {
                             return qztest::SizeName(s.first, s.second);
                         }));

// The second call must return the same pointer, so the binding is kept rather than built anew.
TEST(JpegLibrary, BindingIsLoadedOnceWithEveryEntryPoint) {
    const qz::JpegLibrary* lib = qz::GetJpegLibrary();
    ASSERT_NE(lib, nullptr);
    EXPECT_NE(lib->module, nullptr);
    EXPECT_NE(lib->compress, nullptr);
    EXPECT_NE(lib->decompress, nullptr);
    EXPECT_EQ(qz::GetJpegLibrary(), lib);
}

// Creates a 24-bit image and fills it by memory row, skipping pad bytes. For 5 x 7 the values run
// from 40 to 40 + 24 + 14 = 78, so no byte wraps.
void Gradient(qz::DibImage& image, int w, int h) {
    ASSERT_EQ(image.Create(w, h, 24), 1);
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < 3 * w; ++c) image.bits()[size_t(r) * image.stride() + c] = uint8_t(40 + 4 * r + c);
}

// Width 5 gives 15 colour bytes and 1 pad byte per row, so mixing up the padded image stride with
// the packed decoder rows would break the comparison. Both sides decode the same JPEG, so they
// must match exactly; the source only has to be near.
TEST(JpegLibrary, ReadJpegFillsABottomUpImage) {
    TempDir dir;
    qz::DibImage source;
    Gradient(source, 5, 7);
    const auto path = dir / "g.jpg";
    ASSERT_EQ(qz::WriteJpeg(source, path.wstring().c_str(), 0), 1);
    const auto jpeg = ReadFile(path);
    const Decoded d = Decode(jpeg);
    ASSERT_EQ(d.width, 5);

    qz::DibImage image;
    ASSERT_EQ(qz::ReadJpeg(jpeg.data(), jpeg.size(), &image), 1);
    EXPECT_EQ(image.Width(), 5);
    EXPECT_EQ(image.Height(), 7);
    EXPECT_EQ(image.BitCount(), 24);
    // The first row in memory is the decoded picture's bottom row.
    for (int r = 0; r < 7; ++r)
        for (int c = 0; c < 15; ++c)
            ASSERT_EQ(image.bits()[size_t(6 - r) * image.stride() + c], d.bgr[size_t(r) * 15 + c]) << r << "," << c;
    // And close to what was written.
    for (int i = 0; i < 15; ++i) EXPECT_NEAR(image.bits()[i], source.bits()[i], 8);
}

// Null data, zero length, bytes that are no JPEG and a null target must each return 0.
TEST(JpegLibrary, ReadJpegRejectsWhatIsNotAJpeg) {
    qz::DibImage image;
    const uint8_t junk[] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(qz::ReadJpeg(nullptr, 10, &image), 0);
    EXPECT_EQ(qz::ReadJpeg(junk, 0, &image), 0);
    EXPECT_EQ(qz::ReadJpeg(junk, sizeof junk, &image), 0);
    EXPECT_EQ(qz::ReadJpeg(junk, sizeof junk, nullptr), 0);
}

TEST(JpegLibrary, WriteJpegFailuresLeaveNoFile) {
    TempDir dir;
    const auto path = dir / "x.jpg";
    const std::wstring wide = path.wstring();

    qz::DibImage empty;
    EXPECT_EQ(qz::WriteJpeg(empty, wide.c_str(), 0), 0);
    qz::DibImage eightBit;
    ASSERT_EQ(eightBit.Create(4, 4, 8), 1);
    EXPECT_EQ(qz::WriteJpeg(eightBit, wide.c_str(), 0), 0);
    // Create accepts a width of 0, so the refusal checked here comes from WriteJpeg itself.
    qz::DibImage zeroWide;
    ASSERT_EQ(zeroWide.Create(0, 4, 24), 1);
    EXPECT_EQ(qz::WriteJpeg(zeroWide, wide.c_str(), 0), 0);
    EXPECT_FALSE(snaptest::fs::exists(path));

    qz::DibImage image;
    Gradient(image, 4, 4);
    EXPECT_EQ(qz::WriteJpeg(image, nullptr, 0), 0);
    // The missing directory must not be created on the way to failing.
    EXPECT_EQ(qz::WriteJpeg(image, (dir / "missing" / "x.jpg").wstring().c_str(), 0), 0);
    EXPECT_FALSE(snaptest::fs::exists(dir / "missing"));
    // A file name of 1100 characters is beyond the 255-byte limit of common Linux file systems.
    const std::wstring tooLong = dir.path().wstring() + L"/" + std::wstring(1100, L'j');
    EXPECT_EQ(qz::WriteJpeg(image, tooLong.c_str(), 0), 0);
    if (snaptest::fs::exists("/dev/full")) {
        // This device opens but refuses the data, so WriteJpeg has to report a failed write,
        // unlike WriteBmp, which returns 1 there.
        EXPECT_EQ(qz::WriteJpeg(image, L"/dev/full", 0), 0);
    }
    // The path refused earlier now succeeds, which shows that the images caused those failures,
    // not the path.
    EXPECT_EQ(qz::WriteJpeg(image, wide.c_str(), 0), 1);
}

}  // namespace
