// SPDX-License-Identifier: BSD-2-Clause
// qzproc demo: a generated pattern, watermark and tone through a set of
// configurations, with a labelled contact sheet of the results.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "media/cleanup.h"
#include "media/font.h"
#include "media/generate.h"
#include "media/image.h"
#include "media/output_file.h"
#include "media/wav.h"
#include "media/y4m.h"
#include "qzproc/cli.h"
#include "qzproc/commands.h"
#include "qzproc/progress.h"
#include "qzproc/settings.h"

namespace qzproc {

namespace {

const char kHelp[] =
    "Usage: qzproc demo [DIR]\n"
    "\n"
    "Needs no input. Runs a generated moving test pattern and a generated watermark\n"
    "through a set of configurations and writes, into DIR (default ./qzproc-demo):\n"
    "  demo.y4m         the pattern scaled, letterboxed, brightened and watermarked\n"
    "  snapshot.bmp     the library's snapshot of one frame, and snapshot.jpg\n"
    "  demo.wav         a generated tone resampled to 48000 Hz stereo at 80% volume\n"
    "  contact.png      the source frame beside every aspect mode, filter, flip,\n"
    "                   adjustment and watermark position, each tile labelled\n"
    "  watermark.png    the generated watermark, and watermark.y41a as a resource\n"
    "It prints how fast each configuration ran.\n";

constexpr int kSourceW = 384, kSourceH = 192;
constexpr int kTileW = 192, kTileH = 120;
// Must stay below kRunFrames, or no frame is captured for the tile. The sheet's title and the
// printed table spell out 12, 48 and the sizes as text, so change those along with the constants.
constexpr int kSheetFrame = 12;
constexpr int kRunFrames = 48;

// One cell of the contact sheet. The flags choose which of the two shared watermarks its run
// receives; the settings hold only placement and opacity.
struct Tile {
    std::string label;
    VideoSettings settings;
    bool imageWatermark = false;
    bool resourceWatermark = false;
};

VideoSettings Target(int w, int h, int32_t aspect, int32_t scale = QZ_SCALE_BILINEAR) {
    VideoSettings s;
    s.host.width = w;
    s.host.height = h;
    s.host.aspect = aspect;
    s.host.method = scale;
    return s;
}

// Builds the 34 configurations in sheet order: 6 shapes, 2 crops, 6 filters, 3 flips, 6
// adjustments, 9 watermark positions and 2 special watermarks. The sheet's rows follow from the
// count, so a tile can be added here alone.
std::vector<Tile> Tiles() {
    std::vector<Tile> tiles;
    // The settings come in by value, so the tile keeps its own copy and base can serve as the
    // starting point again.
    auto add = [&](const std::string& label, VideoSettings s, bool image = false, bool resource = false) {
        tiles.push_back({label, s, image, resource});
    };
    const VideoSettings base = Target(kTileW, kTileH, QZ_ASPECT_SOURCE);
    // Exactly half the source, 192x96, so it needs no borders and is shorter than the 120-pixel
    // cell.
    add("SOURCE 1:2", Target(kSourceW / 2, kSourceH / 2, QZ_ASPECT_NONE));
    add("ASPECT NONE", Target(kTileW, kTileH, QZ_ASPECT_NONE));
    add("ASPECT 16:9", Target(kTileW, kTileH, QZ_ASPECT_16_9));
    add("ASPECT 4:3", Target(kTileW, kTileH, QZ_ASPECT_4_3));
    add("ASPECT SOURCE", base);
    add("ASPECT FILL", Target(kTileW, kTileH, QZ_ASPECT_FILL));
    for (int32_t scale : {QZ_SCALE_NEAREST, QZ_SCALE_BILINEAR}) {
        VideoSettings s = Target(kTileW, kTileH, QZ_ASPECT_SOURCE, scale);
        // An 80x40 area, in the source's 2:1 shape. Widening 80 pixels to 192 is a 2.4 times
        // enlargement, which makes the two scaling methods easy to tell apart.
        s.crop = RECT{300, 112, 380, 152};
        add(scale == QZ_SCALE_NEAREST ? "CROP NEAREST" : "CROP BILINEAR", s);
    }
    static const struct {
        const char* label;
        int32_t bits;
    } kFilters[] = {{"GREY", QZ_FILTER_GREY},           {"EMBOSS", QZ_FILTER_EMBOSS},
                    {"INVERT", QZ_FILTER_INVERT_CHROMA}, {"THRESHOLD", QZ_FILTER_THRESHOLD},
                    {"INV. THRESHOLD", QZ_FILTER_INVERSE_THRESHOLD}, {"SEPIA", QZ_FILTER_SEPIA}};
    for (const auto& f : kFilters) {
        VideoSettings s = base;
        s.host.filters = f.bits;
        add(f.label, s);
    }
    static const struct {
        const char* label;
        int32_t bits;
    } kFlips[] = {{"MIRROR", QZ_FLIP_MIRROR}, {"FLIP", QZ_FLIP_VERTICAL}, {"MIRROR+FLIP", QZ_FLIP_MIRROR | QZ_FLIP_VERTICAL}};
    for (const auto& f : kFlips) {
        VideoSettings s = base;
        // The table holds both directions as bits, while the settings take two separate switches;
        // the last entry sets both.
        s.host.mirror = (f.bits & QZ_FLIP_MIRROR) != 0;
        s.host.flip = (f.bits & QZ_FLIP_VERTICAL) != 0;
        add(f.label, s);
    }
    static const struct {
        const char* label;
        int32_t brightness, contrast, saturation;
    } kSteps[] = {{"BRIGHTNESS -40", -40, 0, 0}, {"BRIGHTNESS +40", 40, 0, 0}, {"CONTRAST -50", 0, -50, 0},
                  {"CONTRAST +50", 0, 50, 0},    {"SATURATION -100", 0, 0, -100}, {"SATURATION +50", 0, 0, 50}};
    for (const auto& st : kSteps) {
        VideoSettings s = base;
        s.host.brightness = st.brightness;
        s.host.contrast = st.contrast;
        s.host.saturation = st.saturation;
        add(st.label, s);
    }
    static const char* kPositions[] = {"TOP-LEFT", "TOP", "TOP-RIGHT", "LEFT", "CENTRE",
                                       "RIGHT", "BOTTOM-LEFT", "BOTTOM", "BOTTOM-RIGHT"};
    for (int i = 0; i < 9; ++i) {
        VideoSettings s = base;
        // Positions count from 1 in the order of kPositions, so 1 is TOP-LEFT and 9 is
        // BOTTOM-RIGHT. Reordering the names would mislabel the tiles.
        s.host.watermarkPosition = i + 1;
        add(std::string("WM ") + kPositions[i], s, true);
    }
    VideoSettings rect = base;
    rect.host.watermarkRect = "8,46,104,74";
    rect.host.watermarkOpacity = 50;
    add("WM RECT 50%", rect, true);
    VideoSettings resource = base;
    resource.host.watermarkPosition = 9;
    resource.host.watermarkOpacity = 80;
    add("RESOURCE WM 80%", resource, false, true);
    return tiles;
}

// Copies whole rows at 3 bytes per pixel and does no clipping of its own, so the tile has to fit
// inside the sheet at x0, y0.
void Blit(RgbImage& sheet, const RgbImage& tile, int x0, int y0) {
    for (int y = 0; y < tile.height; ++y)
        std::memcpy(sheet.at(x0, y0 + y), tile.pixels.data() + size_t(y) * tile.width * 3, size_t(tile.width) * 3);
}

void Label(RgbImage& sheet, const std::string& text, int x, int y, int scale, uint8_t r, uint8_t g, uint8_t b) {
    DrawText(text, x, y, scale, [&](int px, int py) { sheet.Put(px, py, r, g, b); });
}

// Writes bytes of a finished file through a temporary name.
template <typename Write>
void WriteFile(const std::string& path, Write write) {
    // If write fails or Commit throws, the destructor of out removes the temporary file. The final
    // path is registered for removal on a signal only once the file exists under that name.
    OutputFile out;
    std::string error;
    if (!out.Open(path, &error)) RuntimeError(error);
    // The callback may leave error empty, in which case the message ends after the path.
    if (!write(out.file(), &error)) RuntimeError("cannot write '" + path + "'" + (error.empty() ? "" : ": " + error));
    if (!out.Commit(&error)) RuntimeError(error);
    RemoveOnSignal(path);
}

struct AudioDeleter {
    void operator()(AudioDecoder* p) const { PCDestroyAudioProcess(p); }
};

// The pattern's current frame, as a host hands its frames over.
qzhost::StridedFrame CurrentFrame(PatternDecoder& pattern) {
    QZXPlanes p{};
    qzhost::StridedFrame frame;
    // Without current planes the frame goes back as default-constructed. Otherwise only plane
    // addresses and strides are passed on, with no pixel copied here, so callers build a new frame
    // after each Next().
    if (!pattern.CurrentPlanes(&p)) return frame;
    frame.width = p.width;
    frame.height = p.height;
    frame.y = qzhost::Plane{p.y, p.yStride};
    frame.u = qzhost::Plane{p.u, p.uStride};
    frame.v = qzhost::Plane{p.v, p.vStride};
    return frame;
}

void Warn(const std::string& line) { std::fprintf(stderr, "qzproc: warning: %s\n", line.c_str()); }

}  // namespace

// Runs in stages: the contact sheet tiles in memory, then the Y4M film with its snapshots, then
// the tone, and finally the images. Each finished file is registered for removal on a signal, so a
// later stage that is interrupted also clears the earlier results.
int DemoCommand(int argc, char** argv) {
    ArgReader args(argc, argv, 2);
    std::string dir;
    while (!args.done()) {
        if (TakePositional(args, &dir, "directory")) continue;
        const std::string opt = args.Take();
        if (opt == "-h" || opt == "--help") {
            std::fputs(kHelp, stdout);
            return kExitOk;
        }
        UsageError("unknown option '" + opt + "' for qzproc demo (see qzproc demo --help)");
    }
    if (dir.empty()) dir = "qzproc-demo";
    WidePath(dir);  // the library writes the snapshots inside it, by a UTF-8 name
    // An interrupted demo removes what it made: each finished file, and the directory when it made it.
    if (mkdir(dir.c_str(), 0777) == 0) RemoveOnSignal(dir, true);
    else if (errno != EEXIST) RuntimeError("cannot create the directory '" + dir + "': " + std::strerror(errno));
    struct stat st {};
    // mkdir reports EEXIST for an ordinary file of that name too, so the type is checked
    // separately.
    if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) RuntimeError("'" + dir + "' is not a directory");
    auto file = [&](const char* name) { return dir + "/" + name; };

