// SPDX-License-Identifier: BSD-2-Clause
// The module in a real window: a libvlc player with VLC's X11 output under
// Xvfb, and a screenshot of the screen.
#include <signal.h>

#include "support/xvfb.h"
#include "vlc_support.h"

namespace qzvlc {
namespace {

struct Rgb {
    int r = -1, g = -1, b = -1;
};

// Shoots the screen into png and returns the pixel at (x, y).
Rgb Screenshot(const std::string& display, const std::string& png, int x, int y) {
    std::string log;
    EXPECT_EQ(Shell("xwd -root -silent -display " + display + " | convert xwd:- png:'" + png + "'", &log), 0) << log;
    const std::string rgb = png + ".rgb";
    EXPECT_EQ(Shell("convert '" + png + "' -crop 1x1+" + std::to_string(x) + "+" + std::to_string(y) +
                        " -depth 8 rgb:'" + rgb + "'",
                    &log),
              0)
        << log;
    const std::string px = ReadFile(rgb);
    unlink(rgb.c_str());
    Rgb c;
    if (px.size() >= 3) c = {uint8_t(px[0]), uint8_t(px[1]), uint8_t(px[2])};
    return c;
}

// Red frames through filters=grey show grey in the window; without the filter, red.
TEST(VlcXvfb, WindowShowsTheProcessedPicture) {
    qztest::Xvfb x;
    ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
    setenv("DISPLAY", x.display().c_str(), 1);
    const Clip& clip = MakeClip("red.y4m", "-f lavfi -i color=c=red:s=320x240:r=25 -frames:v 75 -pix_fmt yuv420p", 320,
                                240, 75);
    const struct {
        const char* filter;
        const char* png;
        bool grey;
    } cases[] = {{"qzdataprocess{filters=grey}", "xvfb-grey.png", true}, {"qzdataprocess", "xvfb-plain.png", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.filter);
        Vlc vlc({"--vout=xcb_x11", "--no-video-title-show", "--no-embedded-video", std::string("--video-filter=") + c.filter});
        Rgb centre;
        bool shot = false;
        vlc.Play(clip.path, {}, [&](libvlc_media_player_t* player) {
            if (shot || libvlc_media_player_get_time(player) < 1000) return;
            // The window opens at the top left of the screen, at the clip's size.
            centre = Screenshot(x.display(), std::string(QZ_VLC_SHOT_DIR) + "/" + c.png, 160, 120);
            shot = true;
        });
        ASSERT_TRUE(shot) << vlc.log();
        if (c.grey) {
            EXPECT_LE(std::abs(centre.r - centre.g), 2) << centre.r << "," << centre.g << "," << centre.b;
            EXPECT_LE(std::abs(centre.g - centre.b), 2) << centre.r << "," << centre.g << "," << centre.b;
            EXPECT_GT(centre.r, 40);
            EXPECT_LT(centre.r, 120);
        } else {
            EXPECT_GT(centre.r, 200) << centre.r << "," << centre.g << "," << centre.b;
            EXPECT_LT(centre.g, 60);
            EXPECT_LT(centre.b, 60);
        }
    }
}

}  // namespace
}  // namespace qzvlc
