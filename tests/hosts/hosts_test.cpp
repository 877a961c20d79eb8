// SPDX-License-Identifier: BSD-2-Clause
// The adapter the plugins share: strided frames in and out, the settings'
// names, and a HostProcess giving what the library gives when driven directly.
#include <gtest/gtest.h>

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "QZ_DataProcess.h"
#include "frame_adapter.h"
#include "host_settings.h"
#include "media/watermark_file.h"
#include "support/fake_decoder.h"
#include "support/scratch.h"

namespace {

using qzhost::Settings;
using qzhost::StridedFrame;

// A host picture with padded rows around each plane, I420 or YV12 order.
struct HostBuffer {
    // w and h count luma samples, cw and ch chroma samples; both strides are bytes per row,
    // padding included.
    int w, h, cw, ch, strideY, strideC;
    std::vector<uint8_t> bytes;
    // Plane starts are kept as offsets into bytes, not as pointers, so a copied HostBuffer
    // addresses its own storage. The tests copy buffers and then change the copy.
    size_t offY, offU, offV;
    // Rounding up keeps the chroma of an odd last column or row. For 7 x 5, cw is 4, ch is 3,
    // strideY is 8 + 8 = 16 and strideC is 4 + 4 = 8. Luma takes 96 bytes, six rows with one of
    // them spare, each chroma plane takes 24, and 16 more bytes close the buffer: 160 in all.
    // Everything starts as fill, so a stray write into the padding can be seen.
    HostBuffer(int width, int height, bool uFirst, uint8_t fill = 0xEE) : w(width), h(height) {
        cw = (w + 1) / 2;
        ch = (h + 1) / 2;
        strideY = (w + 3) / 4 * 4 + 8;
        strideC = (cw + 3) / 4 * 4 + 4;
        const size_t sizeY = size_t(strideY) * (h + 1), sizeC = size_t(strideC) * ch;
        bytes.assign(sizeY + 2 * sizeC + 16, fill);
        offY = 0;
        // I420 has U right after luma, YV12 has V there. For 7 x 5 the two chroma planes start at
        // 96 and 120, and uFirst decides which is which.
        offU = uFirst ? sizeY : sizeY + sizeC;
        offV = uFirst ? sizeY + sizeC : sizeY;
    }
    // Lends pointers into bytes and copies nothing, so the frame is good only while this object
    // lives and bytes keeps its storage. Writing through the frame changes the buffer.
    StridedFrame frame() {
        StridedFrame f;
        f.width = w;
        f.height = h;
        f.y = {bytes.data() + offY, strideY};
        f.u = {bytes.data() + offU, strideC};
        f.v = {bytes.data() + offV, strideC};
        return f;
    }
    uint8_t& Y(int x, int y) { return bytes[offY + size_t(y) * strideY + x]; }
    uint8_t& U(int x, int y) { return bytes[offU + size_t(y) * strideC + x]; }
    uint8_t& V(int x, int y) { return bytes[offV + size_t(y) * strideC + x]; }
    void FillRandom(uint32_t seed) {
        // The lambda holds the by-value parameter by reference, so each call moves seed on,
        // wrapping modulo 2^32, and its top byte becomes the sample. The same seed and size repeat
        // the same picture. Only samples are written; the padding keeps its fill.
        auto next = [&] { return uint8_t((seed = seed * 1664525u + 1013904223u) >> 24); };
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) Y(x, y) = next();
        for (int y = 0; y < ch; ++y)
            for (int x = 0; x < cw; ++x) {
                U(x, y) = next();
                V(x, y) = next();
            }
    }
};

// The planes of a packed picture, after its header.
const uint8_t* PlanesOf(const YV12Picture* p) { return reinterpret_cast<const uint8_t*>(p) + 40; }
// Bytes of the three planes without the header, chroma rounded up: 7 x 5 gives 35 + 2 * 4 * 3 =
// 59.
size_t ImageSize(int w, int h) { return size_t(w) * h + 2 * size_t((w + 1) / 2) * ((h + 1) / 2); }