    const RgbaImage watermark = MakeDemoWatermark(256, 40);
    const std::vector<uint8_t> resource = MakeY41A(watermark);
    // The watermarks go to the process as decoded pixels, never through a file.
    auto imageFile = std::make_shared<qzhost::WatermarkFile>();
    imageFile->path = "generated watermark";
    imageFile->image = MakeWatermarkBitmap(watermark);
    // Both watermarks are built once and held by shared pointers, so the tiles and the film can
    // use them without making them again.
    auto resourceFile = std::make_shared<qzhost::WatermarkFile>();
    resourceFile->path = "generated resource watermark";
    resourceFile->resource = resource;
    std::printf("qzproc demo: a %dx%d pattern through %s\n\n", kSourceW, kSourceH, "the library's video process");
    std::printf("  %-18s %10s  %s\n", "configuration", "frames/s", "(each run: 48 frames, timed in the video process)");

    // Contact sheet: a title bar, then rows of labelled tiles.
    const std::vector<Tile> tiles = Tiles();
    const int columns = 6, margin = 8, labelH = 20, titleH = 36;
    // Rounds up: 34 tiles in 6 columns give (34 + 5) / 6 = 6 rows. The sheet is then 6 * 200 + 8 =
    // 1208 wide and 36 + 6 * 148 + 8 = 932 high.
    const int rows = int(tiles.size() + columns - 1) / columns;
    RgbImage sheet(columns * (kTileW + margin) + margin, titleH + rows * (kTileH + labelH + margin) + margin, 24, 26,
                   30);
    Label(sheet, "QZPROC DEMO", margin, 10, 2, 255, 255, 255);
    Label(sheet, "SOURCE 384X192, TILES 192X120, FRAME 12", margin + TextWidth("QZPROC DEMO", 2) + 24, 14, 1, 170, 180,
          190);
    for (size_t i = 0; i < tiles.size(); ++i) {
        const Tile& t = tiles[i];
        // Pattern and process are new for each tile, so no setting carries over and every tile
        // shows the same moment of the pattern.
        PatternDecoder pattern(kSourceW, kSourceH, kRunFrames);
        WatermarkFiles files;
        if (t.imageWatermark) files.image = imageFile;
        if (t.resourceWatermark) files.resource = resourceFile;
        qzhost::HostProcess process(Warn);
        process.Configure(HostSettings(t.settings, kSourceW, kSourceH, files, Warn));
        double seconds = 0;
        RgbImage shot;
        for (int f = 0; f < kRunFrames && pattern.Next(); ++f) {
            const qzhost::StridedFrame frame = CurrentFrame(pattern);
            const Clock::time_point t0 = Clock::now();
            const YV12Picture* picture = process.Process(frame);
            // Only the Process call is timed; generating the pattern and converting the shot stay
            // out of the frames/s figure.
            seconds += Seconds(Clock::now() - t0);
            if (picture == nullptr) RuntimeError("the video process returned no frame");
            // Converted at once, inside the loop, because the next Process call gives a new
            // picture.
            if (f == kSheetFrame) shot = Yv12ToRgb(picture);
        }
        std::printf("  %-18s %10.0f\n", t.label.c_str(), seconds > 0 ? kRunFrames / seconds : 0.0);
        // Tile 7 falls in column 1, row 1, so its cell starts at x = 8 + 200 = 208 and y = 36 +
        // 148 = 184.
        const int col = int(i) % columns, row = int(i) / columns;
        const int x = margin + col * (kTileW + margin);
        const int y = titleH + row * (kTileH + labelH + margin);
        // Tiles smaller than a cell sit in its centre, so letterbox borders stay visible against the sheet.
        for (int yy = 0; yy < kTileH; ++yy)
            for (int xx = 0; xx < kTileW; ++xx) sheet.Put(x + xx, y + yy, 48, 52, 60);
        // Half the spare space goes on each side: a 192x96 shot moves down by (120 - 96) / 2 = 12
        // rows.
        Blit(sheet, shot, x + (kTileW - shot.width) / 2, y + (kTileH - shot.height) / 2);
        Label(sheet, t.label, x, y + kTileH + 4, 2, 235, 235, 235);
    }

