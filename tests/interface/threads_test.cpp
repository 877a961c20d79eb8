// SPDX-License-Identifier: BSD-2-Clause
// QZXSetThreads: every thread count gives the bytes of one thread, on every
// path through both entries; objects share the pool at once, a forked
// child makes its own, and the last object's end joins it.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "QZ_DataProcess.h"
#include "QZ_DataProcessExt.h"
#include "support/fake_decoder.h"
#include "video/band_pool.h"

using qztest::FakeVideoDecoder;

namespace {

using Bytes = std::vector<uint8_t>;

#if defined(QZ_TEST_EMULATOR)
// An emulator that starts no thread: on one processor the pool starts none
// and every part runs on the calling thread, the bands still split.
const bool g_oneProcessor = [] {
    // This runs while namespace-scope variables are initialised, before main, so the affinity is
    // set before a test can create the pool. The mask holds processor 0 alone, and the pid 0 in
    // the call below means the calling thread.
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(0, &one);
    return sched_setaffinity(0, sizeof one, &one) == 0;
}();
// GTEST_SKIP returns from the function it expands in, so this macro belongs directly in a test
// body, ahead of the work to be skipped.
#define QZ_SKIP_WITHOUT_THREADS() GTEST_SKIP() << "the emulator starts no thread"
#else
#define QZ_SKIP_WITHOUT_THREADS() (void)0
#endif

// unique_ptr doesn't call its deleter for a null pointer. The functions below declare the decoder
// before the Process, so the process is destroyed while its decoder still exists.
struct Destroy {
    void operator()(void* p) const { PCDestroyVideoProcess(p); }
};
using Process = std::unique_ptr<VideoDecoder, Destroy>;

void Quiet(void*, const char*) {}

// One random case: a frame, a target or none, a crop, and every setting
// that changes the pixels.
struct Case {
    // The defaults give a plain pass without target, crop or watermark. Some fields count only
    // with their switch: t with target, cropRect with crop, wmRect with watermark 1, wmPosition
    // with watermark 2.
    int w = 0, h = 0;
    bool target = false;
    OutputTarget t{};
    bool crop = false;
    RECT cropRect{};
    int brightness = 0, contrast = 0, saturation = 0, hue = 0, gamma = 100;
    int filters = 0, flips = 0, orientation = 0, range = QZX_RANGE_LIMITED;
    int watermark = 0;  // 0 none, 1 by rectangle, 2 by position
    RECT wmRect{};
    int wmPosition = 0, wmOpacity = 100;
    uint32_t seed = 0;

