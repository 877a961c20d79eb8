// SPDX-License-Identifier: BSD-2-Clause
// Runs the cases of the Windows host test through the Linux build and
// compares the results with the files the host test wrote under wine: every
// picture, BMP file and sample file byte for byte; the JPEG file, which the
// two systems' encoders write differently, by its decoded pixels against the
// BMP capture.
//
// Usage: qz_win32_compare <directory of the wine run> <directory for ours>
#include <turbojpeg.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "QZ_DataProcess.h"
#include "QZ_Resource.h"
#include "scenario.h"
#include "support/fake_audio_decoder.h"
#include "support/fake_decoder.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The host test's decoders: its frame and format, its samples.
void UseScenarioFrame(qztest::FakeVideoDecoder& dec) {
    dec.format.width = SC_FRAME_W;
    dec.format.height = SC_FRAME_H;
    ScMakeFormatTail(dec.format.decoderDefined);
    // 40 header bytes, 66 x 50 luma and two planes of 33 x 25 make 4990. ScMakeFrame writes
    // through a bare pointer, so the vector must have its full size before the call.
    dec.frame.assign(SC_FRAME_BYTES, 0);
    ScMakeFrame(dec.frame.data());
}

void UseScenarioSamples(qztest::FakeAudioDecoder& dec, int32_t available) {
    dec.format.decoderDefined1 = 0.75;
    dec.format.decoderDefined2 = 0x5A5A;
    dec.format.reserved = 0;
    const int32_t n = available > 0 ? available : 0;
    if (dec.format.bitsPerSample == 8) {
        std::vector<int8_t> samples(static_cast<size_t>(n));
        for (int32_t i = 0; i < n; ++i) samples[size_t(i)] = ScSample8(i);
        dec.SetSamples8(samples);
    } else {
        std::vector<int16_t> samples(static_cast<size_t>(n));
        for (int32_t i = 0; i < n; ++i) samples[size_t(i)] = ScSample16(i);
        dec.SetSamples16(samples);
    }
}

