// SPDX-License-Identifier: BSD-2-Clause
#include "media/y4m.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

namespace qzproc {

namespace {

// Reads 8-bit 4:2:0 YUV4MPEG2 video from a file or standard input, and writes it, or bare I420
// frames, to an open stream. The decoder's constructor checks the stream header and, for a regular
// file, notes where the frames begin and estimates their number. Each Slot8 call then reads one
// frame into a single reused buffer, and Slot5 repositions the file and index_ so that the next
// Slot8 delivers the frame sought. Open and read failures are left as text in error_, while the
// writer latches a failure in ok_.
const char kSignature[] = "YUV4MPEG2";
constexpr size_t kMaxHeader = 4096;
// Larger frames are rejected before any allocation.
constexpr int64_t kMaxDimension = 16384;

enum class Line { kRead, kEnd, kTooLong, kError };

// Reads up to and including '\n'; kEnd at the end of the file, kTooLong past
// any sane header, kError when the system refused the read (errno says why).
Line ReadLine(FILE* file, std::string* line) {
    line->clear();
    for (;;) {
        int c = std::fgetc(file);
        // At the end of the file, an unfinished line stays in *line, which lets callers tell a
        // clean end (empty) from a cut one.
        if (c == EOF) return std::ferror(file) ? Line::kError : Line::kEnd;
        if (c == '\n') return Line::kRead;
        if (line->size() >= kMaxHeader) return Line::kTooLong;
        line->push_back(char(c));
    }
}

}  // namespace

// Judges by the first nine bytes, not by the name; a file that is shorter or cannot be opened
// counts as no match.
bool IsY4mFile(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return false;
    char head[9] = {0};
    const bool match = std::fread(head, 1, 9, f) == 9 && std::memcmp(head, kSignature, 9) == 0;
    std::fclose(f);
    return match;
}

Y4mVideoDecoder::Y4mVideoDecoder(const std::string& path) : path_(path) {
    if (path == "-") {
        file_ = stdin;
    } else {
        file_ = std::fopen(path.c_str(), "rb");
        if (file_ == nullptr) {
            error_ = "cannot open '" + path + "': " + std::strerror(errno);
            return;
        }
        // The destructor closes only a file opened here; standard input stays open.
        ownsFile_ = true;
    }
    std::string line;
    const Line got = ReadLine(file_, &line);
    if (got == Line::kError) {
        // A closed standard input, or a directory given as one.
        error_ = "cannot read '" + path + "': " + std::strerror(errno);
        return;
    }
    if (got == Line::kEnd && line.empty()) {
        error_ = "'" + path + "' is empty";
        return;
    }
    // Tested before the missing line feed, so that a binary file without one is reported as
    // another format, not as a cut header.
    if (line.compare(0, 9, kSignature) != 0) {
        error_ = "'" + path + "' is not a YUV4MPEG2 file";
        return;
    }
    if (got != Line::kRead) {
        error_ = "'" + path + "' has no complete YUV4MPEG2 header";
        return;
    }
    if (line.find('\r') != std::string::npos) {
        error_ = "'" + path + "' has a carriage return in its YUV4MPEG2 header (the format ends lines with a "
                 "line feed alone)";
        return;
    }
    if (!ParseHeader(line)) return;
    struct stat st {};
    if (ownsFile_ && fstat(fileno(file_), &st) == 0 && S_ISREG(st.st_mode)) {
        dataStart_ = ftello(file_);
        // 6 is the length of "FRAME\n", the shortest frame header. A 4x2 frame holds 8 + 2 + 2
        // bytes, 18 with its header, so 180 bytes of data count as 10 frames. Longer frame headers
        // make the count an estimate.
        const int64_t perFrame = 6 + ImageSize(width_, height_);
        const int64_t data = int64_t(st.st_size) - dataStart_;
        // A file too short for the frame its header claims fails before that frame is allocated.
        if (data > 0 && data < perFrame) {
            error_ = "'" + path_ + "' ends inside frame 0";
            return;
        }
        frameCount_ = data / perFrame;
    }
    SetFormat(width_, height_, rateNum_, rateDen_, frameCount_);
}

// Walks the space-separated tags after the nine-byte signature and ignores those it does not know.
// With "W640 H480 F30000:1001 A0:0" the rate becomes 30000/1001, while the aspect keeps its
// earlier value.
bool Y4mVideoDecoder::ParseHeader(const std::string& line) {
    int64_t w = 0, h = 0;
    std::string colour = "420jpeg";
    size_t pos = 9;
    while (pos < line.size()) {
        while (pos < line.size() && line[pos] == ' ') ++pos;
        size_t end = line.find(' ', pos);
        if (end == std::string::npos) end = line.size();
        if (end == pos) break;
        const std::string token = line.substr(pos, end - pos);
        pos = end;
        const char tag = token[0];
        const std::string value = token.substr(1);
        if (tag == 'W') {
            // Text without a number gives 0 and an overflowing number saturates, so the range
            // check after the loop refuses both.
            w = std::strtoll(value.c_str(), nullptr, 10);
        } else if (tag == 'H') {
            h = std::strtoll(value.c_str(), nullptr, 10);
        } else if (tag == 'F') {
            long num = 0, den = 0;
            if (std::sscanf(value.c_str(), "%ld:%ld", &num, &den) == 2 && num > 0 && den > 0 && num <= INT32_MAX &&
                den <= INT32_MAX) {
                rateNum_ = int32_t(num);
                rateDen_ = int32_t(den);
            }
        } else if (tag == 'A') {
            long num = 0, den = 0;
            // "A0:0" is unknown: square pixels.
            if (std::sscanf(value.c_str(), "%ld:%ld", &num, &den) == 2 && num > 0 && den > 0 && num <= INT32_MAX &&
                den <= INT32_MAX) {
                sarNum_ = int32_t(num);
                sarDen_ = int32_t(den);
            }
        } else if (tag == 'C') {
            colour = value;
        } else if (token == "XCOLORRANGE=FULL") {
            fullRange_ = true;
        } else if (token == "XCOLORRANGE=LIMITED") {
            fullRange_ = false;
        }
    }
    if (w <= 0 || h <= 0 || w > kMaxDimension || h > kMaxDimension) {
        error_ = "'" + path_ + "' has no valid frame size in its YUV4MPEG2 header";
        return false;
    }
    // The digit tells bit depths from 420paldv, whose fifth character is a letter: 420p10 is
    // refused here, 420paldv goes on.
    if (colour.size() > 4 && colour.compare(0, 4, "420p") == 0 &&
        std::isdigit(static_cast<unsigned char>(colour[4]))) {
        // C420p10 and the like: more than 8 bits per sample.
        error_ = "'" + path_ + "' uses colour space C" + colour + "; only 8-bit 4:2:0 YUV4MPEG2 is supported";
        return false;
    }
    // The 4:2:0 tags the format defines; they differ only in chroma siting.
    if (colour != "420" && colour != "420jpeg" && colour != "420paldv" && colour != "420mpeg2") {
        error_ = "'" + path_ + "' uses colour space C" + colour + "; only 4:2:0 YUV4MPEG2 is supported";
        return false;
    }
    width_ = int(w);
    height_ = int(h);
    return true;
}

Y4mVideoDecoder::~Y4mVideoDecoder() {
    if (ownsFile_ && file_ != nullptr) std::fclose(file_);
}

int Y4mVideoDecoder::Colorimetry() const {
    // None of the tags parsed above names a matrix, so it is guessed from the frame size; only the
    // range comes from the header.
    return qzhost::ColorimetryCode(qzhost::GuessMatrix(width_, height_), fullRange_ ? QZX_RANGE_FULL : QZX_RANGE_LIMITED);
}

int32_t Y4mVideoDecoder::Slot1(void* arg) {
    if (arg == nullptr || !ok()) return 0;
    auto* info = static_cast<VideoStreamInfo*>(arg);
    FillInfo(info, "rawvideo", "yuv4mpegpipe");
    info->sampleAspectNum = sarNum_;
    info->sampleAspectDen = sarDen_;
    return 1;
}

int32_t Y4mVideoDecoder::Slot5(double seconds, int32_t) {
    // Written as a negation so that NaN is refused along with negative times.
    if (!ok() || dataStart_ < 0 || !(seconds >= 0)) return 0;
    // Rounds up to the first frame at or after the time: at 25 fps, 0.05 s is 1.25, so frame 2.
    // The 1e-9 keeps a rounding error just above a whole number from costing a frame.
    const int64_t target = int64_t(std::ceil(seconds * rateNum_ / rateDen_ - 1e-9));
    const int64_t image = ImageSize(width_, height_);
    if (fseeko(file_, off_t(dataStart_), SEEK_SET) != 0) return 0;
    // Frame headers may carry parameters ("FRAME Ixyz"), so frames are found
    // by walking their headers; the walk stops at the end or at a damaged
    // header, which the next read then reports.
    int64_t skipped = 0;
    std::string line;
    while (skipped < target) {
        const off_t at = ftello(file_);
        if (ReadLine(file_, &line) != Line::kRead || line.compare(0, 5, "FRAME") != 0 ||
            fseeko(file_, off_t(image), SEEK_CUR) != 0) {
            // Back to the start of the header that stopped the walk, so that Slot8 reads it again
            // and judges it.
            if (fseeko(file_, at, SEEK_SET) != 0) return 0;
            break;
        }
        ++skipped;
    }
    // Slot8 adds one for the frame it reads: after 25 skipped frames index_ is 24, and the next
    // frame is 25.
    index_ = skipped - 1;
    haveFrame_ = false;
    ended_ = false;
    return 1;
}

int32_t Y4mVideoDecoder::Slot8(void*) {
    // Cleared up front, so each early return leaves no current frame, even when the buffer holds
    // part of one.
    haveFrame_ = false;
    if (!ok() || ended_) return 0;
    std::string line;
    const Line got = ReadLine(file_, &line);
    if (got != Line::kRead) {
        ended_ = true;
        const std::string after = "after frame " + std::to_string(index_ + 1);
        if (got == Line::kError)
            error_ = "cannot read '" + path_ + "' " + after + ": " + std::strerror(errno);
        else if (got == Line::kTooLong)
            error_ = "'" + path_ + "' has a frame header longer than " + std::to_string(kMaxHeader) + " bytes " + after;
        else if (!line.empty())
            error_ = "'" + path_ + "' ends inside a frame header";
        return 0;
    }
    if (line.compare(0, 5, "FRAME") != 0) {
        ended_ = true;
        error_ = "'" + path_ + "' has a damaged frame header after frame " + std::to_string(index_ + 1);
        return 0;
    }
    // Allocated on the first read and refilled in place, so each read overwrites the previous
    // frame's planes.
    if (frame_.empty()) frame_ = Picture(width_, height_);
    PlanePointers p = frame_.planes();
    const size_t luma = size_t(p.width) * p.height, chroma = size_t(p.chromaWidth) * p.chromaHeight;
    // The file stores U before V; the picture keeps V first.
    if (std::fread(p.y, 1, luma, file_) != luma || std::fread(p.u, 1, chroma, file_) != chroma ||
        std::fread(p.v, 1, chroma, file_) != chroma) {
        ended_ = true;
        error_ = "'" + path_ + "' ends inside frame " + std::to_string(index_ + 1);
        return 0;
    }
    ++index_;
    haveFrame_ = true;
    return 1;
}

Y4mWriter::Y4mWriter(FILE* file, int width, int height, int32_t rateNum, int32_t rateDen, bool raw, bool fullRange)
    : file_(file), width_(width), height_(height), raw_(raw) {
    // Raw output has no header, so nothing is written here.
    ok_ = raw || std::fprintf(file_, "YUV4MPEG2 W%d H%d F%d:%d Ip A1:1 C420jpeg XYSCSS=420JPEG XCOLORRANGE=%s\n",
                              width, height, rateNum, rateDen, fullRange ? "FULL" : "LIMITED") > 0;
}

bool Y4mWriter::WriteFrame(const YV12Picture* picture) {
    if (!ok_) return false;
    ConstPlanePointers p = Planes(picture);
    // All frames of a stream share one size, so a picture of another size latches the failure and
    // later calls refuse too.
    if (p.width != width_ || p.height != height_) return ok_ = false;
    const size_t luma = size_t(p.width) * p.height, chroma = size_t(p.chromaWidth) * p.chromaHeight;
    // The planes go out one by one because the picture holds V before U; the chain stops at the
    // first short write.
    ok_ = (raw_ || std::fwrite("FRAME\n", 1, 6, file_) == 6) && std::fwrite(p.y, 1, luma, file_) == luma &&
          std::fwrite(p.u, 1, chroma, file_) == chroma && std::fwrite(p.v, 1, chroma, file_) == chroma;
    return ok_;
}

}  // namespace qzproc
