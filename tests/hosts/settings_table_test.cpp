// SPDX-License-Identifier: BSD-2-Clause
// The settings table every host maps from: its rows' defaults, ranges,
// spellings and messages.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "settings_table.h"

namespace {

using qzhost::SettingKind;
using qzhost::SettingRow;

TEST(SettingsTable, EveryRowIsWholeAndFindableInEverySpelling) {
    // insert().second is false for a name already present, which is how duplicates are found.
    std::set<std::string> names, gstreamer;
    for (const SettingRow& r : qzhost::SettingRows()) {
        SCOPED_TRACE(r.name);
        EXPECT_TRUE(names.insert(r.name).second) << "a name twice";
        EXPECT_TRUE(gstreamer.insert(qzhost::GStreamerName(r)).second) << "a GStreamer name twice";
        EXPECT_NE(std::string(r.help), "");
        EXPECT_NE(r.hosts, 0u);
        // Each row points to its value through one of four members. None set would leave the value
        // without a place, and two would make the place ambiguous.
        const int fields = (r.integer != nullptr) + (r.boolean != nullptr) + (r.text != nullptr) + (r.audio != nullptr);
        EXPECT_EQ(fields, 1) << "exactly one place for the value";
        // The result is compared by address, so FindSetting has to return the table's own row and
        // not a copy, for the plain, snake and camel spellings alike.
        for (const std::string& spelling : {std::string(r.name), qzhost::SnakeName(r), qzhost::CamelName(r)})
            EXPECT_EQ(qzhost::FindSetting(spelling), &r) << spelling;
        // Choices and flags are given by name, so such a row needs at least one named value.
        if (r.kind == SettingKind::kChoice || r.kind == SettingKind::kFlags) {
            EXPECT_GT(r.valueCount, 0);
        }
    }
    EXPECT_EQ(qzhost::FindSetting("no-such-setting"), nullptr);
    EXPECT_EQ(qzhost::CamelName(*qzhost::FindSetting("hide-resource-watermark")), "hideResourceWatermark");
    // GStreamer's own spelling is the element's alone: the other hosts keep the table's name.
    EXPECT_STREQ(qzhost::GStreamerName(*qzhost::FindSetting("threads")), "n-threads");
    // A row without a spelling of its own for GStreamer falls back to its name.
    EXPECT_STREQ(qzhost::GStreamerName(*qzhost::FindSetting("width")), "width");
    EXPECT_EQ(qzhost::FindSetting("n-threads"), nullptr);
}

// The hosts' defaults give the default Settings, so a host that starts from
// the table starts where every other host does.
TEST(SettingsTable, DefaultsAreTheDefaultSettings) {
    // video and audio collect the table's defaults, while fresh and freshAudio stay as
    // constructed.
    qzhost::Settings video, fresh;
    qzhost::AudioSettings audio, freshAudio;
    for (const SettingRow& r : qzhost::SettingRows()) {
        SCOPED_TRACE(r.name);
        qzhost::PutSetting(r, qzhost::DefaultValue(r), &video, &audio);
        // Read from the untouched structs, not from the ones just written, so the table is held
        // against the defaults in the code. Comparing formatted text lets one check serve every
        // kind of setting.
        const qzhost::SettingValue got = qzhost::GetSetting(r, fresh, freshAudio);
        EXPECT_EQ(qzhost::FormatSettingValue(r, got), qzhost::FormatSettingValue(r, qzhost::DefaultValue(r)));
    }
    EXPECT_TRUE(video == fresh);
}

// At both edges of every integer setting: the edge is taken, one beyond it
// refused, as text and as a number, with the same message.
TEST(SettingsTable, IntegerEdgesAreTakenAndRefusedAlike) {
    for (const SettingRow& r : qzhost::SettingRows()) {
        if (r.kind != SettingKind::kInteger) continue;
        SCOPED_TRACE(r.name);
        // The first two values are the edges and are accepted, the last two lie one step outside
        // and are refused.
        for (const int64_t v : {r.min, r.max, r.min - 1, r.max + 1}) {
            const bool inside = v >= r.min && v <= r.max;
            qzhost::SettingValue parsed;
            std::string textError, numberError, doubleError;
            EXPECT_EQ(qzhost::ParseSettingValue(r, std::to_string(v), &parsed, &textError), inside) << v;
            EXPECT_EQ(qzhost::CheckInteger(r, v, &numberError), inside) << v;
            EXPECT_EQ(qzhost::CheckNumber(r, double(v), &doubleError), inside) << v;
            if (inside) {
                EXPECT_EQ(parsed.integer, v);
            } else {
                // The text, integer and double paths must all give the message BadValueMessage
                // builds, so a user reads the same words whichever way the value came in.
                EXPECT_EQ(textError, qzhost::BadValueMessage(r, std::to_string(v)));
                EXPECT_EQ(numberError, textError);
                EXPECT_EQ(doubleError, textError);
            }
        }
    }
}

TEST(SettingsTable, MalformedTextIsRefused) {
    // The texts with a zero byte carry an explicit length, as a C string would end at that byte
    // and "64" would pass. The literal is split after \0 because a digit right behind it would be
    // read as part of the escape. Choices go by name only: "center" gives 5, but the text "5" is
    // refused.
    const struct {
        const char* setting;
        std::string text;
        bool ok;
        int64_t value;
    } cases[] = {
        {"width", "640", true, 640},
        {"width", " 640 ", true, 640},
        {"width", "+640", true, 640},
        {"width", "64O", false, 0},
        {"width", "", false, 0},
        {"width", "640.0", false, 0},
        {"width", std::string("64\0" "0", 4), false, 0},
        {"width", "99999999999999999999999", false, 0},
        {"brightness", "-255", true, -255},
        {"method", "NEAREST", true, QZ_SCALE_NEAREST},
        {"aspect", "16:9", true, QZ_ASPECT_16_9},
        {"aspect", std::string("16-9\0x", 6), false, 0},
        {"watermark-position", "center", true, 5},
        {"watermark-position", "5", false, 0},
        {"filters", "grey+emboss", true, QZ_FILTER_GREY | QZ_FILTER_EMBOSS},
        {"filters", "gray,sepia", true, QZ_FILTER_GREY | QZ_FILTER_SEPIA},
        {"filters", "grey+glow", false, 0},
        {"mirror", "on", true, 1},
        {"mirror", "No", true, 0},
        {"mirror", "2", false, 0},
        {"quality", "defined", true, QZX_AUDIO_QUALITY_DEFINED},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.setting) + " '" + c.text + "'");
        const SettingRow* r = qzhost::FindSetting(c.setting);
        ASSERT_NE(r, nullptr);
        qzhost::SettingValue v;
        std::string error;
        ASSERT_EQ(qzhost::ParseSettingValue(*r, c.text, &v, &error), c.ok) << error;
        // Booleans, choices and flags are all read back through integer. For a refused text, rfind
        // from position 0 checks that the message begins with the setting's name.
        if (c.ok) EXPECT_EQ(v.integer, c.value);
        else EXPECT_EQ(error.rfind(std::string(c.setting) + ": bad value '", 0), 0u) << error;
    }
}