// Binary mode writes the bytes as they are, zero bytes included. The temporary stream closes at
// the end of the statement, so the file is complete before a later statement reads it.
void Spit(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

TEST(FrameAdapter, CopiesStridedPlanesInBothOrdersAndBack) {
    for (bool uFirst : {true, false}) {
        SCOPED_TRACE(uFirst ? "I420" : "YV12");
        HostBuffer in(7, 5, uFirst);
        in.FillRandom(3);
        qzhost::FrameFeeder feeder;
        ASSERT_TRUE(feeder.Feed(in.frame()));
        const YV12Picture* p = feeder.GetFrame();
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(feeder.GetFormat()->width, 7);
        EXPECT_EQ(feeder.GetFormat()->height, 5);
        const uint8_t* y = PlanesOf(p);
        // The packed picture has no row padding and holds V before U, whatever the order of the
        // input: 7 * 5 = 35 bytes of luma, then 4 * 3 = 12 of V.
        const uint8_t* v = y + 35;
        const uint8_t* u = v + 12;
        for (int r = 0; r < 5; ++r)
            for (int c = 0; c < 7; ++c) ASSERT_EQ(y[r * 7 + c], in.Y(c, r));
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 4; ++c) {
                ASSERT_EQ(v[r * 4 + c], in.V(c, r));
                ASSERT_EQ(u[r * 4 + c], in.U(c, r));
            }
        // Written back into a frame whose padding must stay as it was.
        HostBuffer out(7, 5, uFirst, 0x5A);
        HostBuffer expected = in;
        // Turns the input's padding into the output's, which leaves the same samples on a
        // background of 0x5A. This relies on the seeded samples holding no 0xEE of their own, so
        // the seed is not a free choice.
        for (size_t i = 0; i < expected.bytes.size(); ++i)
            if (in.bytes[i] == 0xEE) expected.bytes[i] = 0x5A;
        ASSERT_TRUE(qzhost::WriteFrame(p, out.frame()));
        // Comparing whole buffers checks the samples and the untouched padding in one go.
        EXPECT_EQ(out.bytes, expected.bytes);
    }
}

TEST(FrameAdapter, RefusesWhatItCannotHold) {
    qzhost::FrameFeeder feeder;
    HostBuffer in(4, 4, true);
    StridedFrame f = in.frame();
    f.width = 0;
    EXPECT_FALSE(feeder.Feed(f));
    // 70000 * 70000 is 4.9 billion, more than 32 bits hold. The planes still point into the small
    // 4 x 4 buffer, so the refusal has to come before any sample is read.
    f.width = 70000;
    f.height = 70000;
    EXPECT_FALSE(feeder.Feed(f));
    // Refused frames leave a new feeder without a picture.
    EXPECT_EQ(feeder.GetFrame(), nullptr);
    ASSERT_TRUE(feeder.Feed(in.frame()));
    // A 4 x 4 picture does not go into a 6 x 4 frame: the sizes have to match, and a null picture
    // is refused as well.
    HostBuffer other(6, 4, true);
    EXPECT_FALSE(qzhost::WriteFrame(feeder.GetFrame(), other.frame()));
    EXPECT_FALSE(qzhost::WriteFrame(nullptr, in.frame()));
}

// The feeder's header holds what the library trusts it for, whatever the size.
TEST(FrameAdapter, HeaderDescribesItsBuffer) {
    // Odd sizes are where rounding shows: 1 x 1 needs 1 + 2 = 3 bytes, and 2 x 9 needs 18 + 2 * 5
    // = 28.
    for (const auto& size : std::vector<std::pair<int, int>>{{1, 1}, {7, 5}, {2, 9}, {321, 241}}) {
        SCOPED_TRACE(std::to_string(size.first) + "x" + std::to_string(size.second));
        HostBuffer in(size.first, size.second, true);
        qzhost::FrameFeeder feeder;
        ASSERT_TRUE(feeder.Feed(in.frame()));
        const BITMAPINFOHEADER& h = feeder.GetFrame()->header;
        EXPECT_EQ(h.biWidth, size.first);
        EXPECT_EQ(h.biHeight, size.second);
        EXPECT_EQ(size_t(h.biSizeImage), ImageSize(size.first, size.second));
        EXPECT_EQ(h.biCompression, QZ_FOURCC_YV12);
    }
}