    // The Y4M run: scaled into a 16:9 frame with the source's shape, brightened, resource watermark.
    VideoSettings film = Target(640, 360, QZ_ASPECT_SOURCE);
    film.host.brightness = 8;
    film.host.contrast = 10;
    film.host.watermarkPosition = 9;
    film.host.watermarkOpacity = 70;
    // Has to stay above 24, the frame at which the snapshots are taken, because the BMP is
    // committed in any case. At 25 frames per second this makes 4 s of film.
    const int filmFrames = 100;
    PatternDecoder pattern(kSourceW, kSourceH, filmFrames);
    WatermarkFiles filmFiles;
    filmFiles.resource = resourceFile;
    qzhost::HostProcess process(Warn);
    process.Configure(HostSettings(film, kSourceW, kSourceH, filmFiles, Warn));
    OutputFile y4mOut, bmpOut, jpgOut;
    std::string error;
    // The library writes the snapshots by file name, so these two reserve a name without keeping a
    // stream. All three are obtained before the run, so an unwritable directory fails early.
    if (!y4mOut.Open(file("demo.y4m"), &error) || !bmpOut.Reserve(file("snapshot.bmp"), &error) ||
        !jpgOut.Reserve(file("snapshot.jpg"), &error))
        RuntimeError(error);
    // The size must match the film's target above, since the frames are written as the process
    // returns them.
    Y4mWriter writer(y4mOut.file(), 640, 360, 25, 1);
    double seconds = 0;
    bool jpegWritten = false;
    for (int f = 0; f < filmFrames && pattern.Next(); ++f) {
        const qzhost::StridedFrame frame = CurrentFrame(pattern);
        const Clock::time_point t0 = Clock::now();
        const YV12Picture* picture = process.Process(frame);
        seconds += Seconds(Clock::now() - t0);
        // The null test comes first, so WriteFrame never sees a missing picture.
        if (picture == nullptr || !writer.WriteFrame(picture)) RuntimeError("cannot write '" + file("demo.y4m") + "'");
        if (f == 24) {
            // The library's capture, into the temporary names whatever their endings.
            if (PCCapturePicture(process.process(), WidePath(bmpOut.tempPath()).c_str(), 0, 1) != 1)
                RuntimeError("the library could not write '" + file("snapshot.bmp") + "'");
            // A failed JPEG is remembered and the demo goes on, whereas a failed BMP ends it.
            jpegWritten = PCCapturePicture(process.process(), WidePath(jpgOut.tempPath()).c_str(), 1, 1) == 1;
        }
    }
    std::printf("  %-18s %10.0f  (%d frames, %dx%d to 640x360)\n", "demo.y4m", seconds > 0 ? filmFrames / seconds : 0.0,
                filmFrames, kSourceW, kSourceH);
    // The BMP has no open stream, so its Commit is just the rename.
    if (!y4mOut.Commit(&error) || !bmpOut.Commit(&error)) RuntimeError(error);
    RemoveOnSignal(file("demo.y4m"));
    RemoveOnSignal(file("snapshot.bmp"));
    if (jpegWritten && !jpgOut.Commit(&error)) RuntimeError(error);
    if (jpegWritten) RemoveOnSignal(file("snapshot.jpg"));
    // Removes the reserved temporary file now, so nothing is left over from the JPEG that was not
    // written.
    if (!jpegWritten) jpgOut.Discard();