// False means the file could not be opened; an existing empty file gives true and no bytes, so
// CompareBytes can tell a missing result from a short one.
bool ReadFile(const std::string& path, Bytes* out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

void WriteFile(const std::string& path, const void* data, size_t size) {
    std::ofstream out(path, std::ios::binary);
    out.write(static_cast<const char*>(data), std::streamsize(size));
}

// Copies char by char without decoding, so the output directory has to be plain ASCII for the
// capture paths to come out right.
std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

// Same steps, in the same order, as RunVideoCase of the host test.
void RunVideoCase(int index, const std::string& dir, const uint8_t* wm32, const uint8_t* wm20) {
    const ScVideoCase& c = kScVideoCases[index];
    qztest::FakeVideoDecoder dec;
    UseScenarioFrame(dec);
    OutputTarget target;
    // Relies on OutputTarget having the layout of the case's four int32_t values: width, height,
    // scale mode, aspect mode.
    std::memcpy(&target, c.target, sizeof target);
    VideoDecoder* p = PCCreateVideoProcess(&dec, c.hasTarget ? &target : nullptr);
    if (c.hasCrop) {
        RECT crop = {c.crop[0], c.crop[1], c.crop[2], c.crop[3]};
        PCSetCropRect(p, &crop);
    }
    PCSetVideoBrightness(p, c.brightness);
    PCSetContrast(p, c.contrast);
    PCSetVideoSaturation(p, c.saturation);
    PCSetExFilterFlag(p, c.filterFlags);
    PCSetFlipFlag(p, c.flipFlags);
    // Both ways of giving an image are covered: by rectangle with a null pixel pointer, and by
    // position with a pointer to the pixels right behind the 40-byte header. The bitmaps are
    // static in main and so outlive each process object.
    if (c.imageWatermark == 32) {
        RECT r = {kScImageRect[0], kScImageRect[1], kScImageRect[2], kScImageRect[3]};
        PCSetWatermarkImage(p, reinterpret_cast<const BITMAPINFOHEADER*>(wm32), nullptr, &r, SC_IMAGE_OPACITY);
    } else if (c.imageWatermark == 20) {
        PCSetWatermarkImageAlign(p, reinterpret_cast<const BITMAPINFOHEADER*>(wm20), wm20 + 40, SC_IMAGE_POSITION,
                                 SC_IMAGE_OPACITY);
    }
    // This lookup depends on main having registered both keys, LOGO and id 7, under the null
    // module before the first case runs.
    if (c.resourceWatermark == 1) {
        PCSetWatermarkResourceAlign(p, nullptr, L"LOGO", SC_RESOURCE_POSITION, SC_RESOURCE_OPACITY);
    } else if (c.resourceWatermark == 2) {
        RECT r = {kScResourceRect[0], kScResourceRect[1], kScResourceRect[2], kScResourceRect[3]};
        PCSetWatermarkResource(p, nullptr, QZ_MAKEINTRESOURCE(SC_RESOURCE_ID), &r, SC_RESOURCE_OPACITY);
    }
    PCSetWatermarkHideFlag(p, c.hide);
    p->GetFormat();
    YV12Picture* pic = c.viaGetPicture ? p->GetPicture() : p->GetFrame();
    // The picture is written as one block, header and planes together, its length taken from the
    // header. A null picture writes nothing, which CompareBytes reports as missing if the
    // directory holds no older result.
    if (pic != nullptr)
        WriteFile(dir + "/video_" + c.name + ".yv12", pic, 40 + pic->header.biSizeImage);
    // The index is a position in kScVideoCases, so SC_CAPTURE_CASE must move with "watermarks_4_3"
    // if rows are inserted before it.
    if (index == SC_CAPTURE_CASE) {
        PCCapturePicture(p, Wide(dir + "/capture.bmp").c_str(), 0, 0);
        PCCapturePicture(p, Wide(dir + "/capture_wm.bmp").c_str(), 0, 1);
        PCCapturePicture(p, Wide(dir + "/capture_wm.jpg").c_str(), 1, 1);
    }
    PCDestroyVideoProcess(p);
}

void RunAudioCase(int index, const std::string& dir) {
    const ScAudioCase& c = kScAudioCases[index];
    qztest::FakeAudioDecoder dec(c.srcRate, c.srcChannels, c.srcBits);
    UseScenarioSamples(dec, c.available);
    AudioDecoder* p = PCCreateAudioProcess(&dec, c.rate, c.channels, c.bits);
    PCSetVolum(p, c.volume);
    // With rate 0 there is no conversion and the output keeps the source width: "volume8" gets 700
    // bytes a chunk, "resample_mono" 1400.
    const int bits = c.rate != 0 ? c.bits : c.srcBits;
    const size_t chunkBytes = size_t(SC_AUDIO_CHUNK) * (bits == 8 ? 1 : 2);
    Bytes out;
    for (int read = 0; read < SC_AUDIO_READS; ++read) {
        // Each record is the returned count and then the whole chunk, so a wrong count shows even
        // when the samples agree. The zero fill makes bytes that ReadSamples leaves alone equal in
        // both runs. Eight reads ask for 5600 samples, beyond the 2000 and 2500 the unconverted
        // cases have, so the end of the input is covered.
        Bytes chunk(4 + chunkBytes, 0);
        const int32_t n = p->ReadSamples(chunk.data() + 4, SC_AUDIO_CHUNK);
        std::memcpy(chunk.data(), &n, 4);
        out.insert(out.end(), chunk.begin(), chunk.end());
    }
    WriteFile(dir + "/audio_" + c.name + ".pcm", out.data(), out.size());
    PCDestroyAudioProcess(p);
}

// Counts results, not bytes: each comparison stops at its first mismatch and so adds at most one.
int g_failures = 0;

void Fail(const std::string& what) {
    ++g_failures;
    std::printf("FAIL %s\n", what.c_str());
}

void CompareBytes(const std::string& name, const std::string& wine, const std::string& ours) {
    Bytes a, b;
    if (!ReadFile(wine + "/" + name, &a)) return Fail(name + ": missing from the wine run");
    if (!ReadFile(ours + "/" + name, &b)) return Fail(name + ": missing from the Linux run");
    if (a.size() != b.size()) return Fail(name + ": " + std::to_string(a.size()) + " bytes under wine, " +
                                          std::to_string(b.size()) + " on Linux");
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i]) return Fail(name + ": first difference at byte " + std::to_string(i));
    std::printf("same  %s (%zu bytes)\n", name.c_str(), a.size());
}