TEST(HostSettingsNames, FilterListsAndRectangles) {
    struct Case {
        const char* text;
        bool ok;
        int flags;
    } cases[] = {
        {"", true, 0},
        {"grey", true, QZ_FILTER_GREY},
        {"grey,emboss", true, QZ_FILTER_GREY | QZ_FILTER_EMBOSS},
        {"grey+emboss", true, QZ_FILTER_GREY | QZ_FILTER_EMBOSS},
        {"Gray,SEPIA", true, QZ_FILTER_GREY | QZ_FILTER_SEPIA},
        {"invert,threshold,inverse-threshold", true,
         QZ_FILTER_INVERT_CHROMA | QZ_FILTER_THRESHOLD | QZ_FILTER_INVERSE_THRESHOLD},
        {"grey,blur", false, 0},
    };
    for (const Case& c : cases) {
        // Starts at a value no row expects, so a list that is accepted without flags being written
        // fails, even where 0 is expected.
        int flags = -1;
        EXPECT_EQ(qzhost::ParseFilterList(c.text, &flags), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(flags, c.flags) << c.text;
        }
    }
    // The combined flags carry no order, so the order of the names comes from FilterListString:
    // grey precedes sepia although sepia is given first here.
    EXPECT_EQ(qzhost::FilterListString(QZ_FILTER_SEPIA | QZ_FILTER_GREY), "grey,sepia");

    RECT r{};
    EXPECT_TRUE(qzhost::ParseRect("10,20,110,70", &r));
    EXPECT_EQ(r.left, 10);
    EXPECT_EQ(r.bottom, 70);
    // Blanks around a number and negative edges are accepted.
    EXPECT_TRUE(qzhost::ParseRect(" -1, 2 ,3,4", &r));
    EXPECT_EQ(r.left, -1);
    // Too few numbers, too many, no numbers at all and one beyond 32 bits are each refused.
    for (const char* bad : {"", "1,2,3", "1,2,3,4,5", "a,b,c,d", "1,2,3,99999999999"})
        EXPECT_FALSE(qzhost::ParseRect(bad, &r)) << bad;
}

TEST(HostSettingsGeometry, OutputSizeAndIdle) {
    struct Case {
        int width, height, l, t, r, b;
        int outW, outH;
        bool idle;
    } cases[] = {
        {0, 0, 0, 0, 0, 0, 321, 241, true},
        {320, 240, 0, 0, 0, 0, 320, 240, false},
        {320, 0, 0, 0, 0, 0, 321, 241, true},        // a target needs both
        {0, 0, 10, 20, 11, 21, 300, 200, false},     // crop edges
        {640, 360, 10, 20, 11, 21, 640, 360, false}, // the target wins
        {0, 0, 200, 0, 121, 0, 321, 241, false},     // nothing left: the whole frame
    };
    // The crop values are amounts cut from each edge, not coordinates. With 10, 20, 11, 21 a 321 x
    // 241 frame leaves 321 - 10 - 11 = 300 by 241 - 20 - 21 = 200. With 200 and 121 nothing is
    // left of the width, so the size falls back to the whole frame, yet the settings do not count
    // as idle.
    for (const Case& c : cases) {
        Settings s;
        s.width = c.width;
        s.height = c.height;
        s.cropLeft = c.l;
        s.cropTop = c.t;
        s.cropRight = c.r;
        s.cropBottom = c.b;
        int w = 0, h = 0;
        qzhost::OutputSize(s, 321, 241, &w, &h);
        EXPECT_EQ(w, c.outW);
        EXPECT_EQ(h, c.outH);
        EXPECT_EQ(qzhost::IsIdle(s), c.idle);
    }
    Settings s;
    // A change of the picture alone, with no target and no crop, is enough to end idleness.
    s.mirror = true;
    EXPECT_FALSE(qzhost::IsIdle(s));
}

