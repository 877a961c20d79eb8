// SPDX-License-Identifier: BSD-2-Clause
// The plugins' shared piece: any bytes as an image or resource watermark file
// (also a FIFO, a device, a directory, a missing file), any setting values,
// read at setting time or at the next frame, then strided frames of any
// small size through the process, out to frames of the output's size.
#include <fuzzer/FuzzedDataProvider.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "host_settings.h"
#include "media/watermark_file.h"
#include "media/image.h"

namespace {

// Set once in LLVMFuzzerInitialize and shared by every input after that. The files under it have
// fixed names, so each input writes over what the previous one left.
std::string g_dir;

// Opening with "wb" truncates, so an empty vector still leaves an empty file rather than the old
// contents.
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return;
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

// Stores v with the low byte first and drops the bytes that fall past the end, so a header field
// can be written to a vector too short for it: at 18 in a 20-byte vector, only bytes 18 and 19 are
// set.
void Put32(std::vector<uint8_t>* b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        if (at + i < b->size()) (*b)[at + i] = uint8_t(v >> (8 * i));
}

// Seven picks in eight fall in lo..hi, the eighth is any 32-bit value. Once the input is used up
// the provider returns the low end of each range, so the result is then INT32_MIN.
int32_t SmallOrAny(FuzzedDataProvider& fdp, int32_t lo, int32_t hi) {
    return fdp.ConsumeIntegralInRange(0, 7) != 0 ? fdp.ConsumeIntegralInRange(lo, hi) : fdp.ConsumeIntegral<int32_t>();
}

// An image watermark file: a real PNG of fuzzed pixels, a BMP header with
// fuzzed fields, or raw bytes; then some bytes flipped or cut.
std::vector<uint8_t> ImageBytes(FuzzedDataProvider& fdp) {
    std::vector<uint8_t> bytes;
    // Drawn before the switch because both the PNG and the BMP case size their pixel data by them.
    // In the BMP case the header's own width and height are drawn separately, so the two need not
    // agree.
    const int w = fdp.ConsumeIntegralInRange(1, 24), h = fdp.ConsumeIntegralInRange(1, 24);
    switch (fdp.ConsumeIntegralInRange(0, 2)) {
        case 0: {
            qzproc::RgbaImage image;
            image.width = w;
            image.height = h;
            image.pixels = fdp.ConsumeBytes<uint8_t>(size_t(w) * h * 4);
            // ConsumeBytes returns fewer bytes when the input runs short; the rest is filled up so
            // that the image always holds width * height * 4 bytes.
            image.pixels.resize(size_t(w) * h * 4, 0x80);
            const std::string path = g_dir + "/made.png";
            FILE* f = std::fopen(path.c_str(), "wb");
            std::string error;
            if (f != nullptr) {
                qzproc::WritePngRgba(f, image, &error);
                std::fclose(f);
            }
            FILE* in = std::fopen(path.c_str(), "rb");
            if (in != nullptr) {
                // An int, not a byte, so that a 0xFF in the file is not taken for EOF.
                int c;
                while ((c = std::fgetc(in)) != EOF) bytes.push_back(uint8_t(c));
                std::fclose(in);
            }
            break;
        }
        case 1: {
            const bool withMasks = fdp.ConsumeBool();
            // 54 bytes are the two BMP headers, 14 + 40; the longer form adds four 32-bit values
            // at 54, 58, 62 and 66, filled by the loop below.
            bytes.assign(withMasks ? 70 : 54, 0);
            bytes[0] = 'B';
            bytes[1] = 'M';
            // bytes.size() is still the header length here, so the first choice points exactly at
            // the pixels appended later. Appending them before this line would break that.
            Put32(&bytes, 10, fdp.ConsumeBool() ? uint32_t(bytes.size()) : uint32_t(SmallOrAny(fdp, 0, 200)));
            Put32(&bytes, 14, fdp.ConsumeBool() ? 40u : uint32_t(SmallOrAny(fdp, 0, 200)));
            Put32(&bytes, 18, uint32_t(SmallOrAny(fdp, -4, 24)));
            Put32(&bytes, 22, uint32_t(SmallOrAny(fdp, -24, 24)));
            bytes[26] = 1;
            bytes[28] = fdp.ConsumeBool() ? 32 : fdp.ConsumeIntegral<uint8_t>();
            Put32(&bytes, 30, fdp.PickValueInArray<uint32_t>({0u, 3u, 6u, 1u}));
            for (size_t at = 54; at < bytes.size(); at += 4) Put32(&bytes, at, fdp.ConsumeIntegral<uint32_t>());
            const std::vector<uint8_t> pixels = fdp.ConsumeBytes<uint8_t>(size_t(w) * h * 4);
            bytes.insert(bytes.end(), pixels.begin(), pixels.end());
            break;
        }
        default:
            bytes = fdp.ConsumeBytes<uint8_t>(fdp.ConsumeIntegralInRange(0, 256));
            break;
    }
    const int flips = fdp.ConsumeIntegralInRange(0, 3);
    // The check for empty guards the index range, whose upper end, size() - 1, would wrap round.
    for (int i = 0; i < flips && !bytes.empty(); ++i)
        bytes[fdp.ConsumeIntegralInRange<size_t>(0, bytes.size() - 1)] = fdp.ConsumeIntegral<uint8_t>();
    // One time in four the file is cut to a length between nothing and all of it. With the input
    // used up both picks give 0, so the file becomes empty.
    if (fdp.ConsumeIntegralInRange(0, 3) == 0 && !bytes.empty())
        bytes.resize(fdp.ConsumeIntegralInRange<size_t>(0, bytes.size()));
    return bytes;
}

// A "Y41A" file: a fuzzed header, planes as announced, or more, or fewer.
std::vector<uint8_t> ResourceBytes(FuzzedDataProvider& fdp) {
    const int32_t w = SmallOrAny(fdp, -2, 24), h = SmallOrAny(fdp, -2, 24);
    int64_t length = 54;
    // Two planes of full size and two of half size, halves rounded up: 5 x 3 gives 54 + 30 + 2 * 3
    // * 2 = 96. Sizes outside 1..24 keep the bare 54, which also keeps SmallOrAny's huge values
    // out of the allocation.
    if (w > 0 && h > 0 && w <= 24 && h <= 24) length = 54 + 2 * int64_t(w) * h + 2 * ((w + 1) / 2) * ((h + 1) / 2);
    length += fdp.ConsumeIntegralInRange<int64_t>(-60, 8);
    // 54 - 60 is -6, which would become an enormous size_t below.
    if (length < 0) length = 0;
    std::vector<uint8_t> bytes(size_t(length), 0);
    const std::vector<uint8_t> fill = fdp.ConsumeBytes<uint8_t>(bytes.size());
    std::copy(fill.begin(), fill.end(), bytes.begin());
    // The header fields go in after the fill, or the fuzzed bytes would overwrite them.
    Put32(&bytes, 14, fdp.ConsumeIntegralInRange(0, 7) != 0 ? 40u : fdp.ConsumeIntegral<uint32_t>());
    Put32(&bytes, 18, uint32_t(w));
    Put32(&bytes, 22, uint32_t(h));
    return bytes;
}

// Where a watermark setting points: a file of fuzzed bytes or a hostile path.
std::string WatermarkPath(FuzzedDataProvider& fdp, bool resource) {
    switch (fdp.ConsumeIntegralInRange(0, 9)) {
        case 0: return "";
        // Nothing here writes to this FIFO, so a plain blocking open for reading would wait for
        // ever.
        case 1: return g_dir + "/logo.fifo";
        // Never reports an end of file, so a reader without a size limit would not finish.
        case 2: return "/dev/zero";
        case 3: return g_dir;
        case 4: return g_dir + "/missing.png";
        case 5: return fdp.ConsumeRandomLengthString(64);
        default: {
            // One name per kind: a later setting replaces the bytes under a path that an earlier
            // setting may still hold unread.
            const std::string path = g_dir + (resource ? "/wm.y41a" : "/wm.img");
            WriteBytes(path, resource ? ResourceBytes(fdp) : ImageBytes(fdp));
            return path;
        }
    }
}

qzhost::Settings AnySettings(FuzzedDataProvider& fdp, const qzhost::Settings& before) {
    // Starting from the previous settings lets changes pile up over the rounds of one input.
    qzhost::Settings s = before;
    const int changes = fdp.ConsumeIntegralInRange(1, 6);
    for (int i = 0; i < changes; ++i) {
        switch (fdp.ConsumeIntegralInRange(0, 13)) {
            case 0:
                // Only large values are reset, and both together: 64 x 5000 becomes 0 x 0, while
                // negative values pass through.
                s.width = SmallOrAny(fdp, -2, 64);
                s.height = SmallOrAny(fdp, -2, 64);
                // The plugins cap sizes at their properties' range.
                if (s.width > 96 || s.height > 96) s.width = s.height = 0;
                break;
            case 1: s.method = SmallOrAny(fdp, -1, 3); break;
            case 2: s.aspect = SmallOrAny(fdp, -1, 5); break;
            case 3:
                s.cropLeft = SmallOrAny(fdp, -2, 40);
                s.cropTop = SmallOrAny(fdp, -2, 40);
                s.cropRight = SmallOrAny(fdp, -2, 40);
                s.cropBottom = SmallOrAny(fdp, -2, 40);
                break;
            case 4: s.brightness = SmallOrAny(fdp, -300, 300); break;
            case 5:
                s.contrast = SmallOrAny(fdp, -150, 1100);
                s.saturation = SmallOrAny(fdp, -150, 1100);
                break;
            case 6: s.filters = fdp.ConsumeIntegral<int>(); break;
            case 7:
                s.mirror = fdp.ConsumeBool();
                s.flip = fdp.ConsumeBool();
                break;
            case 8:
                // Read now, as the plugins do, or left for the next frame.
                if (fdp.ConsumeBool()) qzhost::SetWatermark(&s, WatermarkPath(fdp, false));
                else s.watermark = WatermarkPath(fdp, false), s.watermarkFile = nullptr;
                break;
            case 9:
                // The deferred form also clears resourceFile, so the file held for the previous
                // path does not stay beside the new one.
                if (fdp.ConsumeBool()) qzhost::SetResourceWatermark(&s, WatermarkPath(fdp, true));
                else s.resourceWatermark = WatermarkPath(fdp, true), s.resourceFile = nullptr;
                break;
            case 10: s.watermarkPosition = SmallOrAny(fdp, -1, 10); break;
            case 11: s.watermarkRect = fdp.ConsumeRandomLengthString(24); break;
            case 12: s.watermarkOpacity = SmallOrAny(fdp, -10, 110); break;
            default: s.hideResourceWatermark = fdp.ConsumeBool(); break;
        }
    }
    return s;
}

// A strided picture of w x h with padding after every row.
struct HostFrame {
    std::vector<uint8_t> y, u, v;
    // Points into the three vectors above, so it is valid only while this object lives, and a copy
    // would still point at the original's planes.
    qzhost::StridedFrame frame;
    HostFrame(FuzzedDataProvider& fdp, int w, int h) {
        const int pad = fdp.ConsumeIntegralInRange(0, 9);
        const int cw = (w + 1) / 2, ch = (h + 1) / 2;
        // Each stride is the row width plus pad: 5 x 3 with pad 2 takes 7 * 3 = 21 bytes for y and
        // (3 + 2) * 2 = 10 each for u and v. A negative w or h must not get here, as the size
        // would wrap.
        y.assign(size_t(w + pad) * h, 0);
        u.assign(size_t(cw + pad) * ch, 0);
        v.assign(size_t(cw + pad) * ch, 0);
        const std::vector<uint8_t> fill = fdp.ConsumeBytes<uint8_t>(y.size());
        std::copy(fill.begin(), fill.end(), y.begin());
        // The chroma is a fixed pattern that uses no input; values wrap at 256, so u[37] is 259 -
        // 256 = 3.
        for (size_t i = 0; i < u.size(); ++i) u[i] = uint8_t(i * 7), v[i] = uint8_t(i * 13);
        frame.width = w;
        frame.height = h;
        frame.y = {y.data(), w + pad};
        frame.u = {u.data(), cw + pad};
        frame.v = {v.data(), cw + pad};
    }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The image loader prints a line per call.
    if (std::freopen("/dev/null", "w", stdout) == nullptr) std::perror("freopen");
    // mkdtemp fills in the X's in place and returns this same buffer, so it must be a writable
    // array, and the name is copied to g_dir before it goes out of scope.
    char pattern[] = "/tmp/qz-fuzz-hosts-XXXXXX";
    const char* made = mkdtemp(pattern);
    QZ_FUZZ_CHECK(made != nullptr);
    g_dir = made;
    mkfifo((g_dir + "/logo.fifo").c_str(), 0600);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider fdp(data, size);
    // Declared before host, which holds a reference to it through the callback and is destroyed
    // first.
    int warnings = 0;
    qzhost::HostProcess host([&warnings](const std::string& line) {
        QZ_FUZZ_CHECK(!line.empty());
        ++warnings;
    });
    host.SetWatermarkReader(qzhost::ReadWatermarkFile);
    qzhost::Settings s;
    const int rounds = fdp.ConsumeIntegralInRange(1, 4);
    for (int r = 0; r < rounds && fdp.remaining_bytes() > 0; ++r) {
        s = AnySettings(fdp, s);
        host.Configure(s);
        const int frames = fdp.ConsumeIntegralInRange(1, 3);
        for (int f = 0; f < frames; ++f) {
            // The size is drawn anew for each frame, so it can change while the settings stay the
            // same.
            const int w = fdp.ConsumeIntegralInRange(1, 40), h = fdp.ConsumeIntegralInRange(1, 40);
            HostFrame in(fdp, w, h);
            int ow = 0, oh = 0;
            qzhost::OutputSize(s, w, h, &ow, &oh);
            const YV12Picture* out = host.Process(in.frame);
            // No picture is an accepted outcome; the checks below apply only when there is one.
            if (out == nullptr) continue;
            // The result has the size the plugins negotiate for it.
            QZ_FUZZ_CHECK(out->header.biWidth == ow && out->header.biHeight == oh);
            HostFrame dst(fdp, ow, oh);
            QZ_FUZZ_CHECK(qzhost::WriteFrame(out, dst.frame));
        }
        if (fdp.ConsumeIntegralInRange(0, 7) == 0)
            host.Snapshot(g_dir + (fdp.ConsumeBool() ? "/shot.bmp" : "/shot.png"), fdp.ConsumeBool());
    }
    RECT rect;
    int flags = 0;
    const std::string text = fdp.ConsumeRandomLengthString(32);
    qzhost::ParseRect(text, &rect);
    // Only text that parses is checked, and by its flags rather than its spelling: the list
    // written from the flags must parse back to the same flags.
    if (qzhost::ParseFilterList(text, &flags)) {
        int again = 0;
        QZ_FUZZ_CHECK(qzhost::ParseFilterList(qzhost::FilterListString(flags), &again) && again == flags);
    }
    return 0;
}
