// SPDX-License-Identifier: BSD-2-Clause
#include "setting_names.h"

#include <cctype>

#include "QZ_DataProcess.h"
#include "QZ_DataProcessExt.h"

namespace qzhost {

// Pairs the numeric values of settings with the names users type, and turns names back into
// values. LookupNick is the centre: it lowers the case, swaps another spelling for the table's own
// through one shared alias list, then scans the table it was given. NickAliases runs that alias
// list back through LookupNick, and NickList joins a table's names for messages. Two further
// functions turn edge settings and position codes into rectangles. The tables are constant and the
// functions keep no state, so calls may come in any order.
const Nick kMethods[] = {
    {QZ_SCALE_BILINEAR, "bilinear", "Bilinear"},
    {QZ_SCALE_NEAREST, "nearest", "Nearest neighbour"},
};
// The header declares the array without a bound, so its size can be taken only here; the count
// follows when a row is added.
const int kMethodCount = int(sizeof kMethods / sizeof kMethods[0]);

const Nick kAspects[] = {
    {QZ_ASPECT_NONE, "none", "Stretch onto the whole output"},
    {QZ_ASPECT_SOURCE, "source", "Keep the source's shape, black bars"},
    {QZ_ASPECT_16_9, "16-9", "16:9 picture, black bars"},
    {QZ_ASPECT_4_3, "4-3", "4:3 picture, black bars"},
    {QZ_ASPECT_FILL, "fill", "Fill the output, cutting the source to its shape"},
};
const int kAspectCount = int(sizeof kAspects / sizeof kAspects[0]);

// Each value is a bit, so several filters share one integer. CheckInteger ors this column together
// to learn which bits are allowed.
const Nick kFilters[] = {
    {QZ_FILTER_GREY, "grey", "Grey"},
    {QZ_FILTER_EMBOSS, "emboss", "Emboss"},
    {QZ_FILTER_INVERT_CHROMA, "invert", "Invert the colours (chroma)"},
    {QZ_FILTER_THRESHOLD, "threshold", "Black and white threshold"},
    {QZ_FILTER_INVERSE_THRESHOLD, "inverse-threshold", "Inverse black and white threshold"},
    {QZ_FILTER_SEPIA, "sepia", "Sepia"},
};
const int kFilterCount = int(sizeof kFilters / sizeof kFilters[0]);

// The codes run row by row from 1, and NativeWatermarkRect does arithmetic on them, so they cannot
// be renumbered here alone.
const Nick kPositions[] = {
    {1, "top-left", "Top left"}, {2, "top", "Top"},       {3, "top-right", "Top right"},
    {4, "left", "Left"},         {5, "centre", "Centre"}, {6, "right", "Right"},
    {7, "bottom-left", "Bottom left"}, {8, "bottom", "Bottom"}, {9, "bottom-right", "Bottom right"},
};
const int kPositionCount = int(sizeof kPositions / sizeof kPositions[0]);

const Nick kAudioQualities[] = {
    {QZX_AUDIO_QUALITY_HIGH, "high", "Windowed-sinc filter: flat to 20 kHz, no aliases, no delay"},
    {QZX_AUDIO_QUALITY_DEFINED, "defined", "The library's defined converter: linear interpolation, no filter"},
};
const int kAudioQualityCount = int(sizeof kAudioQualities / sizeof kAudioQualities[0]);

const Nick kWatermarkSizes[] = {
    {kWatermarkNative, "native", "At its own pixel size"},
    {kWatermarkFit, "fit", "Fitted to 80% of the output width"},
};
const int kWatermarkSizeCount = int(sizeof kWatermarkSizes / sizeof kWatermarkSizes[0]);

const Nick kSnapshotPictures[] = {
    {kSnapshotOutput, "output", "The picture sent on"},
    {kSnapshotSource, "source", "The library's capture of the source frame"},
};
const int kSnapshotPictureCount = int(sizeof kSnapshotPictures / sizeof kSnapshotPictures[0]);

const Nick kDirections[] = {
    {QZX_ORIENTATION_IDENTITY, "identity", "As the stream delivers it"},
    {QZX_ORIENTATION_90R, "90r", "Turned 90 degrees clockwise"},
    {QZX_ORIENTATION_180, "180", "Turned 180 degrees"},
    {QZX_ORIENTATION_90L, "90l", "Turned 90 degrees counter-clockwise"},
    {QZX_ORIENTATION_HORIZ, "horiz", "Flipped left to right"},
    {QZX_ORIENTATION_VERT, "vert", "Flipped top to bottom"},
    {QZX_ORIENTATION_UL_LR, "ul-lr", "Flipped across the upper left to lower right diagonal"},
    {QZX_ORIENTATION_UR_LL, "ur-ll", "Flipped across the upper right to lower left diagonal"},
    {kDirectionAuto, "auto", "As the stream's orientation tags say"},
};
const int kDirectionCount = int(sizeof kDirections / sizeof kDirections[0]);

// The values 0 to 5 are matrix + 3 * range: 4 is 1 + 3 * 1, BT.709 at full range. Auto is 6,
// outside what ColorimetryMatrix and ColorimetryRange decode, so they answer BT.601 and limited
// for it.
const Nick kColorimetries[] = {
    {0, "bt601", "ITU-R BT.601, limited range (the library's)"},
    {1, "bt709", "ITU-R BT.709, limited range"},
    {2, "bt2020", "ITU-R BT.2020, limited range"},
    {3, "bt601-full", "ITU-R BT.601, full range"},
    {4, "bt709-full", "ITU-R BT.709, full range"},
    {5, "bt2020-full", "ITU-R BT.2020, full range"},
    {kColorimetryAuto, "auto", "As the stream says"},
};
const int kColorimetryCount = int(sizeof kColorimetries / sizeof kColorimetries[0]);

// On false the rectangle is left untouched. A 1920x1080 frame with left 10 and right 20 gives
// 10,0,1900,1080.
bool CropFromEdges(int64_t left, int64_t top, int64_t right, int64_t bottom, int w, int h, RECT* rect) {
    if (left <= 0 && top <= 0 && right <= 0 && bottom <= 0) return false;
    const int64_t l = left > 0 ? left : 0, t = top > 0 ? top : 0;
    const int64_t r = int64_t(w) - (right > 0 ? right : 0), b = int64_t(h) - (bottom > 0 ? bottom : 0);
    // Edges that meet fail too: at width 100, left 60 and right 40 both land on 60. Past this test
    // the corners lie inside the frame, so the casts to 32 bits lose nothing.
    if (r <= l || b <= t) return false;
    *rect = RECT{int32_t(l), int32_t(t), int32_t(r), int32_t(b)};
    return true;
}

// Position 9 for a 100x50 watermark in 1920x1080 with margin 10 gives left 1920 - 100 - 10 = 1810
// and top 1080 - 50 - 10 = 1020, so the rectangle is 1810,1020,1910,1070.
RECT NativeWatermarkRect(int position, int w, int h, int outW, int outH, int margin) {
    // Columns and rows of the position codes; an unknown code is the centre.
    const int code = position >= 1 && position <= 9 ? position : 5;
    // Sizes beyond any picture the library takes are held to a bound, so that every sum fits 32 bits.
    auto bound = [](int v) { return v < 0 ? 0 : v > (1 << 20) ? (1 << 20) : v; };
    // This must come before place is made, because that lambda copies margin at its creation.
    w = bound(w), h = bound(h), outW = bound(outW), outH = bound(outH), margin = bound(margin);
    const int column = (code - 1) % 3, row = (code - 1) / 3;
    auto place = [margin](int slot, int size, int room) {
        // The middle slot ignores the margin. A watermark larger than the room gets a negative
        // offset: size 140 in room 100 starts at -20.
        const int64_t at = slot == 0 ? margin : slot == 1 ? (int64_t(room) - size) / 2 : int64_t(room) - size - margin;
        return int32_t(at);
    };
    const int32_t left = place(column, w, outW), top = place(row, h, outH);
    return RECT{left, top, int32_t(int64_t(left) + w), int32_t(int64_t(top) + h)};
}

namespace {

// Other spellings, each of one table's name.
const struct {
    // Written in lower case, since LookupNick compares it with text already lowered.
    const char* alias;
    const char* nick;
} kAliases[] = {
    {"gray", "grey"},        {"center", "centre"},          {"16:9", "16-9"},
    {"4:3", "4-3"},          {"top-centre", "top"},         {"top-center", "top"},
    {"middle-left", "left"}, {"middle-right", "right"},     {"bottom-centre", "bottom"},
    {"bottom-center", "bottom"},
    // GStreamer's flip methods and orientation tags.
    {"rotate-0", "identity"},    {"rotate-90", "90r"},          {"clockwise", "90r"},
    {"rotate-180", "180"},       {"rotate-270", "90l"},         {"counterclockwise", "90l"},
    {"horizontal-flip", "horiz"}, {"vertical-flip", "vert"},    {"upper-left-diagonal", "ul-lr"},
    {"upper-right-diagonal", "ur-ll"}, {"automatic", "auto"},
};

// The cast matters: std::tolower is undefined for a negative char, which bytes above 127 can be.
std::string Lower(std::string s) {
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

// "Gray" becomes "gray", then "grey", and then matches in kFilters. In a table without "grey" the
// same text gives -1, because the alias list does not know which table is searched.
int LookupNick(const Nick* nicks, int count, const std::string& text) {
    std::string t = Lower(text);
    for (const auto& a : kAliases)
        if (t == a.alias) t = a.nick;
    for (int i = 0; i < count; ++i)
        if (t == nicks[i].nick) return nicks[i].value;
    // Since -1 means no match, and callers test for a negative result, a table must not use
    // negative values.
    return -1;
}

// For kFilters this gives one pair, "gray" with the value of "grey". The pointers are to string
// literals, so they outlive the call.
std::vector<std::pair<int, const char*>> NickAliases(const Nick* nicks, int count) {
    std::vector<std::pair<int, const char*>> out;
    for (const auto& a : kAliases) {
        const int v = LookupNick(nicks, count, a.nick);
        if (v >= 0) out.emplace_back(v, a.alias);
    }
    return out;
}

std::string NickList(const Nick* nicks, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) {
        // The last separator is " or ", so two names read "bilinear or nearest"; a single name
        // gets no separator.
        if (i > 0) out += i + 1 == count ? " or " : ", ";
        out += nicks[i].nick;
    }
    return out;
}

// Several rows may share one qzproc option: width and height both map to --size, and the four crop
// edges to --crop. A null last column means that the value is written as in the plugins.
const SettingName kSettingNames[] = {
    {"width", "--size", "WxH, with height"},
    {"height", "--size", "WxH, with width"},
    {"method", "--scale", nullptr},
    {"aspect", "--aspect", nullptr},
    {"crop-left", "--crop", "L,T,R,B: a rectangle of the source"},
    {"crop-top", "--crop", "L,T,R,B: a rectangle of the source"},
    {"crop-right", "--crop", "L,T,R,B: a rectangle of the source"},
    {"crop-bottom", "--crop", "L,T,R,B: a rectangle of the source"},
    {"brightness", "--brightness", nullptr},
    {"contrast", "--contrast", nullptr},
    {"saturation", "--saturation", nullptr},
    {"filters", "--filter", nullptr},
    {"mirror", "--mirror", "a flag, no value"},
    {"flip", "--flip", "a flag, no value"},
    {"watermark", "--watermark", nullptr},
    {"watermark-position", "--watermark-pos", nullptr},
    {"watermark-rect", "--watermark-rect", nullptr},
    {"watermark-opacity", "--watermark-opacity", nullptr},
    {"watermark-size", "--watermark-size", nullptr},
    {"watermark-margin", "--watermark-margin", nullptr},
    {"resource-watermark", "--resource-watermark", nullptr},
    {"hide-resource-watermark", "--hide-resource-watermark", "a flag, no value"},
    {"hue", "--hue", nullptr},
    {"gamma", "--gamma", nullptr},
    {"video-direction", "--video-direction", nullptr},
    {"colorimetry", "--colorimetry", nullptr},
    {"threads", "--threads", nullptr},
};
const int kSettingNameCount = int(sizeof kSettingNames / sizeof kSettingNames[0]);

// The match is exact, case included. The row belongs to the static table, so the pointer stays
// valid.
const SettingName* FindSettingName(const std::string& name) {
    for (const SettingName& s : kSettingNames)
        if (name == s.name) return &s;
    return nullptr;
}

}  // namespace qzhost