// The library driven directly, as a host without the adapter would.
std::vector<uint8_t> Direct(const std::vector<uint8_t>& frame, int w, int h, const Settings& s, int frames) {
    qztest::FakeVideoDecoder decoder(w, h);
    decoder.frame = frame;
    OutputTarget target{s.width, s.height, s.method, s.aspect};
    // A target is passed only when both sides are positive, the same rule the geometry test
    // expects of OutputSize. Otherwise the process gets null.
    VideoDecoder* p = PCCreateVideoProcess(&decoder, s.width > 0 && s.height > 0 ? &target : nullptr);
    RECT crop;
    // When CropRect yields no rectangle the crop is not set at all.
    if (qzhost::CropRect(s, w, h, &crop)) PCSetCropRect(p, &crop);
    PCSetVideoBrightness(p, s.brightness);
    PCSetContrast(p, s.contrast);
    PCSetVideoSaturation(p, s.saturation);
    PCSetExFilterFlag(p, s.filters);
    PCSetFlipFlag(p, (s.mirror ? QZ_FLIP_MIRROR : 0) | (s.flip ? QZ_FLIP_VERTICAL : 0));
    const YV12Picture* out = nullptr;
    // frames must be at least 1, or out stays null and the copy below has nothing to read. Only
    // the last picture is kept.
    for (int i = 0; i < frames; ++i) out = p->GetFrame();
    // Copied before the process is destroyed, because out belongs to it. The process in turn goes
    // before the decoder it was created on, which lives to the end of the function.
    std::vector<uint8_t> bytes(PlanesOf(out), PlanesOf(out) + ImageSize(out->header.biWidth, out->header.biHeight));
    PCDestroyVideoProcess(p);
    return bytes;
}

// Gives the 40 header bytes and the planes in the form FakeVideoDecoder takes as its frame. They
// are copied out because the feeder ends with this function. The parameter is not const because
// frame() hands out writable pointers.
std::vector<uint8_t> Packed(HostBuffer& in) {
    qzhost::FrameFeeder f;
    f.Feed(in.frame());
    const uint8_t* b = reinterpret_cast<const uint8_t*>(f.GetFrame());
    return std::vector<uint8_t>(b, b + 40 + ImageSize(in.w, in.h));
}

TEST(HostProcess, GivesWhatTheLibraryGivesAndFollowsChanges) {
    HostBuffer in(321, 241, true);
    in.FillRandom(11);
    const std::vector<uint8_t> packed = Packed(in);
    Settings a;
    a.width = 320;
    a.height = 240;
    a.aspect = QZ_ASPECT_SOURCE;
    a.contrast = 30;
    Settings b;
    b.cropLeft = 10;
    b.cropTop = 7;
    b.cropRight = 21;
    b.cropBottom = 3;
    b.filters = QZ_FILTER_SEPIA;
    b.mirror = true;
    // Differs from b only in brightness and flip, so the step from b to c changes picture settings
    // while the crop stays. The step from a to b drops the target and adds a crop.
    Settings c = b;
    c.brightness = -20;
    c.flip = true;
    std::vector<std::string> warnings;
    qzhost::HostProcess host([&](const std::string& w) { warnings.push_back(w); });
    host.SetWatermarkReader(qzhost::ReadWatermarkFile);
    // One host goes through all three settings, while Direct builds a new process for each, so
    // anything left over from the previous settings shows as a difference. The sizes are 320 x 240
    // for a and 321 - 10 - 21 = 290 by 241 - 7 - 3 = 231 for b and c.
    for (const Settings* s : {&a, &b, &c}) {
        host.Configure(*s);
        const YV12Picture* out = host.Process(in.frame());
        ASSERT_NE(out, nullptr);
        int w, h;
        qzhost::OutputSize(*s, 321, 241, &w, &h);
        ASSERT_EQ(out->header.biWidth, w);
        ASSERT_EQ(out->header.biHeight, h);
        std::vector<uint8_t> got(PlanesOf(out), PlanesOf(out) + ImageSize(w, h));
        EXPECT_EQ(got, Direct(packed, 321, 241, *s, 1));
    }
    EXPECT_TRUE(warnings.empty());
}