    // The tone: 44100 Hz mono, resampled to 48000 Hz stereo at 80 % volume.
    ToneDecoder tone(44100, 1, 2.0, 440);
    // The process reads from tone, which is declared first and therefore outlives it.
    std::unique_ptr<AudioDecoder, AudioDeleter> audio(PCCreateAudioProcess(&tone, 48000, 2, 16));
    PCSetVolum(audio.get(), 80);
    // Declared outside the callback because the writer exists only inside it, while the summary at
    // the end prints the count.
    uint64_t samples = 0;
    double audioSeconds = 0;
    WriteFile(file("demo.wav"), [&](FILE* f, std::string*) {
        WavWriter wav(f, 48000, 2);
        // An even size, 4096 stereo frames, so a full buffer ends on a whole frame.
        std::vector<int16_t> buffer(8192);
        for (;;) {
            const Clock::time_point t0 = Clock::now();
            const int32_t n = audio->ReadSamples(buffer.data(), int32_t(buffer.size()));
            // Added before the end test, so the last, empty read counts too. Writing the WAV is
            // not timed.
            audioSeconds += Seconds(Clock::now() - t0);
            if (n <= 0) break;
            if (!wav.Write(buffer.data(), size_t(n))) return false;
        }
        samples = wav.samples();
        return wav.Finish();
    });
    // Audio speed has its own column: times real time, not frames.
    std::printf("\n  %-18s %10s  %s\n", "audio", "x real time", "(2 s of 44100 Hz mono to 48000 Hz stereo, volume 80%)");
    // 2.0 is the tone's length in seconds, as given to ToneDecoder; converting it in 0.01 s would
    // print 200. Change both together.
    std::printf("  %-18s %10.0f\n", "demo.wav", audioSeconds > 0 ? 2.0 / audioSeconds : 0.0);

