// SPDX-License-Identifier: BSD-2-Clause
// The module as VLC's conventions want it: options safe in playlists, a
// declared licence, pointer positions mapped back through the geometry, and
// pictures placed by their shape on screen as qzproc places them.
#include <vlc_common.h>
#include <vlc_configuration.h>
#include <vlc_es.h>
#include <vlc_filter.h>
#include <vlc_modules.h>
#include <vlc_mouse.h>
#include <vlc_picture.h>
#include <vlc_plugin.h>

#include <dlfcn.h>

#include <climits>
#include <cmath>
#include <cstring>

#include "host_settings.h"
#include "settings_table.h"
#include "media/watermark_file.h"
#include "vlc_support.h"

namespace qzvlc {
namespace {

// VLC ignores options of a playlist item that are not marked safe; file
// paths stay unsafe, as VLC's logo filter keeps its file.
TEST(VlcModule, OptionsOtherThanFilesAreSafeInPlaylists) {
    Vlc vlc;
    ASSERT_NE(vlc.get(), nullptr);
    module_t* module = module_find("qzdataprocess");
    ASSERT_NE(module, nullptr);
    unsigned count = 0;
    module_config_t* config = module_config_get(module, &count);
    for (unsigned i = 0; i < count; ++i) {
        const module_config_t& item = config[i];
        if (item.i_type < CONFIG_ITEM_FLOAT) continue;
        const bool file = item.i_type == CONFIG_ITEM_LOADFILE || item.i_type == CONFIG_ITEM_SAVEFILE;
        EXPECT_EQ(bool(item.b_safe), !file) << item.psz_name;
    }
    module_config_free(config);
}

// The descriptor lines keep VLC's form; their ranges, defaults and choices
// are the settings table's, for every row the module has.
TEST(VlcModule, DescriptorsAgreeWithTheSettingsTable) {
    Vlc vlc;
    ASSERT_NE(vlc.get(), nullptr);
    module_t* module = module_find("qzdataprocess");
    ASSERT_NE(module, nullptr);
    unsigned count = 0;
    module_config_t* config = module_config_get(module, &count);
    int matched = 0;
    for (const qzhost::SettingRow& row : qzhost::SettingRows()) {
        if ((row.hosts & qzhost::kHostVlc) == 0) continue;
        SCOPED_TRACE(row.name);
        const std::string name = std::string("qzdataprocess-") + row.name;
        const module_config_t* item = nullptr;
        for (unsigned i = 0; i < count; ++i)
            if (config[i].psz_name != nullptr && name == config[i].psz_name) item = &config[i];
        ASSERT_NE(item, nullptr) << "no option for a row the module has";
        ++matched;
        switch (row.kind) {
        case qzhost::SettingKind::kInteger:
            EXPECT_EQ(item->i_type, CONFIG_ITEM_INTEGER);
            EXPECT_EQ(item->min.i, row.min);
            EXPECT_EQ(item->max.i, row.max);
            EXPECT_EQ(item->orig.i, qzhost::DefaultValue(row).integer);
            break;
        case qzhost::SettingKind::kBoolean:
            EXPECT_EQ(item->i_type, CONFIG_ITEM_BOOL);
            EXPECT_EQ(item->orig.i, qzhost::DefaultValue(row).integer);
            break;
        case qzhost::SettingKind::kChoice: {
            EXPECT_EQ(item->i_type, CONFIG_ITEM_STRING);
            EXPECT_STREQ(item->orig.psz, row.hostDefault);
            ASSERT_EQ(item->list_count, row.valueCount);
            for (int i = 0; i < row.valueCount; ++i) EXPECT_STREQ(item->list.psz[i], row.values[i].nick);
            break;
        }
        case qzhost::SettingKind::kDecimal:
            ASSERT_EQ(item->i_type, CONFIG_ITEM_FLOAT);
            EXPECT_EQ(std::lround(item->min.f * 100), row.min);
            EXPECT_EQ(std::lround(item->max.f * 100), row.max);
            EXPECT_EQ(item->orig.f, qzhost::DefaultValue(row).decimal);
            break;
        default:
            EXPECT_STREQ(item->orig.psz == nullptr ? "" : item->orig.psz, row.hostDefault);
        }
    }
    module_config_free(config);
    EXPECT_GT(matched, 20);
}

TEST(VlcModule, DeclaresItsLicence) {
    void* handle = dlopen(QZ_VLC_MODULE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    using Meta = const char* (*)();
    auto license = reinterpret_cast<Meta>(dlsym(handle, "vlc_entry_license" MODULE_SUFFIX));
    auto copyright = reinterpret_cast<Meta>(dlsym(handle, "vlc_entry_copyright" MODULE_SUFFIX));
    ASSERT_NE(license, nullptr);
    ASSERT_NE(copyright, nullptr);
    EXPECT_NE(std::strstr(license(), "BSD 2-Clause"), nullptr) << license();
    EXPECT_NE(std::strstr(copyright(), "QZ_DataProcess developers"), nullptr) << copyright();
    dlclose(handle);
}

struct MouseCase {
    const char* name;
    const char* options;  // the chain's qzdataprocess{...}
    int x, y;             // on the output
    int ux, uy;           // on the 320x240 input
    unsigned sarNum = 1, sarDen = 1;  // the input's pixel aspect
};

void PrintTo(const MouseCase& c, std::ostream* os) { *os << c.name << ": " << c.options; }

const MouseCase kMice[] = {
    {"Untouched", "brightness=1", 10, 20, 10, 20},
    {"Mirror", "mirror=1", 10, 20, 309, 20},
    {"Flip", "flip=1", 10, 20, 10, 219},
    {"Crop", "crop-left=40,crop-top=30", 10, 20, 50, 50},
    {"Scale", "width=640,height=480", 100, 50, 50, 25},
    // The picture at (80, 0, 560, 360) of 640x360.
    {"Letterbox", "width=640,height=360,aspect=source", 320, 180, 160, 120},
    {"OnABarGoesToTheEdge", "width=640,height=360,aspect=source", 20, 100, 0, 67},
    {"AllAtOnce", "crop-left=40,crop-right=40,width=480,height=240,aspect=source,mirror=1,flip=1", 300, 40, 99, 199},
    // Pointers off the output, however far, go to the picture's nearest edge.
    {"OffTheOutput", "brightness=1", -1, -1, 0, 0},
    {"FarOffTheOutput", "width=640,height=360,aspect=source", INT_MAX, INT_MIN, 319, 0},
    {"ExtremeWidePixels", "width=640,height=360,aspect=source", -1, -1, 0, 0, 65535, 1},
    {"ExtremeWidePixelsFar", "width=640,height=360,aspect=source", INT_MAX, INT_MIN, 319, 0, 65535, 1},
    {"ExtremeTallPixels", "width=640,height=360,aspect=source", INT_MAX, INT_MAX, 319, 239, 1, 65535},
    {"ExtremeTallPixelsNegative", "width=640,height=360,aspect=source", INT_MIN, -1, 0, 0, 1, 65535},
};

class VlcMouse : public ::testing::TestWithParam<MouseCase> {};

// The module opened by VLC's module loader as a video filter chain opens it.
TEST_P(VlcMouse, PointsGoBackThroughTheGeometry) {
    const MouseCase& c = GetParam();
    Vlc vlc;
    ASSERT_NE(vlc.get(), nullptr);
    libvlc_media_player_t* player = libvlc_media_player_new(vlc.get());
    vlc_object_t* parent = reinterpret_cast<vlc_object_t*>(player);
    auto* filter = static_cast<filter_t*>(vlc_object_create(parent, sizeof(filter_t)));
    es_format_Init(&filter->fmt_in, VIDEO_ES, VLC_CODEC_I420);
    video_format_Setup(&filter->fmt_in.video, VLC_CODEC_I420, 320, 240, 320, 240, c.sarNum, c.sarDen);
    es_format_Copy(&filter->fmt_out, &filter->fmt_in);
    filter->b_allow_fmt_out_change = true;
    char* name = nullptr;
    const std::string chain = std::string("qzdataprocess{") + c.options + "}";
    free(config_ChainCreate(&name, &filter->p_cfg, chain.c_str()));
    free(name);
    module_t* module = module_need(filter, "video filter", "qzdataprocess", true);
    ASSERT_NE(module, nullptr) << vlc.log();
    ASSERT_NE(filter->pf_video_mouse, nullptr);
    vlc_mouse_t before, now, out;
    vlc_mouse_Init(&before);
    vlc_mouse_Init(&now);
    now.i_x = c.x;
    now.i_y = c.y;
    now.i_pressed = 1;
    EXPECT_EQ(filter->pf_video_mouse(filter, &out, &before, &now), VLC_SUCCESS);
    EXPECT_EQ(out.i_x, c.ux);
    EXPECT_EQ(out.i_y, c.uy);
    EXPECT_EQ(out.i_pressed, 1) << "the buttons pass on";
    module_unneed(filter, module);
    config_ChainDestroy(filter->p_cfg);
    es_format_Clean(&filter->fmt_in);
    es_format_Clean(&filter->fmt_out);
    vlc_object_release(filter);
    libvlc_media_player_release(player);
}

INSTANTIATE_TEST_SUITE_P(, VlcMouse, ::testing::ValuesIn(kMice),
                         [](const ::testing::TestParamInfo<MouseCase>& i) { return std::string(i.param.name); });

// A Y4M clip whose pixels are 64:45 (16:9 on screen from 4:3 storage): VLC's
// converter and qzproc place it alike, by its shape on screen.
TEST(VlcDisplayAspect, ConverterEqualsQzproc) {
    const Clip& clip =
        MakeClip("anamorphic.y4m", "-f lavfi -i testsrc2=s=176x144:r=25 -frames:v 5 -vf setsar=64/45 -pix_fmt yuv420p",
                 176, 144, 5);
    ASSERT_NE(ReadFile(clip.path).substr(0, 80).find(" A64:45"), std::string::npos) << "ffmpeg wrote no aspect";
    const Reference ref = QzprocFrames(clip, "--size 160x120 --aspect source", "anamorphic");
    ASSERT_EQ(ref.frames.size(), 5u);
    // 92 picture rows of 120, from row 14 (square pixels would give 120 rows and bars at the sides).
    const std::string& f = ref.frames[0];
    auto rowBlack = [&](int row) { return f.find_first_not_of('\x10', size_t(row) * 160) >= size_t(row + 1) * 160; };
    EXPECT_TRUE(rowBlack(13));
    EXPECT_FALSE(rowBlack(14));
    EXPECT_TRUE(rowBlack(106));
    Vlc vlc;
    const std::vector<std::string> got =
        Convert(vlc, clip, "qzdataprocess{width=160,height=120,aspect=source}", 160, 120, "anamorphic");
    EXPECT_TRUE(FramesMatch(got, ref.frames, 0));
}

}  // namespace
}  // namespace qzvlc

namespace qzvlc {
namespace {

// The VLC page's Lua recipe, run as written: an interface script sets a picture
// setting and the geometry on the video output while the clip plays.
TEST(VlcLua, TheDocsInterfaceScriptWorks) {
    const std::string readme = ReadFile(QZ_VLC_README);
    const size_t start = readme.find("```lua\n");
    ASSERT_NE(start, std::string::npos);
    const size_t end = readme.find("```", start + 7);
    const std::string script = readme.substr(start + 7, end - start - 7);
    const std::string data = Dir() / "xdg";
    ASSERT_EQ(Shell("mkdir -p '" + data + "/vlc/lua/intf'"), 0);
    {
        std::ofstream(data + "/vlc/lua/intf/qzbright.lua") << script;
    }
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    const Clip& clip = LongY4mClip();
    const std::string out = Dir() / "lua.yuv";
    // As `vlc --video-filter=qzdataprocess --extraintf=luaintf --lua-intf=qzbright clip` runs: VLC's playlist.
    std::vector<std::string> args = PlayerArgs("qzdataprocess", out);
    args.insert(args.end(), {"--lua", "--extraintf=luaintf", "--lua-intf=qzbright", clip.path});
    Vlc vlc(args);
    ASSERT_NE(vlc.get(), nullptr);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    libvlc_playlist_play(vlc.get(), -1, 0, nullptr);  // libvlc 3's only way to VLC's own playlist
#pragma GCC diagnostic pop
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (vlc.log().find("256x192 I420 in, 640x360 out") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    unsetenv("XDG_DATA_HOME");
    EXPECT_NE(vlc.log().find("qzdataprocess-width changed"), std::string::npos) << "the script ran";
    EXPECT_NE(vlc.log().find("256x192 I420 in, 640x360 out"), std::string::npos) << vlc.log();
}

}  // namespace
}  // namespace qzvlc

namespace qzvlc {
namespace {

// The other spellings every host takes ("gray", "center", "16:9") are taken here too.
TEST(VlcNames, OtherSpellingsAreTheSameSettings) {
    const Clip& clip = Y4mClip();
    const Reference ref = QzprocFrames(clip, "--filter grey --size 128x96 --aspect 16:9", "aliases");
    Vlc vlc;
    const std::vector<std::string> got =
        Convert(vlc, clip, "qzdataprocess{filters=gray,width=128,height=96,aspect=16:9}", 128, 96, "aliases");
    EXPECT_TRUE(FramesMatch(got, ref.frames, 0));
    EXPECT_EQ(vlc.log().find("unknown"), std::string::npos) << vlc.log();
}

}  // namespace
}  // namespace qzvlc

namespace qzvlc {
namespace {

// By default the snapshot is the picture the module sends on.
TEST(VlcSnapshotOutput, IsThePictureSentOn) {
    const Clip& clip = Y4mClip();
    const std::string shot = Dir() / "output-shot.bmp";
    Vlc vlc;
    const std::vector<std::string> got = Convert(
        vlc, clip, "qzdataprocess{width=128,height=72,filters=sepia,snapshot='" + shot + "'}", 128, 72, "outshot");
    ASSERT_FALSE(got.empty());
    EXPECT_NE(vlc.log().find("snapshot written to '" + shot + "'"), std::string::npos) << vlc.log();
    // The first picture sent on, captured as it is.
    std::string copy = got[0];
    uint8_t* y = reinterpret_cast<uint8_t*>(&copy[0]);
    const qzhost::StridedFrame f{128, 72, {y, 128}, {y + 128 * 72, 64}, {y + 128 * 72 + 64 * 36, 64}};
    qzhost::HostProcess host([](const std::string& line) { ADD_FAILURE() << line; });
    host.SetWatermarkReader(qzhost::ReadWatermarkFile);
    ASSERT_NE(host.Process(f), nullptr);
    const std::string ref = Dir() / "output-ref.bmp";
    ASSERT_TRUE(host.Snapshot(ref));
    EXPECT_TRUE(ReadFile(shot) == ReadFile(ref)) << "the snapshot is not the first picture sent on";
}

}  // namespace
}  // namespace qzvlc

namespace qzvlc {
namespace {

// Full-range decoder output (J420, I420's layout) is taken as it comes, with no converter in front.
TEST(VlcChroma, J420IsTakenLikeI420) {
    const Clip& clip = MakeClip("full-range.mp4",
                                "-f lavfi -i testsrc2=s=160x120:r=25 -frames:v 5 -pix_fmt yuvj420p -c:v libx264 "
                                "-preset veryfast",
                                160, 120, 5);
    // The player hands the filter the decoder's own pictures.
    Vlc vlc(PlayerArgs("qzdataprocess{filters=sepia}", Dir() / "j420.yuv"));
    ASSERT_TRUE(vlc.Play(clip.path, {})) << vlc.log();
    EXPECT_NE(vlc.log().find("160x120 J420 in, 160x120 out"), std::string::npos) << vlc.log();
}

}  // namespace
}  // namespace qzvlc

namespace qzvlc {
namespace {

picture_t* NewOutputPicture(filter_t* filter) { return picture_NewFromFormat(&filter->fmt_out.video); }

// An input stored turned (its format's orientation) comes out upright under
// the default auto, with the output format's orientation normal so that VLC
// does not turn it again; a direction that is set keeps the input's
// orientation for VLC to follow. Pointers go back through the turn.
TEST(VlcOrientation, FollowsTheInputFormatsOrientation) {
    const struct {
        const char* options;
        video_orientation_t orientation;
        int direction;  // the turn the pictures get
        video_orientation_t outOrientation;
        int mouseX, mouseY;  // where output pixel (10, 20) lies in the input
    } cases[] = {
        {"brightness=0", ORIENT_ROTATED_90, QZX_ORIENTATION_90R, ORIENT_NORMAL, 20, 229},
        {"brightness=0", ORIENT_ROTATED_270, QZX_ORIENTATION_90L, ORIENT_NORMAL, 59, 10},
        {"brightness=0", ORIENT_ROTATED_180, QZX_ORIENTATION_180, ORIENT_NORMAL, 69, 219},
        {"brightness=0", ORIENT_HFLIPPED, QZX_ORIENTATION_HORIZ, ORIENT_NORMAL, 69, 20},
        {"video-direction=identity", ORIENT_ROTATED_90, QZX_ORIENTATION_IDENTITY, ORIENT_ROTATED_90, 10, 20},
        {"video-direction=90l", ORIENT_NORMAL, QZX_ORIENTATION_90L, ORIENT_NORMAL, 59, 10},
    };
    const int w = 80, h = 240;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.options) + " orientation " + std::to_string(int(c.orientation)));
        Vlc vlc;
        ASSERT_NE(vlc.get(), nullptr);
        libvlc_media_player_t* player = libvlc_media_player_new(vlc.get());
        auto* filter = static_cast<filter_t*>(vlc_object_create(reinterpret_cast<vlc_object_t*>(player), sizeof(filter_t)));
        es_format_Init(&filter->fmt_in, VIDEO_ES, VLC_CODEC_I420);
        video_format_Setup(&filter->fmt_in.video, VLC_CODEC_I420, w, h, w, h, 4, 3);
        filter->fmt_in.video.orientation = c.orientation;
        es_format_Copy(&filter->fmt_out, &filter->fmt_in);
        filter->b_allow_fmt_out_change = true;
        filter->owner.video.buffer_new = NewOutputPicture;
        char* name = nullptr;
        const std::string chain = std::string("qzdataprocess{") + c.options + "}";
        free(config_ChainCreate(&name, &filter->p_cfg, chain.c_str()));
        free(name);
        module_t* module = module_need(filter, "video filter", "qzdataprocess", true);
        ASSERT_NE(module, nullptr) << vlc.log();
        const bool swaps = qzhost::SwapsSides(c.direction);
        const video_format_t& out = filter->fmt_out.video;
        EXPECT_EQ(int(out.i_visible_width), swaps ? h : w);
        EXPECT_EQ(int(out.i_visible_height), swaps ? w : h);
        EXPECT_EQ(out.orientation, c.outOrientation);
        EXPECT_EQ(out.i_sar_num, swaps ? 3u : 4u) << "the pixels' aspect turns with them";