// The planes in, the host's buffer out: the same bytes, nothing written
// outside the output's samples, and an output of the wrong size refused.
TEST(HostProcess, ProcessIntoWritesWhatTheLibraryGivesIntoTheHostsBuffer) {
    // The input is in YV12 order and the output buffers below in I420, so the planes must be found
    // through the frame's pointers and not by their place in memory.
    HostBuffer in(321, 241, false);
    in.FillRandom(12);
    const std::vector<uint8_t> packed = Packed(in);
    Settings a;
    a.width = 160;
    a.height = 90;
    a.aspect = QZ_ASPECT_16_9;
    a.saturation = 40;
    Settings b;
    b.cropLeft = 3;
    b.cropTop = 8;
    b.cropRight = 30;
    b.cropBottom = 1;
    b.filters = QZ_FILTER_EMBOSS;
    b.flip = true;
    Settings c;  // idle: the frame itself
    qzhost::HostProcess host([](const std::string&) {});
    host.SetWatermarkReader(qzhost::ReadWatermarkFile);
    for (const Settings* s : {&a, &b, &c}) {
        host.Configure(*s);
        int w, h;
        qzhost::OutputSize(*s, 321, 241, &w, &h);
        HostBuffer out(w, h, true, 0xEE);
        ASSERT_TRUE(host.ProcessInto(in.frame(), out.frame()));
        // A copy whose samples are set back to 0xEE as they are collected. Whatever differs from
        // 0xEE afterwards was written into the padding.
        HostBuffer samples = out;
        std::vector<uint8_t> got;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) got.push_back(out.Y(x, y)), samples.Y(x, y) = 0xEE;
        // V is collected before U because Direct returns the planes in that order.
        for (int y = 0; y < out.ch; ++y)
            for (int x = 0; x < out.cw; ++x) got.push_back(out.V(x, y)), samples.V(x, y) = 0xEE;
        for (int y = 0; y < out.ch; ++y)
            for (int x = 0; x < out.cw; ++x) got.push_back(out.U(x, y)), samples.U(x, y) = 0xEE;
        EXPECT_EQ(got, Direct(packed, 321, 241, *s, 1));
        EXPECT_EQ(samples.bytes, std::vector<uint8_t>(samples.bytes.size(), 0xEE)) << "written outside the samples";
        // Two more columns also mean one more chroma column, so neither luma nor chroma fits the
        // picture.
        HostBuffer wrong(w + 2, h, true, 0xEE);
        EXPECT_FALSE(host.ProcessInto(in.frame(), wrong.frame()));
    }
}

TEST(HostProcess, ReportsBadWatermarksOnceAndKeepsWorking) {
    HostBuffer in(64, 48, false);
    in.FillRandom(5);
    Settings s;
    // The paths are assigned straight to the fields, so nothing has been read yet and the host has
    // to go through its watermark reader.
    s.watermark = "/nonexistent/logo.png";
    s.resourceWatermark = "/nonexistent/logo.y41a";
    std::vector<std::string> warnings;
    qzhost::HostProcess host([&](const std::string& w) { warnings.push_back(w); });
    host.SetWatermarkReader(qzhost::ReadWatermarkFile);
    host.Configure(s);
    // Three frames but two warnings: each bad file is reported once, not on every frame, and a
    // picture still comes out.
    for (int i = 0; i < 3; ++i) ASSERT_NE(host.Process(in.frame()), nullptr);
    // An ASSERT, because the next checks index the vector. They also fix the order, image
    // watermark first, then the resource one.
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_NE(warnings[0].find("/nonexistent/logo.png"), std::string::npos);
    EXPECT_NE(warnings[1].find("/nonexistent/logo.y41a"), std::string::npos);
}

TEST(HostProcess, SnapshotIsTheLibrarysCapture) {
    HostBuffer in(33, 17, true);
    in.FillRandom(9);
    Settings s;
    s.filters = QZ_FILTER_GREY;
    qzhost::HostProcess host([](const std::string&) {});
    host.SetWatermarkReader(qzhost::ReadWatermarkFile);
    host.Configure(s);
    const std::string dir = ::testing::TempDir();
    EXPECT_FALSE(host.Snapshot(dir + "/before.bmp"));  // no frame yet
    ASSERT_NE(host.Process(in.frame()), nullptr);
    // The extension decides: .png is refused, while .BMP in capitals is accepted below.
    EXPECT_FALSE(host.Snapshot(dir + "/shot.png"));
    ASSERT_TRUE(host.Snapshot(dir + "/host.BMP"));

    // The reference is the library's own capture of the same packed frame with the same filter,
    // written to a second file.
    qztest::FakeVideoDecoder decoder(33, 17);
    decoder.frame = Packed(in);
    VideoDecoder* p = PCCreateVideoProcess(&decoder, nullptr);
    PCSetExFilterFlag(p, QZ_FILTER_GREY);
    // Widens the path char by char, which suits plain ASCII directory names.
    const std::wstring wpath(dir.begin(), dir.end());
    ASSERT_EQ(PCCapturePicture(p, (wpath + L"/direct.bmp").c_str(), 0, 0), 1);
    PCDestroyVideoProcess(p);
    auto read = [](const std::string& path) {
        std::ifstream f(path, std::ios::binary);
        return std::vector<char>(std::istreambuf_iterator<char>(f), {});
    };
    const std::vector<char> shot = read(dir + "/host.BMP");
    // A file that cannot be opened reads as empty, so without this check two missing files would
    // compare equal.
    EXPECT_FALSE(shot.empty());
    EXPECT_EQ(shot, read(dir + "/direct.bmp"));
    std::remove((dir + "/host.BMP").c_str());
    std::remove((dir + "/direct.bmp").c_str());
}

