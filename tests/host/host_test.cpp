// A host that knows only the public header and the shared library.
#include <cstdio>
#include <cstring>
#include <vector>

#include "QZ_DataProcess.h"

namespace {

int failures = 0;
#define CHECK(cond)                                                  \
    do {                                                             \
        if (!(cond)) {                                               \
            std::fprintf(stderr, "%s:%d: %s\n", __FILE__, __LINE__, #cond); \
            ++failures;                                              \
        }                                                            \
    } while (0)

class HostDecoder : public VideoDecoder {
public:
    HostDecoder() : frame_(40 + 720 * 576 * 3 / 2, 128) {
        BITMAPINFOHEADER h{};
        h.biSize = 40;
        h.biWidth = 720;
        h.biHeight = 576;
        h.biBitCount = 12;
        h.biCompression = QZ_FOURCC_YV12;
        h.biSizeImage = 720 * 576 * 3 / 2;
        std::memcpy(frame_.data(), &h, 40);
        format_.width = 720;
        format_.height = 576;
    }
    int32_t Slot1(void*) override { return 0; }
    int32_t Slot2(int32_t, int32_t, int32_t) override { return 0; }
    VideoFormat* GetFormat() override { return &format_; }
    YV12Picture* GetPicture() override { return nullptr; }
    int32_t Slot5(double, int32_t) override { return 0; }
    int32_t Slot6(int32_t, int32_t, int32_t) override { return 0; }
    YV12Picture* GetFrame() override { return reinterpret_cast<YV12Picture*>(frame_.data()); }
    int32_t Slot8(void*) override { return 0; }
    int32_t Slot9(void*) override { return 0; }

private:
    std::vector<unsigned char> frame_;
    VideoFormat format_{};
};

}  // namespace

int main() {
    HostDecoder decoder;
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