    WriteFile(file("contact.png"), [&](FILE* f, std::string* e) { return WritePng(f, sheet, e); });
    WriteFile(file("watermark.png"), [&](FILE* f, std::string* e) { return WritePngRgba(f, watermark, e); });
    WriteFile(file("watermark.y41a"), [&](FILE* f, std::string*) {
        // With an element size of 1, fwrite returns the number of bytes, so a short write shows up
        // as a failure.
        return std::fwrite(resource.data(), 1, resource.size(), f) == resource.size();
    });

    std::printf("\nFiles in %s/:\n", dir.c_str());
    std::printf("  contact.png      %zu labelled tiles, %dx%d\n", tiles.size(), sheet.width, sheet.height);
    std::printf("  demo.y4m         %d frames, 640x360, 25 fps\n", filmFrames);
    std::printf("  snapshot.bmp     frame 24 at %dx%d, resource watermark drawn\n", kSourceW, kSourceH);
    if (jpegWritten) std::printf("  snapshot.jpg     the same as JPEG\n");
    else std::printf("  snapshot.jpg     not written: the JPEG library could not be loaded\n");
    // The count covers both channels, so 2 s at 48000 Hz comes to about 192000, not 96000.
    std::printf("  demo.wav         %llu samples, 48000 Hz stereo\n", static_cast<unsigned long long>(samples));
    std::printf("  watermark.png    the generated watermark, 256x40 with alpha\n");
    std::printf("  watermark.y41a   the same as a \"Y41A\" resource (qzproc video --resource-watermark)\n");
    return kExitOk;
}

}  // namespace qzproc