    // The crop and watermark rectangles, position, opacity and seed are left out of the text. To
    // get those of a failing random case, replay the generator up to the printed case number.
    std::string Describe() const {
        return std::to_string(w) + "x" + std::to_string(h) + (target ? " to " + std::to_string(t.width) + "x" +
                                                                           std::to_string(t.height) + " mode " +
                                                                           std::to_string(t.scaleMode) + " aspect " +
                                                                           std::to_string(t.aspectMode)
                                                                     : std::string(" no target")) +
               (crop ? " crop" : "") + " b" + std::to_string(brightness) + " c" + std::to_string(contrast) + " s" +
               std::to_string(saturation) + " hue" + std::to_string(hue) + " gamma" + std::to_string(gamma) +
               " filters" + std::to_string(filters) + " flips" + std::to_string(flips) + " turn" +
               std::to_string(orientation) + " range" + std::to_string(range) + " wm" + std::to_string(watermark);
    }
};

// All draws come from one generator in a fixed order, so adding, removing or moving a draw changes
// every case after it.
Case RandomCase(std::mt19937& rng) {
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    auto chance = [&](int percent) { return pick(1, 100) <= percent; };
    Case c;
    // One frame width in five is 1 to 9 pixels, which brings in frames narrower than a block and
    // odd sizes down to a single pixel.
    c.w = pick(1, 5) == 1 ? pick(1, 9) : pick(10, 260);
    c.h = pick(1, 5) == 1 ? pick(1, 9) : pick(10, 200);
    c.target = chance(70);
    if (c.target) {
        c.t.width = pick(1, 6) == 1 ? pick(1, 9) : pick(10, 300);
        c.t.height = pick(1, 6) == 1 ? pick(1, 9) : pick(10, 240);
        c.t.scaleMode = pick(0, 3);
        c.t.aspectMode = pick(0, 6);
    }
    if (chance(25)) {
        c.crop = true;
        // The first corner lies between -2 and the middle, the second between the middle and 2
        // past the edge, so the crop can stick out of the frame but is never inverted. For w = 10,
        // left is -2 to 5 and right is 5 to 12; both can be 5, an empty crop.
        c.cropRect = {pick(-2, c.w / 2), pick(-2, c.h / 2), pick(c.w / 2, c.w + 2), pick(c.h / 2, c.h + 2)};
    }
    if (chance(50)) c.brightness = pick(-80, 80);
    if (chance(50)) c.contrast = pick(-80, 80);
    if (chance(50)) c.saturation = pick(-80, 80);
    if (chance(25)) c.hue = pick(-180, 180);
    if (chance(25)) c.gamma = pick(20, 400);
    // 0 to 63 covers every combination of the six low flag bits.
    if (chance(60)) c.filters = pick(0, 63);
    if (chance(50)) c.flips = pick(0, 3);
    if (chance(40)) c.orientation = pick(0, 7);
    if (chance(20)) c.range = QZX_RANGE_FULL;
    c.watermark = chance(40) ? pick(1, 2) : 0;
    // Left can exceed right here, as in 40 against 20, so inverted watermark rectangles are among
    // the cases too.
    c.wmRect = {pick(-5, 40), pick(-5, 40), pick(20, 200), pick(20, 160)};
    c.wmPosition = pick(0, 10);
    c.wmOpacity = pick(0, 100);
    c.seed = uint32_t(rng());
    return c;
}

Bytes Bitmap(int w, int h, uint32_t seed) {
    Bytes bytes = qztest::MakeBitmap32(w, h);
    // The first 40 bytes are the BITMAPINFOHEADER and must stay as built; only what follows is
    // randomised. The top byte of the state is used because the low bits of such a generator
    // repeat after very few steps.
    for (size_t i = 40; i < bytes.size(); ++i) {
        seed = seed * 1664525u + 1013904223u;
        bytes[i] = uint8_t(seed >> 24);
    }
    return bytes;
}

Process Make(const Case& c, FakeVideoDecoder* decoder, int threads) {
    Process p(PCCreateVideoProcess(decoder, c.target ? &c.t : nullptr));
    QZXSetDiagnosticRoute(p.get(), Quiet, nullptr);
    // EXPECT rather than ASSERT, since a fatal assertion returns without a value and this function
    // returns a Process.
    EXPECT_EQ(QZXSetThreads(p.get(), threads), 1);
    QZXSetColorimetry(p.get(), QZX_MATRIX_BT601, c.range);
    QZXSetOrientation(p.get(), c.orientation);
    if (c.crop) PCSetCropRect(p.get(), &c.cropRect);
    PCSetVideoBrightness(p.get(), c.brightness);
    PCSetContrast(p.get(), c.contrast);
    PCSetVideoSaturation(p.get(), c.saturation);
    QZXSetHue(p.get(), c.hue);
    QZXSetGamma(p.get(), c.gamma);
    PCSetExFilterFlag(p.get(), c.filters);
    PCSetFlipFlag(p.get(), c.flips);
    if (c.watermark != 0) {
        // The bitmap is destroyed at the end of this block, before any frame is processed.
        const Bytes bitmap = Bitmap(17, 11, c.seed);
        const auto* header = reinterpret_cast<const BITMAPINFOHEADER*>(bitmap.data());
        if (c.watermark == 1)
            PCSetWatermarkImage(p.get(), header, nullptr, &c.wmRect, c.wmOpacity);
        else
            PCSetWatermarkImageAlign(p.get(), header, nullptr, c.wmPosition, c.wmOpacity);
    }
    return p;
}

// Two frames through GetFrame (the second on the state the first left).
Bytes ThroughGetFrame(const Case& c, int threads) {
    FakeVideoDecoder decoder(c.w, c.h);
    qztest::FillRandom(decoder.frame, c.seed);
    Process p = Make(c, &decoder, threads);
    Bytes out;
    for (int frame = 0; frame < 2; ++frame) {
        qztest::FillRandom(decoder.frame, c.seed + uint32_t(frame));
        const YV12Picture* pic = p->GetFrame();
        // A null picture adds no bytes, so a frame lost at one thread count but not at the other
        // shows up as a difference in length.
        if (pic == nullptr) continue;
        const Bytes b = qztest::PictureBytes(pic);
        out.insert(out.end(), b.begin(), b.end());
    }
    return out;
}

// A plane with a row gap, bytes past the width set to a guard.
struct Plane {
    Bytes bytes;
    int stride = 0;
};
Plane MakePlane(int w, int h, uint32_t seed) {
    Plane p;
    // With w = 5 the stride is 8: bytes 0 to 4 of each row are random and 5 to 7 keep the guard
    // 0xA5.
    p.stride = w + 3;
    p.bytes.assign(size_t(p.stride) * size_t(h), 0xA5);
    for (int r = 0; r < h; ++r)
        for (int x = 0; x < w; ++x) {
            seed = seed * 1664525u + 1013904223u;
            p.bytes[size_t(r) * p.stride + x] = uint8_t(seed >> 24);
        }
    return p;
}

// One frame through QZXProcessPlanes with strided planes, output included.
Bytes ThroughPlanes(const Case& c, int threads) {
    FakeVideoDecoder decoder(c.w, c.h);
    Process p = Make(c, &decoder, threads);
    // Chroma sizes round up, so a 7 pixel wide frame has 4 chroma columns and the odd last column
    // keeps its sample.
    const int cw = (c.w + 1) / 2, ch = (c.h + 1) / 2;
    Plane y = MakePlane(c.w, c.h, c.seed), u = MakePlane(cw, ch, c.seed + 1), v = MakePlane(cw, ch, c.seed + 2);
    const QZXPlanes in{c.w, c.h, y.bytes.data(), u.bytes.data(), v.bytes.data(), y.stride, u.stride, v.stride};
    int ow = 0, oh = 0;
    if (QZXGetOutputSize(p.get(), c.w, c.h, &ow, &oh) != 1) return {};
    const int ocw = (ow + 1) / 2, och = (oh + 1) / 2;
    // The output starts from fixed seeds, the same in every run, so a row that a band fails to
    // write keeps known bytes and differs from the run that wrote it.
    Plane oy = MakePlane(ow, oh, 1), ou = MakePlane(ocw, och, 2), ov = MakePlane(ocw, och, 3);
    const QZXPlanes out{ow, oh, oy.bytes.data(), ou.bytes.data(), ov.bytes.data(), oy.stride, ou.stride, ov.stride};
    // The return code is the first byte, so the comparison covers it as well, and a successful run
    // can't equal the empty result returned above.
    Bytes result{uint8_t(QZXProcessPlanes(p.get(), &in, &out))};
    // Whole planes are appended, gaps included, so a write past the width at one thread count
    // alone fails the comparison.
    for (const Plane* plane : {&oy, &ou, &ov}) result.insert(result.end(), plane->bytes.begin(), plane->bytes.end());
    return result;
}

TEST(Threads, EveryCountGivesTheBytesOfOneOnRandomFrames) {
    std::mt19937 rng(20270105);
    for (int i = 0; i < 120; ++i) {
        const Case c = RandomCase(rng);
        SCOPED_TRACE("case " + std::to_string(i) + ": " + c.Describe());
        const Bytes frames = ThroughGetFrame(c, 1), planes = ThroughPlanes(c, 1);
        for (int threads : {2, 3, 4, 7, 8, 0}) {
            SCOPED_TRACE("threads " + std::to_string(threads));
            ASSERT_EQ(ThroughGetFrame(c, threads), frames);
            ASSERT_EQ(ThroughPlanes(c, threads), planes);
        }
    }
}

// Sizes where the bands are many and thin, and each filter on its own.
TEST(Threads, EachFilterAndFlipInThinBands) {
    // Doubling 0 would stay at 0, hence the step to 1: the values are 0, 1, 2, 4, 8, 16 and 32, no
    // filter and then each bit alone.
    for (int filters = 0; filters < 64; filters = filters == 0 ? 1 : filters * 2)
        for (int flips = 0; flips < 4; ++flips)
            for (const auto& [w, h] : std::vector<std::pair<int, int>>{{7, 16}, {33, 17}, {64, 35}, {1, 18}}) {
                Case c;
                c.w = w, c.h = h, c.filters = filters, c.flips = flips, c.seed = uint32_t(w * 131 + h);
                c.brightness = filters == 2 ? 0 : 10;  // the emboss straight from the copy, and after it
                SCOPED_TRACE(c.Describe());
                const Bytes one = ThroughGetFrame(c, 1);
                // 64 threads is more than the rows of any size in the list, the tallest being 35.
                for (int threads : {2, 3, 8, 64}) ASSERT_EQ(ThroughGetFrame(c, threads), one) << threads;
            }
}

TEST(Threads, RefusesCountsOutsideTheRange) {
    FakeVideoDecoder decoder(8, 8);
    Process p(PCCreateVideoProcess(&decoder, nullptr));
    EXPECT_EQ(QZXSetThreads(nullptr, 2), 0);
    EXPECT_EQ(QZXSetThreads(p.get(), -1), 0);
    EXPECT_EQ(QZXSetThreads(p.get(), QZX_THREADS_MAX + 1), 0);
    EXPECT_EQ(QZXSetThreads(p.get(), QZX_THREADS_MAX), 1);
    EXPECT_EQ(QZXSetThreads(p.get(), 0), 1);
}

TEST(Threads, AutomaticFollowsTheOutputSize) {
    EXPECT_EQ(qz::AutomaticThreads(0), 1);
    EXPECT_EQ(qz::AutomaticThreads(640 * 480), 1);
    // hardware_concurrency may return 0 when the count is unknown; the max below turns that into a
    // limit of 1.
    const int cores = std::min(int(std::thread::hardware_concurrency()), 8);
    EXPECT_LE(qz::AutomaticThreads(7680 * 4320), std::max(cores, 1));
    EXPECT_GE(qz::AutomaticThreads(7680 * 4320), 1);
}

// A big enough frame that the bands take a while, settings on every path.
Case Busy() {
    Case c;
    c.w = 1280, c.h = 720, c.target = true;
    c.t = {960, 540, QZ_SCALE_BILINEAR, QZ_ASPECT_NONE};
    c.brightness = 12, c.contrast = -7, c.filters = QZ_FILTER_EMBOSS | QZ_FILTER_SEPIA, c.flips = 3;
    c.watermark = 2, c.wmPosition = 9, c.seed = 7;
    return c;
}

TEST(Threads, TwoObjectsOnTwoThreadsAtOnce) {
    QZ_SKIP_WITHOUT_THREADS();
    const Case a = Busy();
    Case b = Busy();
    // The second object differs in turn, size, scaling, aspect and seed, so work mixed up between
    // the two would change the bytes.
    b.orientation = QZX_ORIENTATION_90R, b.t = {720, 1280, QZ_SCALE_NEAREST, QZ_ASPECT_SOURCE}, b.seed = 9;
    const Bytes wantA = ThroughGetFrame(a, 1), wantB = ThroughGetFrame(b, 1);
    Bytes gotA[6], gotB[6];
    std::thread ta([&] {
        // Each round creates and destroys its own object, so users of the pool come and go while
        // the other thread is still processing. Each thread writes only its own array, and both
        // are read after the joins.
        for (Bytes& g : gotA) g = ThroughGetFrame(a, 4);
    });
    std::thread tb([&] {
        for (Bytes& g : gotB) g = ThroughGetFrame(b, 3);
    });
    ta.join();
    tb.join();
    for (const Bytes& g : gotA) EXPECT_EQ(g, wantA);
    for (const Bytes& g : gotB) EXPECT_EQ(g, wantB);
}

// Linux lists each thread of the process as a directory under /proc/self/task, so this counts all
// threads, not just those of the pool.
size_t TaskCount() {
    size_t n = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) n += entry.is_directory();
    return n;
}

