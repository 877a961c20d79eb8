// SPDX-License-Identifier: BSD-2-Clause
// A host with a decoder of its own: 318x240 frames with a moving bar, shown
// at 640x360 with the source's shape, an image watermark in the bottom-right
// corner and the embedded resource watermark in the top-left corner. Writes a
// BMP snapshot of the decoder's frame and prints what it saw.
//
//   qz_video_example snapshot.bmp
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "QZ_DataProcess.h"

namespace {

constexpr int kWidth = 318;  // odd chroma width and padded BMP rows
constexpr int kHeight = 240;

// Grey frames (Y 100) with a bright bar that moves 10 pixels a frame.
class PatternDecoder : public VideoDecoder {
public:
    PatternDecoder() : frame_(40 + kWidth * kHeight + 2 * ChromaSize()) {
        format_.width = kWidth;
        format_.height = kHeight;
        BITMAPINFOHEADER header{};
        header.biSize = 40;
        header.biWidth = kWidth;
        header.biHeight = kHeight;
        header.biPlanes = 1;
        header.biBitCount = 12;
        header.biCompression = QZ_FOURCC_YV12;
        header.biSizeImage = uint32_t(frame_.size() - 40);
        std::memcpy(frame_.data(), &header, 40);
        Render();
    }

    int32_t Slot1(void*) override { return 0; }
    int32_t Slot2(int32_t, int32_t, int32_t) override { return 0; }
    VideoFormat* GetFormat() override { return &format_; }
    YV12Picture* GetPicture() override { return Picture(); }
    int32_t Slot5(double, int32_t) override { return 0; }
    int32_t Slot6(int32_t, int32_t, int32_t) override { return 0; }
    YV12Picture* GetFrame() override {
        ++number_;
        Render();
        return Picture();
    }
    int32_t Slot8(void*) override { return 0; }
    int32_t Slot9(void*) override { return 0; }

private:
    static int ChromaSize() { return ((kWidth + 1) / 2) * ((kHeight + 1) / 2); }
    YV12Picture* Picture() { return reinterpret_cast<YV12Picture*>(frame_.data()); }
    void Render() {
        uint8_t* y = frame_.data() + 40;
        std::memset(y, 100, size_t(kWidth) * kHeight);
        std::memset(y + kWidth * kHeight, 128, 2 * size_t(ChromaSize()));
        const int bar = (number_ * 10) % 100;
        for (int row = 0; row < kHeight; ++row) std::memset(y + row * kWidth + bar, 180, 8);
    }

    VideoFormat format_{};
    std::vector<uint8_t> frame_;
    int number_ = 0;
};

// A 64x16 white 32-bit bitmap, bottom-up BGRA: left half half-transparent,
// right half opaque.
std::vector<uint8_t> MakeWatermark() {
    const int w = 64, h = 16;
    std::vector<uint8_t> bitmap(40 + w * h * 4);
    BITMAPINFOHEADER header{};
    header.biSize = 40;
    header.biWidth = w;
    header.biHeight = h;
    header.biPlanes = 1;
    header.biBitCount = 32;
    header.biSizeImage = w * h * 4;
    std::memcpy(bitmap.data(), &header, 40);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = bitmap.data() + 40 + (y * w + x) * 4;
            p[0] = p[1] = p[2] = 255;
            p[3] = x < w / 2 ? 128 : 255;
        }
    return bitmap;
}

int LumaAt(YV12Picture* picture, int x, int y) {
    const uint8_t* luma = reinterpret_cast<const uint8_t*>(picture) + 40;
    return luma[y * picture->header.biWidth + x];
}

}  // namespace

int main(int argc, char** argv) {
    const std::string path = argc > 1 ? argv[1] : "snapshot.bmp";

    PatternDecoder decoder;
    OutputTarget target = {640, 360, QZ_SCALE_BILINEAR, QZ_ASPECT_SOURCE};
    VideoDecoder* video = PCCreateVideoProcess(&decoder, &target);
    if (video == nullptr) return 1;

    const std::vector<uint8_t> watermark = MakeWatermark();
    PCSetWatermarkImageAlign(video, reinterpret_cast<const BITMAPINFOHEADER*>(watermark.data()), nullptr,
                             9 /* bottom right */, 100);
    RECT badge = {8, 8, 72, 24};
    PCSetWatermarkResource(video, nullptr, L"BADGE", &badge, 100);

    YV12Picture* frame = nullptr;
    const int frames = 10;
    for (int i = 0; i < frames; ++i) frame = video->GetFrame();
    if (frame == nullptr) return 1;
    VideoFormat* format = video->GetFormat();
    std::printf("frames: %d of %dx%d -> %dx%d (format %dx%d)\n", frames, kWidth, kHeight,
                int(frame->header.biWidth), int(frame->header.biHeight), int(format->width), int(format->height));
    std::printf("border Y at (0,180): %d\n", LumaAt(frame, 0, 180));
    std::printf("picture Y at (320,180): %d\n", LumaAt(frame, 320, 180));
    std::printf("image watermark Y at (600,340): %d\n", LumaAt(frame, 600, 340));
    std::printf("resource watermark Y at (40,16): %d\n", LumaAt(frame, 40, 16));

    std::wstring wide(path.size() + 1, L'\0');
    wide.resize(std::mbstowcs(&wide[0], path.c_str(), wide.size()));
    const int written = PCCapturePicture(video, wide.c_str(), 0 /* BMP */, 1 /* resource watermark */);
    std::printf("snapshot %s: %s\n", path.c_str(), written ? "written" : "failed");

    PCDestroyVideoProcess(video);
    return written ? 0 : 1;
}