// Mean absolute difference per byte between a JPEG file, decoded, and the
// pixels of a 24-bit BMP file of the same size; negative when it cannot be had.
double JpegDistance(const std::string& jpegPath, const Bytes& bmp, std::string* why) {
    Bytes jpeg;
    if (!ReadFile(jpegPath, &jpeg)) return *why = "missing", -1;
    int32_t w, h;
    // Offsets 18 and 22 are the width and height behind the 14-byte file header. The caller has
    // made sure of at least 54 bytes. A top-down BMP has a negative height and would fail the size
    // test below.
    std::memcpy(&w, &bmp[18], 4);
    std::memcpy(&h, &bmp[22], 4);
    tjhandle tj = tjInitDecompress();
    int jw = 0, jh = 0, sub = 0, cs = 0;
    if (tjDecompressHeader3(tj, jpeg.data(), (unsigned long)jpeg.size(), &jw, &jh, &sub, &cs) != 0) {
        tjDestroy(tj);
        return *why = "not a JPEG file", -1;
    }
    if (jw != w || jh != h) {
        tjDestroy(tj);
        return *why = std::to_string(jw) + " x " + std::to_string(jh) + ", not " + std::to_string(w) + " x " +
                      std::to_string(h),
               -1;
    }
    const int stride = (3 * w + 3) & ~3;
    Bytes pixels(size_t(stride) * h);
    // BGR with the bottom row first, and rows padded to a multiple of four, is how the BMP stores
    // its pixels, so one index serves both buffers apart from the 54 header bytes.
    const int rc = tjDecompress2(tj, jpeg.data(), (unsigned long)jpeg.size(), pixels.data(), w, stride, h, TJPF_BGR,
                                 TJFLAG_BOTTOMUP);
    tjDestroy(tj);
    if (rc != 0) return *why = "cannot be decoded", -1;
    double sum = 0;
    // Only the 3 * w pixel bytes of a row count; the padding is left out of both the sum and the
    // divisor.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < 3 * w; ++x)
            sum += std::abs(int(pixels[size_t(y) * stride + x]) - int(bmp[54 + size_t(y) * stride + x]));
    return sum / (3.0 * w * h);
}

// The encoders differ, so the wine JPEG is held against the BMP capture of the
// same picture, beside the Linux JPEG: lossy alike, but the same picture the
// right way up, in the right colour order.
void CompareJpeg(const std::string& name, const std::string& bmpName, const std::string& wine,
                 const std::string& ours) {
    Bytes bmp;
    if (!ReadFile(ours + "/" + bmpName, &bmp) || bmp.size() < 54) return Fail(bmpName + ": missing");
    std::string why;
    const double theirs = JpegDistance(wine + "/" + name, bmp, &why);
    if (theirs < 0) return Fail(name + " of the wine run: " + why);
    const double mine = JpegDistance(ours + "/" + name, bmp, &why);
    if (mine < 0) return Fail(name + " of the Linux run: " + why);
    // The Linux encoder's own loss sets the limit: with a mean of 1.5 there, the wine file may
    // reach 5. The added 2 leaves room when the Linux loss is close to zero.
    if (theirs > 2 * mine + 2)
        return Fail(name + ": mean difference " + std::to_string(theirs) + " from the BMP capture, Linux " +
                    std::to_string(mine));
    std::printf("close %s (mean difference from %s %.2f, Linux %.2f)\n", name.c_str(), bmpName.c_str(), theirs,
                mine);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::printf("usage: qz_win32_compare <wine output directory> <Linux output directory>\n");
        return 2;
    }
    const std::string wine = argv[1], ours = argv[2];
    static Bytes logo;
    if (!ReadFile(QZ_LOGO_RESOURCE, &logo)) {
        std::printf("FAIL cannot read %s\n", QZ_LOGO_RESOURCE);
        return 1;
    }
    QZRegisterResource(nullptr, L"Y41A", L"LOGO", logo.data(), logo.size());
    QZRegisterResource(nullptr, L"Y41A", QZ_MAKEINTRESOURCE(SC_RESOURCE_ID), logo.data(), logo.size());
    static uint8_t wm32[SC_WM_BYTES], wm20[SC_WM20_BYTES];
    ScMakeWatermark32(wm32);
    ScMakeWatermark20(wm20);

    // Every Linux case runs before the first comparison, and the BMP captures are compared byte
    // for byte before one of them becomes the yardstick for the JPEG files.
    for (int i = 0; i < SC_VIDEO_CASES; ++i) RunVideoCase(i, ours, wm32, wm20);
    for (int i = 0; i < SC_AUDIO_CASES; ++i) RunAudioCase(i, ours);

    for (int i = 0; i < SC_VIDEO_CASES; ++i)
        CompareBytes(std::string("video_") + kScVideoCases[i].name + ".yv12", wine, ours);
    CompareBytes("capture.bmp", wine, ours);
    CompareBytes("capture_wm.bmp", wine, ours);
    CompareJpeg("capture_wm.jpg", "capture_wm.bmp", wine, ours);
    for (int i = 0; i < SC_AUDIO_CASES; ++i)
        CompareBytes(std::string("audio_") + kScAudioCases[i].name + ".pcm", wine, ours);
    std::printf("%s: %d differences\n", g_failures == 0 ? "PASS" : "FAIL", g_failures);
    return g_failures == 0 ? 0 : 1;
}
