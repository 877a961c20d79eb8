// SPDX-License-Identifier: BSD-2-Clause
// The audio decoder of the tests, the fuzz targets and the test hosts: it
// serves the samples it is given and records every call.
#pragma once

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <vector>

#include "QZ_DataProcess.h"

namespace qztest {

class FakeAudioDecoder : public AudioDecoder {
public:
    FakeAudioDecoder(int32_t rate, int32_t channels, int32_t bits) {
        format.sampleRate = rate;
        format.channels = channels;
        format.bitsPerSample = bits;
        format.bytesPerSecond = int32_t(int64_t(rate) * channels * bits / 8);
        format.decoderDefined1 = 12.5;
        format.decoderDefined2 = 77;
        format.reserved = 0x5a5a5a5a;
    }

    void SetSamples16(const std::vector<int16_t>& s) {
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(s.data());
        data.assign(bytes, bytes + s.size() * sizeof(int16_t));
        pos = 0;
    }
    void SetSamples8(const std::vector<int8_t>& s) {
        data.assign(s.begin(), s.end());
        pos = 0;
    }

    int32_t Slot1(void* arg) override {
        slot1Arg = arg;
        return 11;
    }
    int32_t Slot2(int32_t, int32_t, int32_t) override {
        ++slot2Calls;
        return 22;
    }
    int32_t Slot3(double value) override {
        slot3Value = value;
        return 33;
    }
    // At most count samples and maxPerRead; the result is what was written
    // plus overReport, within the 32-bit range.
    int32_t ReadSamples(void* buffer, int32_t count) override {
        requests.push_back(count);
        const size_t width = format.bitsPerSample == 8 ? 1 : 2;
        const size_t left = (data.size() - pos) / width;
        const size_t n = std::min({size_t(std::max(count, 0)), size_t(std::max(maxPerRead, 0)), left});
        if (n > 0) std::memcpy(buffer, data.data() + pos, n * width);
        pos += n * width;
        const int64_t reported = int64_t(n) + overReport;
        return int32_t(std::clamp<int64_t>(reported, INT32_MIN, INT32_MAX));
    }
    int32_t Slot5(void* arg) override {
        slot5Arg = arg;
        return 55;
    }
    AudioFormat* GetFormat() override {
        ++formatCalls;
        return nullFormat ? nullptr : &format;
    }

    AudioFormat format{};
    std::vector<uint8_t> data;  // samples of the format's width
    size_t pos = 0;
    int32_t maxPerRead = INT32_MAX;  // below count: short reads
    int32_t overReport = 0;          // added to the count it returns
    bool nullFormat = false;
    std::vector<int32_t> requests;
    int formatCalls = 0;
    int slot2Calls = 0;
    void* slot1Arg = nullptr;
    void* slot5Arg = nullptr;
    double slot3Value = 0;
};

}  // namespace qztest
