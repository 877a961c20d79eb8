// SPDX-License-Identifier: BSD-2-Clause
#include "qzproc/settings.h"

#include <cstdlib>
#include <cstring>

#include "media/file_read.h"
#include "media/picture.h"
#include "setting_names.h"

namespace qzproc {

namespace {

using qzhost::SettingKind;
using qzhost::SettingRow;
using qzhost::SettingValue;

// The lookup result is dereferenced unchecked, so name must be a row of the table. The callers in
// this file pass literals or the rows named in kAudioSpellings.
const SettingRow& Row(const char* name) { return *qzhost::FindSetting(name); }

// qzproc's spellings of audio rows, beside the rows' own names.
const struct {
    const char* option;
    const char* row;
} kAudioSpellings[] = {{"--rate", "output-rate"}, {"--channels", "output-channels"}};

// The row an option names: "--" and the row's name, or one of qzproc's
// spellings of a single row (the composites --size and --crop are read apart).
const SettingRow* RowOf(const std::string& option, qzhost::SettingGroup group) {
    // Past this test option holds at least two characters, which the compare from position 2 below
    // relies on: it throws when the string is shorter than that.
    if (option.compare(0, 2, "--") != 0) return nullptr;
    for (const SettingRow& row : qzhost::SettingRows())
        if ((row.hosts & qzhost::kHostQzproc) != 0 && row.group == group && option.compare(2, std::string::npos, row.name) == 0)
            return &row;
    if (group == qzhost::SettingGroup::kAudio) {
        // The audio spellings live in a table of their own, so an audio option never reaches the
        // shared names below, which are searched for video only.
        for (const auto& s : kAudioSpellings)
            if (option == s.option) return &Row(s.row);
        return nullptr;
    }
    for (int i = 0; i < qzhost::kSettingNameCount; ++i) {
        const qzhost::SettingName& s = qzhost::kSettingNames[i];
        // Entries with a qzprocValue are passed over, as VideoOptionsHelp does, so what the help
        // lists as a spelling is what is accepted here. A null from FindSetting reads as an
        // unknown option to the callers.
        if (s.qzprocValue == nullptr && option == s.qzproc) return qzhost::FindSetting(s.name);
    }
    return nullptr;
}

// The table's message, with the option as it was spelt.
[[noreturn]] void Refuse(const std::string& option, const SettingRow& row, const std::string& given) {
    // BadValueMessage is taken to open with the row's name, which is cut off and replaced by the
    // option. For "--rate" the row is "output-rate", so 11 characters go and the message starts
    // with "--rate".
    UsageError(option + qzhost::BadValueMessage(row, given).substr(std::strlen(row.name)));
}

SettingValue TakeValue(const std::string& option, const SettingRow& row, ArgReader& args) {
    // A boolean is a flag; "--mirror=false" gives it a value all the same.
    const std::string text = row.kind == SettingKind::kBoolean && !args.hasInlineValue() ? "true" : args.Value(option);
    SettingValue value;
    // Refuse does not return, so a value leaves this function only after a successful parse.
    if (!qzhost::ParseSettingValue(row, text, &value, nullptr)) Refuse(option, row, text);
    return value;
}

std::string Range(const SettingRow& row) { return std::to_string(row.min) + " to " + std::to_string(row.max); }

// "  --name VALUE" and its paragraphs from column 26, each on lines of its
// own, wrapped before column 80.
std::string OptionLines(const std::string& spelling, const std::vector<std::string>& paragraphs) {
    constexpr size_t kColumn = 26, kWidth = 79;
    std::string out = "  " + spelling;
    size_t at = out.size();
    // Two spaces at least must separate the spelling from its text. A spelling of 22 characters
    // ends at 24 and stays on the line; one of 23 ends at 25 and gets a line of its own. This also
    // keeps kColumn - at, an unsigned difference, from wrapping below zero.
    if (at + 2 > kColumn) {
        out += "\n";
        at = 0;
    }
    for (const std::string& text : paragraphs) {
        out += std::string(kColumn - at, ' ');
        at = kColumn;
        bool lineEmpty = true;
        // At the last word end equals text.size(), so start becomes one more than the size and the
        // loop stops without reading past the text.
        for (size_t start = 0; start < text.size();) {
            size_t end = text.find(' ', start);
            if (end == std::string::npos) end = text.size();
            const std::string word = text.substr(start, end - start);
            start = end + 1;
            // The 1 is the space before the word. At column 70 a word of 8 characters reaches 79
            // and stays, one of 9 wraps. A word wider than the 53 columns available is not broken:
            // on an empty line it is written whole and overruns.
            if (!lineEmpty && at + 1 + word.size() > kWidth) {
                out += "\n" + std::string(kColumn, ' ');
                at = kColumn;
                lineEmpty = true;
            }
            if (!lineEmpty) {
                out += ' ';
                ++at;
            }
            out += word;
            at += word.size();
            lineEmpty = false;
        }
        out += "\n";
        // The next paragraph starts on a fresh line, so it is padded by the full 26 columns.
        at = 0;
    }
    return out;
}

// The leading space is part of the result, so callers append it straight to the spelling and a
// flag, with an empty result, gets no trailing space.
const char* Metavar(const SettingRow& row) {
    switch (row.kind) {
    case SettingKind::kInteger:
    case SettingKind::kDecimal:
        return " N";
    case SettingKind::kChoice:
        return " NAME";
    case SettingKind::kFlags:
        return " NAME[,NAME]";
    case SettingKind::kText:
        // The row is recognised by the settings member it writes, not by its name, so renaming the
        // row does not lose the metavar.
        return row.text == &qzhost::Settings::watermarkRect ? " L,T,R,B" : " TEXT";
    case SettingKind::kFile:
        return " FILE";
    case SettingKind::kBoolean:
        break;
    }
    return "";
}

// The row's help, then its unit, values and default.
std::string RowHelp(const SettingRow& row) {
    std::vector<std::string> text{row.help};
    if (row.kind != SettingKind::kBoolean && row.kind != SettingKind::kFile) {
        std::string values = *row.unit != '\0' ? std::string(row.unit) + ": " : std::string();
        values += qzhost::Expectation(row);
        if (row.kind == SettingKind::kFlags) values += "; repeatable";
        SettingValue v;
        // A default outside the range ("not set") is said by the help itself.
        if (*row.hostDefault != '\0' && qzhost::ParseSettingValue(row, row.hostDefault, &v, nullptr)) {
            values += std::string("; default ") + row.hostDefault;
            if (row.libraryDefault != nullptr) values += std::string(" (the library's own: ") + row.libraryDefault + ")";
        }
        text.push_back(values);
    }
    return OptionLines(std::string("--") + row.name + Metavar(row), text);
}

std::string RowsHelp(qzhost::SettingGroup group) {
    std::string out;
    // The same host and group test as in RowOf, so the rows listed are the ones accepted by name.
    // The two must change together.
    for (const SettingRow& row : qzhost::SettingRows())
        if ((row.hosts & qzhost::kHostQzproc) != 0 && row.group == group) out += RowHelp(row);
    return out;
}

}  // namespace

bool ParseVideoOption(const std::string& option, ArgReader& args, VideoSettings* s) {
    if (option == "--size") {
        const std::string text = args.Value(option);
        // The position found in the lowered copy cuts the text as typed, so 640X480 splits like
        // 640x480.
        const size_t x = Lower(text).find('x');
        const SettingRow &width = Row("width"), &height = Row("height");
        SettingValue w, h;
        if (x == std::string::npos || !qzhost::ParseSettingValue(width, text.substr(0, x), &w, nullptr) ||
            !qzhost::ParseSettingValue(height, text.substr(x + 1), &h, nullptr))
            UsageError("--size: bad value '" + text + "': must be WxH, each " + qzhost::Expectation(width));
        // Both halves have parsed before either is stored, so a bad height never leaves a width
        // behind.
        qzhost::PutSetting(width, w, &s->host, nullptr);
        qzhost::PutSetting(height, h, &s->host, nullptr);
        return true;
    }
    if (option == "--crop") {
        const std::string text = args.Value(option);
        const SettingRow &left = Row("crop-left"), &top = Row("crop-top");
        RECT r;
        if (!qzhost::ParseRectangle(text, &r) || !qzhost::CheckInteger(left, r.left, nullptr) ||
            !qzhost::CheckInteger(top, r.top, nullptr) || r.right <= r.left || r.bottom <= r.top)
            UsageError("--crop: bad value '" + text + "': must be L,T,R,B: a rectangle of the source, LEFT from " +
                       Range(left) + ", TOP from " + Range(top) + ", RIGHT above LEFT and BOTTOM above TOP");
        // Kept as a rectangle because the host's right and bottom crops count from the far edges,
        // which needs the frame size. HostSettings converts it, and only there can it be found not
        // to fit.
        s->crop = r;
        return true;
    }
    const SettingRow* row = RowOf(option, qzhost::SettingGroup::kVideo);
    // Returns before args is asked for a value, so a caller can still offer the option to another
    // parser.
    if (row == nullptr) return false;
    const SettingValue value = TakeValue(option, *row, args);
    qzhost::Settings& h = s->host;
    // Comparing the member pointer catches the row under each of its spellings. Bits 1 and 4 given
    // in two options end as 5, where a plain store would keep just the last.
    if (row->integer == &qzhost::Settings::filters) {
        h.filters |= int(value.integer);  // repeatable: the bits add up
        return true;
    }
    qzhost::PutSetting(*row, value, &h, nullptr);
    // These flags record that an option was given, which the stored value cannot show:
    // "--crop-left 0" beside --crop is still a conflict for CheckVideoSettings.
    if (row->integer == &qzhost::Settings::cropLeft || row->integer == &qzhost::Settings::cropTop ||
        row->integer == &qzhost::Settings::cropRight || row->integer == &qzhost::Settings::cropBottom)
        s->cropEdgesGiven = true;
    if (row->integer == &qzhost::Settings::method || row->integer == &qzhost::Settings::aspect) s->targetGiven = true;
    if (row->integer == &qzhost::Settings::watermarkPosition) s->positionGiven = true;
    if (row->integer == &qzhost::Settings::watermarkMargin) s->marginGiven = true;
    return true;
}

bool ParseAudioOption(const std::string& option, ArgReader& args, qzhost::AudioSettings* s) {
    const SettingRow* row = RowOf(option, qzhost::SettingGroup::kAudio);
    if (row == nullptr) return false;
    // The video pointer is null here, as the audio pointer is null in ParseVideoOption: RowOf has
    // already limited the row to the audio group.
    qzhost::PutSetting(*row, TakeValue(option, *row, args), nullptr, s);
    return true;
}

// Call this after the last option is parsed, since options may come in any order and half a pair
// is no error until then.
void CheckVideoSettings(const VideoSettings& s) {
    const qzhost::Settings& h = s.host;
    // True when exactly one side is set: 640 with 0 is refused, 0 with 0 passes as no size.
    if ((h.width > 0) != (h.height > 0))
        UsageError("width and height go together (0 is not set): give both, with --size WxH or --width and --height");
    if (s.crop && s.cropEdgesGiven) UsageError("--crop and --crop-left/top/right/bottom cannot be used together");
    const bool anyWatermark = !h.watermark.empty() || !h.resourceWatermark.empty();
    // The position is judged by its flag but the opacity by its value, so an explicit opacity of
    // 100 without a watermark is accepted.
    if (!anyWatermark && (s.positionGiven || !h.watermarkRect.empty() || h.watermarkOpacity != 100 ||
                          h.hideResourceWatermark))
        UsageError("watermark placement options need --watermark or --resource-watermark");
    if (s.positionGiven && !h.watermarkRect.empty())
        UsageError("--watermark-pos and --watermark-rect cannot be used together");
    if (s.marginGiven && (!h.watermarkRect.empty() || h.watermarkSize != qzhost::kWatermarkNative))
        UsageError("--watermark-margin places a watermark at its own size: not with --watermark-rect or "
                   "--watermark-size fit");
    // Reached with an image watermark but no resource one; with neither, the check above has
    // already refused.
    if (h.hideResourceWatermark && h.resourceWatermark.empty())
        UsageError("--hide-resource-watermark needs --resource-watermark");
    RECT r;
    if (!h.watermarkRect.empty() && qzhost::ParseRectangle(h.watermarkRect, &r)) {
        // The library refuses these rectangles without a word: they are refused here by name.
        const int64_t w = int64_t(r.right) - r.left, ht = int64_t(r.bottom) - r.top;
        const std::string bad = "--watermark-rect: bad value '" + h.watermarkRect + "': ";
        if (w < 2 || ht < 2) UsageError(bad + "a watermark must be at least 2x2");
        // The sum is taken in 64 bits, as a 32-bit one could wrap and pass. For 40000x40000 the
        // first product alone is 3200000000, above the limit of 2147483648.
        if (40 + 2 * w * ht + 2 * ChromaSize(w, ht) + 88 > (int64_t(1) << 31))
            UsageError(bad + "a " + std::to_string(w) + "x" + std::to_string(ht) +
                       " watermark is larger than the library draws");
    }
}

std::string VideoOptionsHelp() {
    std::string out = "Video settings (those of the GStreamer element and the VLC module):\n" +
                      RowsHelp(qzhost::SettingGroup::kVideo) + "qzproc's own spellings:\n";
    out += OptionLines("--size WxH", {"--width and --height together (0x0: not set)"});
    out += OptionLines("--crop L,T,R,B", {"the crop as a rectangle of the source, right and bottom exclusive; one "
                                          "the frame cannot hold shows the whole frame, with a warning"});
    std::vector<std::string> seen;
    for (int i = 0; i < qzhost::kSettingNameCount; ++i) {
        const qzhost::SettingName& s = qzhost::kSettingNames[i];
        const SettingRow* row = qzhost::FindSetting(s.name);
        // A spelling equal to the row's own name is already in RowsHelp's list, so only real
        // alternatives are printed.
        if (s.qzprocValue != nullptr || row == nullptr || s.qzproc == "--" + std::string(s.name)) continue;
        out += OptionLines(s.qzproc + std::string(Metavar(*row)), {"the same as --" + std::string(s.name)});
    }
    return out;
}

std::string AudioOptionsHelp() {
    std::string out = "Audio settings:\n" + RowsHelp(qzhost::SettingGroup::kAudio) + "qzproc's own spellings:\n";
    for (const auto& s : kAudioSpellings)
        out += OptionLines(s.option + std::string(Metavar(Row(s.row))), {"the same as --" + std::string(s.row)});
    return out;
}

namespace {

// The size the library gives a watermark placed by position: 80 % of the
// output width with the source's shape, at most the output height. Below
// 2 x 2 it draws nothing.
void CheckPlacedSize(const std::string& what, int64_t sw, int64_t sh, int outW, int outH) {
    // Also keeps the division by sw below from dividing by zero.
    if (sw <= 0 || sh <= 0) return;
    const int64_t w = (4 * int64_t(outW)) / 5;
    // For a 640x360 output w is 512. A 200x100 watermark then gets a height of 256; a 100x100 one
    // would get 512 and is held to 360, its width staying 512.
    int64_t h = (w * sh) / sw;
    if (outH < h) h = outH;
    // Division rounds down, so a thin strip can fail on a large output: 1000x2 at a width of 512
    // gives a height of 1.
    if (w < 2 || h < 2)
        UsageError("the " + std::to_string(outW) + "x" + std::to_string(outH) + " output is too small for " + what +
                   " (it is sized to 80% of the output width; use --watermark-rect)");
}

// Copied bytewise because the offsets used, such as 18, need not be aligned for an int32_t. The
// value is in the machine's byte order, and the caller must ensure that at + 4 bytes exist.
int32_t Get32(const std::vector<uint8_t>& bytes, size_t at) {
    int32_t v = 0;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
}

}  // namespace

std::vector<uint8_t> ReadResourceWatermark(const std::string& path) {
    std::vector<uint8_t> bytes;
    std::string error;
    if (!ReadResourceFile(path, FileKind::kAny, &bytes, &error)) RuntimeError(error);
    return bytes;
}

void CheckY41A(const std::string& path, const std::vector<uint8_t>& bytes) {
    // An empty string from CheckResource means the bytes are usable.
    const std::string error = CheckResource(path, bytes);
    if (!error.empty()) RuntimeError(error);
}

// A pointer left null means that no such path was given; HostSettings tests for that. The files
// are shared as const, so several HostSettings calls can use one read.
WatermarkFiles ReadWatermarks(const VideoSettings& s) {
    WatermarkFiles files;
    if (!s.host.watermark.empty()) {
        auto file = std::make_shared<qzhost::WatermarkFile>();
        file->path = s.host.watermark;
        std::string error;
        if (!LoadWatermarkFile(file->path, &file->image, &error)) RuntimeError(error);
        files.image = file;
    }
    if (!s.host.resourceWatermark.empty()) {
        auto file = std::make_shared<qzhost::WatermarkFile>();
        file->path = s.host.resourceWatermark;
        file->resource = ReadResourceWatermark(file->path);
        // Checked before the bytes are handed out, since HostSettings later reads fields at
        // offsets 18 and 22 from them.
        CheckY41A(file->path, file->resource);
        files.resource = file;
    }
    return files;
}

// Works on a copy, so one VideoSettings serves sources of different sizes. The order matters: the
// crop becomes edges first, the target size is taken from those edges, and the output size for the
// watermark check depends on both.
qzhost::Settings HostSettings(const VideoSettings& s, int32_t width, int32_t height, const WatermarkFiles& files,
                              const std::function<void(const std::string&)>& warn) {
    qzhost::Settings h = s.host;
    // The crop and the target apply to the frame as turned.
    int tw = width, th = height;
    qzhost::TurnedSize(h, width, height, &tw, &th);
    if (s.crop) {
        const RECT& c = *s.crop;
        // Only the far edges need testing, as ParseVideoOption has checked the near ones and their
        // order. Crop 100,50,740,410 on a 1280x720 frame becomes left 100, top 50, right 540 and
        // bottom 310.
        if (c.right <= tw && c.bottom <= th) {
            h.cropLeft = c.left;
            h.cropTop = c.top;
            h.cropRight = tw - c.right;
            h.cropBottom = th - c.bottom;
        } else if (warn) {
            // As the plugins do with edges that leave nothing.
            warn("crop " + qzhost::FormatRectangle(c) + " does not fit the " + std::to_string(tw) + "x" +
                 std::to_string(th) + " frame: the whole frame is shown");
        }
    }
    // Asked after the crop has become edges, so the problems reported are those of the settings
    // the host will get. An empty warn skips the work.
    if (warn)
        for (const std::string& line : qzhost::SettingProblems(h, width, height)) warn(line);
    if (s.targetGiven && !(h.width > 0 && h.height > 0)) {
        // Without a size the output keeps the size of what is shown: the crop or the whole frame.
        RECT crop;
        // The size comes from the turned frame, so a quarter turn without a crop gives the turned
        // width and height.
        const bool cropped = qzhost::CropRect(h, tw, th, &crop);
        h.width = cropped ? crop.right - crop.left : tw;
        h.height = cropped ? crop.bottom - crop.top : th;
    }
    if (files.image) {
        h.watermark = files.image->path;
        h.watermarkFile = files.image;
    }
    if (files.resource) {
        h.resourceWatermark = files.resource->path;
        h.resourceFile = files.resource;
    }
    // Just a watermark sized to the output can shrink below what is drawn; one with a rectangle
    // was checked by CheckVideoSettings.
    if (h.watermarkRect.empty() && h.watermarkSize != qzhost::kWatermarkNative) {
        int outW = 0, outH = 0;
        qzhost::OutputSize(h, width, height, &outW, &outH);
        // An image's height may be negative, so its magnitude is used, widened to 64 bits first
        // because the lowest 32-bit value has no positive counterpart in 32 bits.
        if (files.image)
            CheckPlacedSize("the watermark", files.image->image.width(), std::abs(int64_t(files.image->image.height())),
                            outW, outH);
        if (files.resource)
            CheckPlacedSize("the resource watermark", Get32(files.resource->resource, 18),
                            Get32(files.resource->resource, 22), outW, outH);
    }
    return h;
}

}  // namespace qzproc