// Only the target and the crop make a new process object; watermark and
// picture settings change on the one there is.
TEST(HostProcess, KeepsItsProcessObjectForWhatChangesInPlace) {
    HostBuffer in(64, 48, true);
    in.FillRandom(3);
    qzhost::HostProcess host([](const std::string&) {});
    host.SetWatermarkReader(qzhost::ReadWatermarkFile);
    Settings s;
    s.resourceWatermark = QZ_HOSTS_TEST_DATA "/watermark/logo_8x6.y41a";
    host.Configure(s);
    ASSERT_NE(host.Process(in.frame()), nullptr);
    // Kept only to compare addresses; it is not dereferenced.
    const VideoDecoder* first = host.process();
    // The changes pile up on the same Settings. Hiding the watermark comes after opacity, position
    // and rectangle, so those three are applied while it is still shown.
    for (auto change : std::vector<std::function<void(Settings&)>>{
             [](Settings& t) { t.watermarkOpacity = 40; }, [](Settings& t) { t.watermarkPosition = 9; },
             [](Settings& t) { t.watermarkRect = "2,2,20,20"; }, [](Settings& t) { t.hideResourceWatermark = true; },
             [](Settings& t) { t.brightness = 9, t.mirror = true; }}) {
        change(s);
        host.Configure(s);
        ASSERT_NE(host.Process(in.frame()), nullptr);
        EXPECT_EQ(host.process(), first);
    }
}

