// SPDX-License-Identifier: BSD-2-Clause
// Snapshot costs at 1080p: the YV12 to 24-bit RGB conversion at each kernel
// level beside libyuv's I420ToRGB24 (same bottom-up blue, green, red rows),
// and whole captures. Beside them the watermark loader's 32-bit bitmap to
// YV12 with alpha conversion, per level, with libyuv's ARGBToI420 (the same
// work without the alpha plane, its own coefficients) as the anchor.
// QZ_FORCE_REFERENCE=1 pins the default level (the one
// the unlabelled benchmarks use) to the reference kernels.
#include <benchmark/benchmark.h>
#include <libyuv.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "QZ_DataProcess.h"
#include "checkasm/bench.h"
#include "interface/records.h"
#include "snapshot/dib_image.h"
#include "snapshot/yv12_to_rgb.h"
#include "support/fake_decoder.h"
#include "video/video_process.h"
#include "watermark/rgb32_to_yv12_alpha.h"

namespace {

// Times the snapshot and watermark colour conversions on fixed 1080p input, then whole captures
// that end in a file. ConvertAt and WatermarkAt hold the loops for the library's conversions; thin
// wrappers choose the level, and the libyuv functions repeat the same setup around their own call.
// The conversion benchmarks report pixels as items, so their rates compare directly. The file
// benchmarks write one temporary file over and over and remove it after the loop. Input comes from
// fixed seeds, which keeps the content equal across levels.
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

// The bytes are allocated by the member initialiser before the constructor fills them. picture()
// is a view of those bytes, so the frame must outlive the pointer it gives out.
struct Frame {
    std::vector<uint8_t> bytes = qztest::MakePicture(kWidth, kHeight);
    Frame() { qztest::FillRandom(bytes, 1234); }
    YV12Picture* picture() { return qztest::AsPicture(bytes); }
};

void ConvertAt(benchmark::State& state, qz::KernelLevel level) {
    // The level is settled before any buffer is made, and a refused level leaves without entering
    // the loop.
    const checkasm::BenchLevel at(state, level);
    if (!at.ok()) return;
    Frame frame;
    YV12Picture* p = frame.picture();
    qz::DibImage image;
    image.Create(kWidth, kHeight, 24);
    const int cw = qz::ChromaWidth(kWidth);
    // Each pass converts the same frame into the same bitmap, so allocation is not timed and the
    // buffers are reused throughout.
    for (auto _ : state) {
        qz::ConvertYV12ToRGB24(image.header(), image.bits(), qz::PlaneY(p), qz::PlaneU(p), qz::PlaneV(p), kWidth, cw,
                               cw);
        benchmark::DoNotOptimize(image.bits());
        benchmark::ClobberMemory();
    }
    // One iteration counts 1920 * 1080 = 2073600 items. The product starts from the 64-bit
    // iteration count; in 32-bit signed arithmetic it would overflow after 1035 iterations.
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

// BENCHMARK registers a function that takes only the state, so each level needs a wrapper of its
// own.
void BM_ConvertYV12ToRGB24_Reference(benchmark::State& state) { ConvertAt(state, qz::KernelLevel::kReference); }
BENCHMARK(BM_ConvertYV12ToRGB24_Reference)->Unit(benchmark::kMillisecond);

void BM_ConvertYV12ToRGB24_Sse41(benchmark::State& state) { ConvertAt(state, qz::KernelLevel::kSse41); }
BENCHMARK(BM_ConvertYV12ToRGB24_Sse41)->Unit(benchmark::kMillisecond);

void BM_ConvertYV12ToRGB24_Avx2(benchmark::State& state) { ConvertAt(state, qz::KernelLevel::kAvx2); }
BENCHMARK(BM_ConvertYV12ToRGB24_Avx2)->Unit(benchmark::kMillisecond);

void BM_ConvertYV12ToRGB24_Neon(benchmark::State& state) { ConvertAt(state, qz::KernelLevel::kNeon); }
BENCHMARK(BM_ConvertYV12ToRGB24_Neon)->Unit(benchmark::kMillisecond);

void BM_LibyuvI420ToRGB24(benchmark::State& state) {
    Frame frame;
    YV12Picture* p = frame.picture();
    qz::DibImage image;
    image.Create(kWidth, kHeight, 24);
    const int cw = qz::ChromaWidth(kWidth);
    for (auto _ : state) {
        // A negative height writes the rows bottom-up, as the bitmap holds them.
        libyuv::I420ToRGB24(qz::PlaneY(p), kWidth, qz::PlaneU(p), cw, qz::PlaneV(p), cw, image.bits(), image.stride(),
                            kWidth, -kHeight);
        benchmark::DoNotOptimize(image.bits());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_LibyuvI420ToRGB24)->Unit(benchmark::kMillisecond);

// A 1080p bitmap of random blue, green, red, alpha bytes and its planes.
struct Bitmap {
    std::vector<uint8_t> bits = std::vector<uint8_t>(size_t(kWidth) * kHeight * 4);
    // Room for a YV12 picture followed by a full-size alpha plane, one byte for each pixel.
    std::vector<uint8_t> planes =
        std::vector<uint8_t>(size_t(qz::ImageSize(kWidth, kHeight)) + size_t(kWidth) * kHeight);
    BITMAPINFOHEADER header{};
    Bitmap() {
        uint32_t x = 4321;
        // Takes the top byte of each step because the low bits of such a generator repeat quickly:
        // the lowest byte has a period of at most 256. Unsigned wrap-around is well defined and is
        // part of the sequence.
        for (auto& b : bits) b = uint8_t((x = x * 1664525u + 1013904223u) >> 24);
        // The remaining header fields stay zero from the braces. A positive height marks the rows
        // as bottom-up.
        header.biWidth = kWidth;
        header.biHeight = kHeight;
    }
    // The planes follow one another as Y, V, U, alpha, and each accessor builds on the one before,
    // so changing one offset moves all the later planes.
    uint8_t* y() { return planes.data(); }
    uint8_t* v() { return y() + size_t(kWidth) * kHeight; }
    uint8_t* u() { return v() + size_t(qz::ChromaSize(kWidth, kHeight)); }
    uint8_t* alpha() { return u() + size_t(qz::ChromaSize(kWidth, kHeight)); }
};

void WatermarkAt(benchmark::State& state, qz::KernelLevel level) {
    const checkasm::BenchLevel at(state, level);
    if (!at.ok()) return;
    Bitmap b;
    const int cw = qz::ChromaWidth(kWidth);
    for (auto _ : state) {
        // The three strides belong to Y, U and V; alpha gets none of its own, and its plane here
        // is packed at kWidth bytes a row.
        qz::ConvertRGB32ToYV12Alpha(b.y(), b.u(), b.v(), b.alpha(), kWidth, cw, cw, &b.header, b.bits.data());
        benchmark::DoNotOptimize(b.planes.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void BM_ConvertRGB32ToYV12Alpha_Reference(benchmark::State& state) { WatermarkAt(state, qz::KernelLevel::kReference); }
BENCHMARK(BM_ConvertRGB32ToYV12Alpha_Reference)->Unit(benchmark::kMillisecond);

void BM_ConvertRGB32ToYV12Alpha_Avx2(benchmark::State& state) { WatermarkAt(state, qz::KernelLevel::kAvx2); }
BENCHMARK(BM_ConvertRGB32ToYV12Alpha_Avx2)->Unit(benchmark::kMillisecond);

void BM_ConvertRGB32ToYV12Alpha_Neon(benchmark::State& state) { WatermarkAt(state, qz::KernelLevel::kNeon); }
BENCHMARK(BM_ConvertRGB32ToYV12Alpha_Neon)->Unit(benchmark::kMillisecond);

void BM_LibyuvARGBToI420(benchmark::State& state) {
    Bitmap b;
    const int cw = qz::ChromaWidth(kWidth);
    for (auto _ : state) {
        // A negative height reads the rows bottom-up, as the bitmap holds them.
        libyuv::ARGBToI420(b.bits.data(), kWidth * 4, b.y(), kWidth, b.u(), cw, b.v(), cw, kWidth, -kHeight);
        benchmark::DoNotOptimize(b.planes.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_LibyuvARGBToI420)->Unit(benchmark::kMillisecond);

// The BMP write alone: the file system's share of a BMP capture.
void BM_WriteBmp(benchmark::State& state) {
    Frame frame;
    YV12Picture* p = frame.picture();
    qz::DibImage image;
    image.Create(kWidth, kHeight, 24);
    const int cw = qz::ChromaWidth(kWidth);
    // Converted once ahead of the loop so that the timing covers the write and not the colour
    // conversion.
    qz::ConvertYV12ToRGB24(image.header(), image.bits(), qz::PlaneY(p), qz::PlaneU(p), qz::PlaneV(p), kWidth, cw, cw);
    const std::filesystem::path path = std::filesystem::temp_directory_path() / "qz_bench_snapshot_write.bmp";
    const std::wstring wide = path.wstring();
    for (auto _ : state) {
        if (image.WriteBmp(wide.c_str()) != 1) {
            state.SkipWithError("write failed");
            // A range-based benchmark loop does not stop by itself after SkipWithError, so the
            // break is needed. It also lets the file removal below run after a failure.
            break;
        }
    }
    std::filesystem::remove(path);
}
BENCHMARK(BM_WriteBmp)->Unit(benchmark::kMillisecond);

// PCCapturePicture on a process wrapping a decoder with a 1080p frame.
void Capture(benchmark::State& state, int32_t jpeg, int32_t filters) {
    qztest::FakeVideoDecoder decoder(kWidth, kHeight);
    qztest::FillRandom(decoder.frame, 99);
    VideoDecoder* process = PCCreateVideoProcess(&decoder, nullptr);
    PCSetExFilterFlag(process, filters);
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / (std::string("qz_bench_snapshot") + (jpeg ? ".jpg" : ".bmp"));
    const std::wstring wide = path.wstring();
    for (auto _ : state) {
        if (PCCapturePicture(process, wide.c_str(), jpeg, 0) != 1) {
            state.SkipWithError("capture failed");
            break;
        }
    }
    // The process wraps the decoder on this stack frame, so it is destroyed explicitly while the
    // decoder still exists.
    PCDestroyVideoProcess(process);
    std::filesystem::remove(path);
}

void BM_CaptureBmp(benchmark::State& state) { Capture(state, 0, 0); }
BENCHMARK(BM_CaptureBmp)->Unit(benchmark::kMillisecond);

void BM_CaptureBmp_Reference(benchmark::State& state) {
    // Must stay a named local: it has to live until Capture returns, or the captures would not run
    // at the reference level.
    const checkasm::LevelScope scope(qz::KernelLevel::kReference);
    Capture(state, 0, 0);
}
BENCHMARK(BM_CaptureBmp_Reference)->Unit(benchmark::kMillisecond);

void BM_CaptureBmpGrey(benchmark::State& state) { Capture(state, 0, QZ_FILTER_GREY); }
BENCHMARK(BM_CaptureBmpGrey)->Unit(benchmark::kMillisecond);

void BM_CaptureJpeg(benchmark::State& state) { Capture(state, 1, 0); }
BENCHMARK(BM_CaptureJpeg)->Unit(benchmark::kMillisecond);

}  // namespace

// Stands outside the unnamed namespace because the program's entry point has to be at global
// scope.
CHECKASM_BENCHMARK_MAIN()