        picture_t* in = picture_NewFromFormat(&filter->fmt_in.video);
        ASSERT_NE(in, nullptr);
        uint32_t seed = 7;
        for (int p = 0; p < in->i_planes; ++p)
            for (int i = 0; i < in->p[p].i_lines * in->p[p].i_pitch; ++i)
                in->p[p].p_pixels[i] = uint8_t((seed = seed * 1664525u + 1013904223u) >> 24);
        // The reference: the library's host turning the same frame.
        qzhost::Settings s;
        s.videoDirection = c.direction;
        qzhost::HostProcess host([](const std::string& line) { ADD_FAILURE() << line; });
        host.Configure(s);
        const qzhost::StridedFrame frame{w, h, {in->p[0].p_pixels, in->p[0].i_pitch},
                                         {in->p[1].p_pixels, in->p[1].i_pitch}, {in->p[2].p_pixels, in->p[2].i_pitch}};
        const YV12Picture* expected = host.Process(frame);
        ASSERT_NE(expected, nullptr);
        picture_t* got = filter->pf_video_filter(filter, in);
        ASSERT_NE(got, nullptr);
        const int ow = int(out.i_visible_width), oh = int(out.i_visible_height);
        const uint8_t* ey = reinterpret_cast<const uint8_t*>(expected) + 40;
        bool same = true;
        for (int r = 0; r < oh && same; ++r)
            same = std::memcmp(got->p[0].p_pixels + size_t(r) * got->p[0].i_pitch, ey + size_t(r) * ow, size_t(ow)) == 0;
        // Chroma: the packed picture holds V, then U.
        const uint8_t* ev = ey + size_t(ow) * oh;
        const uint8_t* eu = ev + size_t((ow + 1) / 2) * ((oh + 1) / 2);
        for (int r = 0; r < (oh + 1) / 2 && same; ++r)
            same = std::memcmp(got->p[1].p_pixels + size_t(r) * got->p[1].i_pitch, eu + size_t(r) * ((ow + 1) / 2),
                               size_t((ow + 1) / 2)) == 0 &&
                   std::memcmp(got->p[2].p_pixels + size_t(r) * got->p[2].i_pitch, ev + size_t(r) * ((ow + 1) / 2),
                               size_t((ow + 1) / 2)) == 0;
        EXPECT_TRUE(same) << "the picture is not the library's turned frame";
        picture_Release(got);

        vlc_mouse_t before, now, mouse;
        vlc_mouse_Init(&before);
        vlc_mouse_Init(&now);
        now.i_x = 10;
        now.i_y = 20;
        EXPECT_EQ(filter->pf_video_mouse(filter, &mouse, &before, &now), VLC_SUCCESS);
        EXPECT_EQ(mouse.i_x, c.mouseX);
        EXPECT_EQ(mouse.i_y, c.mouseY);
        module_unneed(filter, module);
        config_ChainDestroy(filter->p_cfg);
        es_format_Clean(&filter->fmt_in);
        es_format_Clean(&filter->fmt_out);
        vlc_object_release(filter);
        libvlc_media_player_release(player);
    }
}

}  // namespace
}  // namespace qzvlc