// Watermark files are read when the setting is made, regular files only,
// without blocking and no further than their header announces.
TEST(HostWatermarkFiles, ReadAtSettingTimeBoundedAndRegularOnly) {
    qztest::ScratchDir dir("qzhost-test");
    // A 4x2 Y41A watermark, and one that claims 16385 x 2.
    std::string y41a(54 + 2 * 8 + 2 * 2, '\x80');
    // The string is 54 + 16 + 4 = 74 bytes. The three numbers, a header size of 40, the width and
    // the height, go in at offset 14 in the machine's own byte order; the other bytes stay 0x80.
    const int32_t fields[3] = {40, 4, 2};
    y41a.replace(14, 12, reinterpret_cast<const char*>(fields), 12);
    Spit(dir / "wm.y41a", y41a);
    Spit(dir / "long.y41a", y41a + std::string(1000, 'x'));
    std::string wide = y41a;
    // One column past the 16384 limit. Only the header changes, the file keeps its 74 bytes.
    const int32_t wideFields[3] = {40, 16385, 2};
    wide.replace(14, 12, reinterpret_cast<const char*>(wideFields), 12);
    Spit(dir / "wide.y41a", wide);
    Spit(dir / "short.y41a", y41a.substr(0, 60));
    // A PNG whose header claims 100000 x 100000 pixels, then 6 GB that take no room.
    const std::string ihdr("\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR\0\x01\x86\xA0\0\x01\x86\xA0\x08\x06\0\0\0", 29);
    // The 29 bytes are the PNG signature (8), the chunk length and type (4 + 4) and the IHDR data
    // (13). Four zero bytes fill the place of the checksum.
    Spit(dir / "claims.png", ihdr + std::string(4, '\0'));
    Spit(dir / "sparse.bin", "");
    // The cast comes before the shift because 6 << 30 does not fit a 32-bit int.
    ASSERT_EQ(truncate((dir / "sparse.bin").c_str(), off_t(6) << 30), 0);
    // Opening a FIFO to read normally waits for a writer, and there is none, so a plain open would
    // hang the test.
    ASSERT_EQ(mkfifo((dir / "logo.fifo").c_str(), 0600), 0);
    const struct {
        const char* name;
        bool resource;
        std::string path;
        std::string error;  // "" when read
        size_t bytes;       // of a resource read
    } cases[] = {
        {"a Y41A file", true, dir / "wm.y41a", "", y41a.size()},
        {"a Y41A file with more after its planes", true, dir / "long.y41a", "", y41a.size()},
        {"a Y41A file wider than 16384", true, dir / "wide.y41a", "is not a usable Y41A watermark: its size is 16385x2", 0},
        {"a Y41A file cut short", true, dir / "short.y41a", "is shorter than its Y41A header says (60 of 74 bytes)", 0},
        {"a FIFO as a resource", true, dir / "logo.fifo", "it is not a regular file", 0},
        {"a FIFO as an image", false, dir / "logo.fifo", "it is not a regular file", 0},
        {"a never-ending device as a resource", true, "/dev/zero", "it is not a regular file", 0},
        {"a never-ending device as an image", false, "/dev/zero", "it is not a regular file", 0},
        {"6 GB as a resource", true, dir / "sparse.bin", "is too large for a Y41A watermark", 0},
        {"6 GB as an image", false, dir / "sparse.bin", "is neither a PNG nor a BMP file", 0},
        {"a directory", false, dir.path(), "it is a directory", 0},
        {"a PNG claiming 100000 x 100000", false, dir / "claims.png", "is too large", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each reader returns an object even when it fails; the reason is then in error, and has
        // to name the path. The long file gives 74 bytes and not 1074, since reading stops where
        // the header says the planes end.
        const auto file = c.resource ? qzhost::ReadResourceWatermark(c.path) : qzhost::ReadImageWatermark(c.path);
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(file->path, c.path);
        if (c.error.empty()) {
            EXPECT_EQ(file->error, "");
            EXPECT_EQ(file->resource.size(), c.bytes);
        } else {
            EXPECT_NE(file->error.find(c.error), std::string::npos) << file->error;
            EXPECT_NE(file->error.find(c.path), std::string::npos) << file->error;
        }
    }
}

// A watermark set with its file read is drawn from what was read then, even
// when the file is gone by the first frame: nothing is read on the frame path.
TEST(HostWatermarkFiles, DrawnFromWhatWasReadWhenSet) {
    qztest::ScratchDir dir("qzhost-test");
    std::string y41a(54 + 2 * 8 + 2 * 2, '\xF0');
    const int32_t fields[3] = {40, 4, 2};
    y41a.replace(14, 12, reinterpret_cast<const char*>(fields), 12);
    Spit(dir / "wm.y41a", y41a);
    HostBuffer in(64, 48, true);
    in.FillRandom(8);
    Settings direct;
    direct.resourceWatermark = dir / "wm.y41a";
    std::vector<std::string> warnings;
    // All hosts here report into the one vector, which is declared before them because their
    // callbacks hold a reference to it.
    qzhost::HostProcess reference([&](const std::string& w) { warnings.push_back(w); });
    reference.SetWatermarkReader(qzhost::ReadWatermarkFile);
    reference.Configure(direct);
    // The reference has only the path, so it must process its frame while the file still exists.
    const YV12Picture* expected = reference.Process(in.frame());
    ASSERT_NE(expected, nullptr);
    const std::vector<uint8_t> want(PlanesOf(expected), PlanesOf(expected) + ImageSize(64, 48));

    Settings s;
    qzhost::SetResourceWatermark(&s, dir / "wm.y41a");
    // Removed after the setting is made and before the host exists, so the bytes can only come
    // from the Settings.
    std::remove((dir / "wm.y41a").c_str());
    qzhost::HostProcess host([&](const std::string& w) { warnings.push_back(w); });
    host.SetWatermarkReader(qzhost::ReadWatermarkFile);
    host.Configure(s);
    const YV12Picture* out = host.Process(in.frame());
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(PlanesOf(out), PlanesOf(out) + ImageSize(64, 48)), want);
    // A host without a watermark must give a different picture. Otherwise the comparison above
    // would also pass if neither host had drawn one.
    qzhost::HostProcess plain([&](const std::string& w) { warnings.push_back(w); });
    plain.SetWatermarkReader(qzhost::ReadWatermarkFile);
    plain.Configure(Settings{});
    const YV12Picture* without = plain.Process(in.frame());
    ASSERT_NE(without, nullptr);
    EXPECT_NE(std::vector<uint8_t>(PlanesOf(without), PlanesOf(without) + ImageSize(64, 48)), want)
        << "the watermark was not drawn";
    // warnings[0] is evaluated only when the check fails, and then the vector is not empty.
    EXPECT_TRUE(warnings.empty()) << warnings[0];
}

}  // namespace