TEST(SettingsTable, OneRectangleGrammar) {
    const struct {
        std::string text;
        bool ok;
        RECT rect;
    } cases[] = {
        {"10,20,110,220", true, {10, 20, 110, 220}},
        {" -5 , +6 ,7, 8 ", true, {-5, 6, 7, 8}},
        {"-2147483648,0,2147483647,1", true, {INT32_MIN, 0, INT32_MAX, 1}},
        {"0,0,2147483648,1", false, {}},
        {"1,2,3", false, {}},
        {"1,2,3,4,5", false, {}},
        {"1;2;3;4", false, {}},
        {"1,2,3,4x", false, {}},
        {std::string("1,2,3,4\0" "5", 9), false, {}},
        {"", false, {}},
    };
    // Both ends of the 32-bit range are accepted and 2147483648, one past the top, is refused. The
    // nine-byte text hides a 5 behind a zero byte, so the parser has to look at the whole string.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        RECT r{};
        ASSERT_EQ(qzhost::ParseRectangle(c.text, &r), c.ok);
        if (!c.ok) continue;
        EXPECT_EQ(r.left, c.rect.left);
        EXPECT_EQ(r.top, c.rect.top);
        EXPECT_EQ(r.right, c.rect.right);
        EXPECT_EQ(r.bottom, c.rect.bottom);
        // What FormatRectangle writes has to be readable by ParseRectangle, including the extreme
        // values.
        RECT again{};
        ASSERT_TRUE(qzhost::ParseRectangle(qzhost::FormatRectangle(r), &again));
        EXPECT_EQ(again.right, r.right);
    }
}

TEST(SettingsTable, NumbersBeyondThirtyTwoBitsDoNotWrap) {
    const SettingRow& rate = *qzhost::FindSetting("inputRate");
    std::string error;
    // The sum is 4294975296. Cut to 32 bits it would be 8000, which this setting accepts, so the
    // check must come before any narrowing; the message must show the full number.
    EXPECT_FALSE(qzhost::CheckNumber(rate, 4294967296.0 + 8000, &error));
    EXPECT_NE(error.find("4294975296"), std::string::npos) << error;
    // 2^31 is one past the largest signed 32-bit value and would turn negative if narrowed.
    EXPECT_FALSE(qzhost::CheckNumber(*qzhost::FindSetting("volume"), 2147483648.0, &error));
    EXPECT_NE(error.find("2147483648"), std::string::npos) << error;
    // A fraction is refused, not rounded, while the whole number 8000 passes.
    EXPECT_FALSE(qzhost::CheckNumber(rate, 8000.5, &error));
    EXPECT_TRUE(qzhost::CheckNumber(rate, 8000, &error));
}

}  // namespace
