// SPDX-License-Identifier: BSD-2-Clause
// No exception crosses the module boundary: when an allocation fails inside a
// call, the call gives its failure result (null, 0, the previous watermark),
// the object stays usable and the next call with sane sizes works.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "QZ_DataProcess.h"
#include "QZ_Resource.h"
#include "support/fake_decoder.h"

// This program's allocator gives at most 256 MiB at a time, like a machine
// that cannot give more, and nothing at all while g_failAll is set. It
// replaces operator new for the library too.
namespace {
// Runs video and audio calls with memory that runs out and checks that they report failure without
// throwing. Allocate, behind the replaced operator new, refuses oversized requests, and every
// request while a NoMemory guard holds g_failAll set. The video test takes each table row through
// setup, failing call and recovery, then compares the next frame byte for byte with one from a
// fresh process in the same state. The other test follows each failing call with one of workable
// size. Decoder and Tone are the sources behind the processes.
std::atomic<bool> g_failAll{false};
constexpr std::size_t kLargest = std::size_t(256) << 20;

void* Allocate(std::size_t n) {
    if (g_failAll.load() || n > kLargest) throw std::bad_alloc();
    // A zero-size new must still give a non-null pointer, while malloc(0) may return null and
    // would be taken for a failure here.
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
}  // namespace

void* operator new(std::size_t n) { return Allocate(n); }
void* operator new[](std::size_t n) { return Allocate(n); }
// The exception has to end here: leaving a noexcept function would terminate the program instead
// of giving null.
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    try {
        return Allocate(n);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
// Allocate takes its memory from malloc, so the delete forms must all hand it to free. The sized
// ones ignore the size.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

// Every allocation fails while one of these lives.
struct NoMemory {
    // The flag is a plain on and off, not a count, so guards must not nest: the end of the inner
    // one would let allocations through again.
    NoMemory() { g_failAll = true; }
    ~NoMemory() { g_failAll = false; }
};

// A picture with a luma ramp and grey chroma.
std::vector<uint8_t> Picture(int w, int h, uint8_t luma) {
    std::vector<uint8_t> bytes = qztest::MakePicture(w, h, 0, 128, 128);
    // The luma plane starts after the 40-byte header. With luma 40 the values run from 40 to 103
    // and repeat every 64 samples, which is once per row in a picture 64 wide.
    for (size_t i = 0; i < size_t(w) * h; ++i) bytes[40 + i] = uint8_t(luma + i % 64);
    return bytes;
}

// A 64x48 frame whose reported format can be changed.
class Decoder : public VideoDecoder {
public:
    Decoder() : frame_(Picture(64, 48, 40)) { Report(64, 48); }
    // Only the reported format changes; frame_ stays 64x48. A huge size therefore costs nothing
    // here, but the pixels behind it do not exist, so a call must fail before it reads them.
    void Report(int w, int h) {
        format_.width = w;
        format_.height = h;
    }
    int32_t Slot1(void*) override { return 0; }
    int32_t Slot2(int32_t, int32_t, int32_t) override { return 0; }
    VideoFormat* GetFormat() override { return &format_; }
    YV12Picture* GetPicture() override { return GetFrame(); }
    int32_t Slot5(double, int32_t) override { return 0; }
    int32_t Slot6(int32_t, int32_t, int32_t) override { return 0; }
    YV12Picture* GetFrame() override { return reinterpret_cast<YV12Picture*>(frame_.data()); }
    int32_t Slot8(void*) override { return 0; }
    int32_t Slot9(void*) override { return 0; }

private:
    std::vector<uint8_t> frame_;
    VideoFormat format_{};
};

// 8000 Hz mono 16-bit, a ramp.
class Tone : public AudioDecoder {
public:
    Tone() {
        format_.sampleRate = 8000;
        format_.channels = 1;
        format_.bitsPerSample = 16;
        format_.bytesPerSecond = 16000;
    }
    int32_t Slot1(void*) override { return 0; }
    int32_t Slot2(int32_t, int32_t, int32_t) override { return 0; }
    int32_t Slot3(double) override { return 0; }
    int32_t ReadSamples(void* buffer, int32_t count) override {
        int16_t* s = static_cast<int16_t*>(buffer);
        // The ramp goes from 0 to 9950 in steps of 50 and next_ carries it on across calls. The
        // source never ends, so a short read cannot come from here.
        for (int32_t i = 0; i < count; ++i) s[i] = int16_t((next_++ % 200) * 50);
        return count;
    }
    int32_t Slot5(void*) override { return 0; }
    AudioFormat* GetFormat() override { return &format_; }

private:
    AudioFormat format_{};
    int32_t next_ = 0;
};

// A 32-bit bitmap of 8x8, half transparent white.
std::vector<uint8_t> Bitmap() {
    std::vector<uint8_t> bytes = qztest::MakeBitmap32(8, 8);
    for (size_t i = 40; i < bytes.size(); i += 4) bytes[i] = bytes[i + 1] = bytes[i + 2] = 255, bytes[i + 3] = 128;
    return bytes;
}

// A "Y41A" resource of 8x8: 54-byte prefix, Y, V, U, alpha.
std::vector<uint8_t> Resource() {
    // Y and alpha take 64 bytes each, V and U 16 each, 214 with the prefix. Offset 14 is where a
    // BITMAPINFOHEADER follows a bitmap file header, so the fields are its size, width and height;
    // the other bytes keep the fill value 200.
    std::vector<uint8_t> bytes(54 + 2 * 64 + 2 * 16, 200);
    const int32_t fields[3] = {40, 8, 8};
    std::memcpy(bytes.data() + 14, fields, sizeof fields);
    return bytes;
}

// Copies header and pixels, so the result outlives the process that owns the picture. Null gives
// an empty vector, which makes a missing frame differ from a real one instead of crashing the
// test.
std::vector<uint8_t> Bytes(const YV12Picture* p) {
    if (p == nullptr) return {};
    const uint8_t* b = reinterpret_cast<const uint8_t*>(p);
    return std::vector<uint8_t>(b, b + 40 + p->header.biSizeImage);
}

// Lets unique_ptr release a process through the library's own destroy call rather than with
// delete.
struct Destroy {
    void operator()(void* p) const { PCDestroyVideoProcess(p); }
};
using Process = std::unique_ptr<VideoDecoder, Destroy>;

const RECT kSmall{4, 4, 20, 20};
// At 2.5 bytes per pixel (Y, alpha and two quarter-size chroma planes) this is 640,000,000 bytes,
// over kLargest as one block. A single plane of 256,000,000 bytes would still be under the limit
// of 268,435,456.
const RECT kHuge{0, 0, 16000, 16000};  // a watermark picture of 640 MB

// What the good call of each case gives, on a fresh object set up the same way.
std::vector<uint8_t> Reference(Decoder* d, const std::function<void(VideoDecoder*)>& setup) {
    Process p(PCCreateVideoProcess(d, nullptr));
    setup(p.get());
    return Bytes(p->GetFrame());
}

// One row of the video test. The reference step must lead to the state that setup and recover
// leave behind, without the failing call, or the final comparison means nothing.
struct VideoCase {
    const char* name;
    std::function<void(VideoDecoder*, Decoder*)> setup;      // before the failing call
    std::function<bool(VideoDecoder*, Decoder*)> failing;    // true when it gave the failure result
    std::function<void(VideoDecoder*, Decoder*)> recover;    // back to sane sizes
    std::function<void(VideoDecoder*)> reference;            // the same state on a fresh object
};

TEST(Boundary, VideoCallsReportFailureAndStayUsable) {
    const std::vector<uint8_t> bitmap = Bitmap(), resource = Resource();
    const auto* bmp = reinterpret_cast<const BITMAPINFOHEADER*>(bitmap.data());
    ASSERT_EQ(QZRegisterResource(nullptr, L"Y41A", L"boundary", resource.data(), resource.size()), 1);
    // The process id keeps test programs running at the same time from writing the same file.
    const std::string path = "/tmp/qz-boundary-" + std::to_string(getpid()) + ".bmp";
    const std::wstring wpath(path.begin(), path.end());
    auto none = [](VideoDecoder*, Decoder*) {};
    auto brighter = [](VideoDecoder* p) { PCSetVideoBrightness(p, 20); };
    // 100000 x 100000 is 10,000,000,000 pixels, far over kLargest and also too many for a 32-bit
    // product.
    const VideoCase cases[] = {
        {"frame larger than memory", [](VideoDecoder* p, Decoder* d) { PCSetVideoBrightness(p, 20), d->Report(100000, 100000); },
         [](VideoDecoder* p, Decoder*) { return p->GetFrame() == nullptr; },
         [](VideoDecoder*, Decoder* d) { d->Report(64, 48); }, brighter},
        {"picture larger than memory", [](VideoDecoder* p, Decoder* d) { PCSetVideoBrightness(p, 20), d->Report(100000, 100000); },
         [](VideoDecoder* p, Decoder*) { return p->GetPicture() == nullptr; },
         [](VideoDecoder*, Decoder* d) { d->Report(64, 48); }, brighter},
        {"crop without memory", none,
         [](VideoDecoder* p, Decoder*) {
             const RECT r{8, 8, 40, 40};
             // The guard lasts to the end of the lambda, so the crop call runs wholly without
             // memory. No result is read: true only says that the call returned, and the frame
             // after recovery is the real check.
             NoMemory n;
             PCSetCropRect(p, &r);
             return true;
         },
         [](VideoDecoder* p, Decoder*) { PCSetCropRect(p, &kSmall); },
         [](VideoDecoder* p) { PCSetCropRect(p, &kSmall); }},
        {"image watermark larger than memory",
         [&](VideoDecoder* p, Decoder*) { PCSetWatermarkImage(p, bmp, nullptr, &kSmall, 80); },
         [&](VideoDecoder* p, Decoder*) {
             // Rectangle and last argument both differ from the setup call. Had the failed call
             // taken effect even in part, the frame would no longer match the reference, which
             // repeats the setup alone.
             PCSetWatermarkImage(p, bmp, nullptr, &kHuge, 30);
             return true;
         },
         none, [&](VideoDecoder* p) { PCSetWatermarkImage(p, bmp, nullptr, &kSmall, 80); }},
        {"image watermark without memory",
         [&](VideoDecoder* p, Decoder*) { PCSetWatermarkImageAlign(p, bmp, nullptr, 3, 80); },
         [&](VideoDecoder* p, Decoder*) {
             NoMemory n;
             PCSetWatermarkImageAlign(p, bmp, nullptr, 7, 30);
             return true;
         },
         none, [&](VideoDecoder* p) { PCSetWatermarkImageAlign(p, bmp, nullptr, 3, 80); }},
        {"resource watermark larger than memory",
         [](VideoDecoder* p, Decoder*) { PCSetWatermarkResource(p, nullptr, L"boundary", &kSmall, 80); },
         [](VideoDecoder* p, Decoder*) {
             PCSetWatermarkResource(p, nullptr, L"boundary", &kHuge, 30);
             return true;
         },
         none, [](VideoDecoder* p) { PCSetWatermarkResource(p, nullptr, L"boundary", &kSmall, 80); }},
        {"resource watermark without memory",
         [](VideoDecoder* p, Decoder*) { PCSetWatermarkResourceAlign(p, nullptr, L"boundary", 9, 80); },
         [](VideoDecoder* p, Decoder*) {
             NoMemory n;
             // Again other values than in setup (1 and 30 against 9 and 80), so a watermark
             // replaced by the failing call would show in the frame.
             PCSetWatermarkResourceAlign(p, nullptr, L"boundary", 1, 30);
             return true;
         },
         none, [](VideoDecoder* p) { PCSetWatermarkResourceAlign(p, nullptr, L"boundary", 9, 80); }},
        {"capture without memory", [](VideoDecoder* p, Decoder*) { PCSetVideoBrightness(p, 20); },
         [&](VideoDecoder* p, Decoder*) {
             NoMemory n;
             return PCCapturePicture(p, wpath.c_str(), 0, 0) == 0;
         },
         [&](VideoDecoder* p, Decoder*) { EXPECT_EQ(PCCapturePicture(p, wpath.c_str(), 0, 0), 1); }, brighter},
    };
    for (const VideoCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the process, so it is destroyed after it and the pointer given to the
        // process stays valid throughout.
        Decoder decoder;
        Process process(PCCreateVideoProcess(&decoder, nullptr));
        ASSERT_NE(process, nullptr);
        c.setup(process.get(), &decoder);
        bool failed = false;
        try {
            failed = c.failing(process.get(), &decoder);
        } catch (...) {
            // Unwinding has already destroyed a guard inside the lambda, so the message can be
            // allocated again.
            ADD_FAILURE() << "an exception crossed the boundary";
        }
        EXPECT_TRUE(failed);
        c.recover(process.get(), &decoder);
        Decoder fresh;
        // The reference process has never seen a failure, so leftovers of the failed call in the
        // old one show up as differing bytes.
        EXPECT_EQ(Bytes(process->GetFrame()), Reference(&fresh, c.reference));
    }
    std::remove(path.c_str());
    QZRegisterResource(nullptr, L"Y41A", L"boundary", nullptr, 0);
}

TEST(Boundary, OtherCallsReportFailure) {
    Decoder decoder;
    Tone tone;
    const OutputTarget huge{100000, 100000, QZ_SCALE_BILINEAR, QZ_ASPECT_NONE};
    const OutputTarget sane{32, 24, QZ_SCALE_BILINEAR, QZ_ASPECT_NONE};
    // 384000 / 8000 x 2 channels gives the factor 96, and 4,194,304 samples x 96 x 2 bytes is
    // 805,306,368 bytes, three times kLargest. The buffer itself takes only 8 MiB.
    std::vector<int16_t> buffer(size_t(4) << 20);  // upsampled 96 times: 768 MB of samples
    const struct {
        const char* name;
        std::function<bool()> failing;  // true when it gave the failure result
        std::function<bool()> sane;     // the same call with sane sizes works
    } cases[] = {
        {"video create without memory",
         [&] {
             NoMemory n;
             return PCCreateVideoProcess(&decoder, &sane) == nullptr;
         },
         [&] { return Process(PCCreateVideoProcess(&decoder, &sane)) != nullptr; }},
        {"audio create without memory",
         [&] {
             NoMemory n;
             return PCCreateAudioProcess(&tone, 48000, 2, 16) == nullptr;
         },
         [&] {
             AudioDecoder* a = PCCreateAudioProcess(&tone, 48000, 2, 16);
             PCDestroyAudioProcess(a);
             return a != nullptr;
         }},
        {"target larger than memory",
         [&] {
             Process p(PCCreateVideoProcess(&decoder, &huge));
             // Creating the process must succeed even with the huge target; the failure is
             // expected only when a picture is asked for.
             return p != nullptr && p->GetFrame() == nullptr && p->GetPicture() == nullptr;
         },
         [&] {
             Process p(PCCreateVideoProcess(&decoder, &sane));
             const YV12Picture* f = p->GetFrame();
             return f != nullptr && f->header.biWidth == 32 && f->header.biHeight == 24;
         }},
        {"samples larger than memory",
         [&] {
             AudioDecoder* a = PCCreateAudioProcess(&tone, 384000, 2, 16);
             const int32_t n = a->ReadSamples(buffer.data(), int32_t(buffer.size()));
             // A second read on the same object, now small enough (4096 x 96 x 2 = 786,432 bytes),
             // must return the full count after the failed one gave 0.
             const int32_t next = a->ReadSamples(buffer.data(), 4096);
             PCDestroyAudioProcess(a);
             return n == 0 && next == 4096;
         },
         [&] {
             AudioDecoder* a = PCCreateAudioProcess(&tone, 384000, 2, 16);
             const int32_t n = a->ReadSamples(buffer.data(), 4096);
             PCDestroyAudioProcess(a);
             return n == 4096;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool failed = false;
        try {
            failed = c.failing();
        } catch (...) {
            ADD_FAILURE() << "an exception crossed the boundary";
        }
        EXPECT_TRUE(failed);
        // Runs once the guard in the failing lambda is gone, on the same decoder and tone. The
        // tone has moved on by then, which does not matter as no sample values are compared.
        EXPECT_TRUE(c.sane());
    }
}

}  // namespace