// Parts are handed out by preference (each worker its own index, the
// caller the last) and past 64 in order: still every part runs once.
TEST(Threads, EveryPartRunsOnce) {
    qz::PoolHold hold;
    for (int parts : {2, 3, 8, 63, 64, 65, 150}) {
        for (int round = 0; round < 3; ++round) {
            std::vector<std::atomic<int>> runs(static_cast<size_t>(parts));
            auto count = [&](int part) { runs[size_t(part)].fetch_add(1); };
            // The counters are read straight after this call, so the test also relies on RunParts
            // returning only once every part has finished.
            qz::RunParts(parts, count);
            for (int p = 0; p < parts; ++p) EXPECT_EQ(runs[size_t(p)].load(), 1) << parts << " parts, part " << p;
        }
    }
}

TEST(Threads, OneThreadStartsNoneAndTheLastObjectJoinsThePool) {
    QZ_SKIP_WITHOUT_THREADS();
    const size_t before = TaskCount();
    const Case c = Busy();
    {
        FakeVideoDecoder decoder(c.w, c.h);
        Process p = Make(c, &decoder, 1);
        ASSERT_NE(p->GetFrame(), nullptr);
        EXPECT_EQ(TaskCount(), before);
        EXPECT_EQ(qz::PoolThreads(), 0);
    }
    {
        FakeVideoDecoder decoder(c.w, c.h);
        Process first = Make(c, &decoder, 4);
        Process second = Make(c, &decoder, 2);
        ASSERT_NE(first->GetFrame(), nullptr);
        if (std::thread::hardware_concurrency() > 1) {
            EXPECT_GT(TaskCount(), before);
        }
        // The calling thread takes a part itself, so a count of 4 needs at most three pool
        // threads.
        EXPECT_LE(qz::PoolThreads(), 3);
        first.reset();
        ASSERT_NE(second->GetFrame(), nullptr);  // the pool still serves the one left
    }
    EXPECT_EQ(qz::PoolThreads(), 0);
    EXPECT_EQ(TaskCount(), before);
    // And it starts again for the next object.
    EXPECT_EQ(ThroughGetFrame(c, 4), ThroughGetFrame(c, 1));
}

