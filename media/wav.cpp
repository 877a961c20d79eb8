// SPDX-License-Identifier: BSD-2-Clause
#include "media/wav.h"

#include <cstring>

namespace qzproc {

namespace {

// Writes 16-bit PCM as a WAV stream behind a 44-byte header. The constructor writes that header
// with placeholder sizes, Write appends samples, and Finish goes back to put in the real sizes.
// They share ok_: after a failed write, later calls return false without touching the file.
void Put32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}
void Put16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

void MakeHeader(uint8_t* h, int32_t rate, int32_t channels, uint32_t dataBytes) {
    std::memcpy(h, "RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes: 36 more header bytes plus the data.
    Put32(h + 4, 36 + dataBytes);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    Put32(h + 16, 16);
    Put16(h + 20, 1);
    Put16(h + 22, uint16_t(channels));
    Put32(h + 24, uint32_t(rate));
    Put32(h + 28, uint32_t(rate) * uint32_t(channels) * 2);
    Put16(h + 32, uint16_t(channels * 2));
    Put16(h + 34, 16);
    std::memcpy(h + 36, "data", 4);
    Put32(h + 40, dataBytes);
}

}  // namespace

WavWriter::WavWriter(FILE* file, int32_t sampleRate, int32_t channels)
    : file_(file), rate_(sampleRate), channels_(channels) {
    // Streaming sizes until Finish knows the real ones; pipes keep them.
    uint8_t header[44];
    MakeHeader(header, rate_, channels_, 0xFFFFFFD3u);
    ok_ = std::fwrite(header, 1, 44, file_) == 44;
}

bool WavWriter::Write(const int16_t* samples, size_t count) {
    if (!ok_) return false;
    uint8_t buffer[8192];
    size_t done = 0;
    while (done < count && ok_) {
        const size_t n = count - done < 4096 ? count - done : 4096;
        for (size_t i = 0; i < n; ++i) Put16(buffer + 2 * i, uint16_t(samples[done + i]));
        ok_ = std::fwrite(buffer, 2, n, file_) == n;
        done += n;
    }
    samples_ += count;
    return ok_;
}

bool WavWriter::Finish() {
    if (!ok_) return false;
    // RIFF sizes are 32-bit; longer streams keep the maximum, as other tools do.
    const uint64_t bytes = samples_ * 2;
    // The cap leaves room for the 36 that MakeHeader adds: 0xFFFFFFD3 + 36 is 0xFFFFFFF7, still
    // within 32 bits.
    const uint32_t dataBytes = bytes > 0xFFFFFFD3u ? 0xFFFFFFD3u : uint32_t(bytes);
    uint8_t header[44];
    MakeHeader(header, rate_, channels_, dataBytes);
    // Flushing first brings out write errors still held in the buffer, also for a pipe, where the
    // next line returns early.
    if (std::fflush(file_) != 0) return ok_ = false;
    if (std::fseek(file_, 0, SEEK_SET) != 0) return true;  // a pipe
    ok_ = std::fwrite(header, 1, 44, file_) == 44 && std::fseek(file_, 0, SEEK_END) == 0;
    return ok_;
}

}  // namespace qzproc
