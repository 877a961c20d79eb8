// SPDX-License-Identifier: BSD-2-Clause
// The names every host gives the settings and their values: the GStreamer
// element's properties, the VLC module's options (after "qzdataprocess-"),
// qzproc's options, and the bindings built on them. One table, so that the
// hosts cannot drift apart.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "QZ_DataProcess.h"
#include "QZ_DataProcessExt.h"

namespace qzhost {

// A value's name (GStreamer enum and flag nicks, VLC choice lists, qzproc
// values), in value order.
struct Nick {
    int value;
    const char* nick;
    const char* description;
};
extern const Nick kMethods[];  // bilinear, nearest
extern const int kMethodCount;
extern const Nick kAspects[];  // none, 16-9, 4-3, source, fill
extern const int kAspectCount;
extern const Nick kFilters[];  // grey, emboss, invert, threshold, inverse-threshold, sepia; value = bit
extern const int kFilterCount;
extern const Nick kPositions[];  // top-left ... bottom-right; value = position code
extern const int kPositionCount;
// Audio converter qualities (GStreamer enum nicks, qzproc's --quality), the
// high-quality converter first; every host starts at kDefaultAudioQuality.
extern const Nick kAudioQualities[];  // high, defined; value = QZX_AUDIO_QUALITY_*
extern const int kAudioQualityCount;
constexpr int kDefaultAudioQuality = QZX_AUDIO_QUALITY_HIGH;

// How a watermark placed by position is sized: at its own pixel size (what
// VLC's logo and gdkpixbufoverlay do), or fitted to 80% of the output width
// as the library's position loaders do.
enum { kWatermarkNative = 0, kWatermarkFit = 1 };
extern const Nick kWatermarkSizes[];  // native, fit
extern const int kWatermarkSizeCount;
// The defaults every host starts from.
constexpr int kDefaultWatermarkSize = kWatermarkNative;
constexpr int kDefaultWatermarkMargin = 0;
constexpr int kMaxWatermarkMargin = 16384;

// The crop of a frame of w x h that the plugins' edge settings give (pixels
// off each edge; a negative one counts as 0): false when none is set or the
// edges meet or cross, which leaves nothing (the library shows the whole frame).
bool CropFromEdges(int64_t left, int64_t top, int64_t right, int64_t bottom, int w, int h, RECT* rect);

// Where a watermark of w x h drawn at its own size goes in an output of
// outW x outH at position code 1..9 (1 top-left ... 9 bottom-right), margin
// pixels from the edges it is placed against; a watermark larger than the
// output reaches beyond it, and the library clips it there.
RECT NativeWatermarkRect(int position, int w, int h, int outW, int outH, int margin);

// What a plugin's snapshot shows: the picture it sends on, or the library's
// capture of the source frame (PCCapturePicture at the input size).
enum { kSnapshotOutput = 0, kSnapshotSource = 1 };
extern const Nick kSnapshotPictures[];  // output, source
extern const int kSnapshotPictureCount;

// Turns and flips of the picture, numbered and named as GStreamer's video
// orientation methods (QZX_ORIENTATION_*), and auto: what the stream's own
// tags, display matrix or frame say.
enum { kDirectionAuto = 8 };
extern const Nick kDirections[];  // identity, 90r, 180, 90l, horiz, vert, ul-lr, ur-ll, auto
extern const int kDirectionCount;

// The colorimetry of the frames: a matrix (QZX_MATRIX_*) and a range
// (QZX_RANGE_*) in one value, matrix + 3 * range, and auto: what the stream
// says (its caps, format or frames).
enum { kColorimetryBt601 = 0, kColorimetryAuto = 6 };
extern const Nick kColorimetries[];  // bt601, bt709, bt2020, bt601-full, bt709-full, bt2020-full, auto
extern const int kColorimetryCount;
inline int ColorimetryCode(int matrix, int range) { return matrix + 3 * (range != 0 ? 1 : 0); }
inline int ColorimetryMatrix(int code) { return code >= 0 && code < 6 ? code % 3 : QZX_MATRIX_BT601; }
inline int ColorimetryRange(int code) { return code >= 3 && code < 6 ? QZX_RANGE_FULL : QZX_RANGE_LIMITED; }
// The matrix players assume for frames that do not say theirs: BT.709 for HD
// (at least 1280 wide or more than 576 high), else BT.601.
inline int GuessMatrix(int width, int height) {
    return width >= 1280 || height > 576 ? QZX_MATRIX_BT709 : QZX_MATRIX_BT601;
}

// The value named text in nicks, ignoring case and taking the other
// spellings every host accepts ("gray", "center", "16:9", "4:3",
// "top-centre", ...); -1 when it names none.
int LookupNick(const Nick* nicks, int count, const std::string& text);
// The other spellings of a table's names, with the value each stands for
// (for hosts that list every accepted name, as GLib enums do).
std::vector<std::pair<int, const char*>> NickAliases(const Nick* nicks, int count);
// "a, b or c": the names of a table, for messages.
std::string NickList(const Nick* nicks, int count);

// One setting: its name in the plugins, and how qzproc spells it where that
// differs (qzproc also takes the plugins' name as an option).
struct SettingName {
    const char* name;        // "watermark-position"
    const char* qzproc;      // "--watermark-pos"
    const char* qzprocValue; // how qzproc writes the value, when not as the plugins do
};
extern const SettingName kSettingNames[];
extern const int kSettingNameCount;
// The row of a plugin setting name, or null.
const SettingName* FindSettingName(const std::string& name);

}  // namespace qzhost