#if defined(__SANITIZE_THREAD__)
// GCC announces ThreadSanitizer with a macro, Clang through __has_feature. The nested #if keeps
// compilers without __has_feature from having to parse it.
#define QZ_TEST_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QZ_TEST_TSAN 1
#endif
#endif

TEST(Threads, AChildOfForkMakesItsOwnPool) {
#if defined(QZ_TEST_TSAN)
    GTEST_SKIP() << "ThreadSanitizer starts no thread in the child of a process with threads";
#endif
    QZ_SKIP_WITHOUT_THREADS();
    const Case c = Busy();
    const Bytes want = ThroughGetFrame(c, 1);
    // The parent's pool is running, its threads busy or idle, when it forks.
    FakeVideoDecoder decoder(c.w, c.h);
    Process parent = Make(c, &decoder, 4);
    // This frame sets the pool going before the fork.
    ASSERT_NE(parent->GetFrame(), nullptr);
    // fork copies the memory of the process but only the calling thread, so the child inherits the
    // pool's records without the threads they describe.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const bool same = ThroughGetFrame(c, 4) == want && ThroughGetFrame(c, 0) == want;
        // The inherited object has to go before the check that no pool thread is left, since it is
        // still a live object in the child.
        parent.reset();
        // The child reports through its exit status. _exit skips exit handlers and stdio flushing,
        // so it neither prints the parent's buffered output again nor goes on to the remaining
        // tests.
        _exit(same && qz::PoolThreads() == 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // The exit status means something only after a normal exit; a child killed by a signal stops
    // here.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(ThroughGetFrame(c, 4), want);
}

}  // namespace
