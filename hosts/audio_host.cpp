// SPDX-License-Identifier: BSD-2-Clause
#include "audio_host.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <mutex>

#include "QZ_DataProcessExt.h"

namespace qzhost {

SampleFeeder::SampleFeeder(int rate, int channels) {
    format_.sampleRate = rate;
    format_.channels = channels;
    format_.bitsPerSample = 16;
    format_.bytesPerSecond = int32_t(int64_t(rate) * channels * 2);
}

int32_t SampleFeeder::ReadSamples(void* buffer, int32_t count) {
    const int32_t n = std::max(0, std::min(count, left_));
    if (n > 0) std::memcpy(buffer, next_, size_t(n) * sizeof(int16_t));
    next_ += n;
    left_ -= n;
    return n;
}

int64_t OutputBound(int64_t frames, int inRate, int inChannels, int outRate, int outChannels) {
    // Output frames follow the exact rate ratio within two frames; eight more is slack.
    const int64_t outFrames = (frames * outRate + inRate - 1) / inRate + 8;
    (void)inChannels;
    return outFrames * outChannels;
}

int64_t PieceFrames(int inRate, int outRate) {
    // 16384 frames in and at most about 16384 frames out per push: the converter's
    // work buffer (262144 samples) then always holds the block and its carry.
    constexpr int64_t kFrames = 16384;
    return std::max<int64_t>(1, std::min<int64_t>(kFrames, kFrames * inRate / outRate));
}

namespace {

// Silence for as long as it is asked, up to a limit.
class SilenceFeeder : public AudioDecoder {
public:
    SilenceFeeder(int rate, int channels, int64_t limit) : limit_(limit) {
        format_.sampleRate = rate;
        format_.channels = channels;
        format_.bitsPerSample = 16;
        format_.bytesPerSecond = int32_t(int64_t(rate) * channels * 2);
    }
    int64_t given() const { return given_; }
    int32_t Slot1(void*) override { return 0; }
    int32_t Slot2(int32_t, int32_t, int32_t) override { return 0; }
    int32_t Slot3(double) override { return 0; }
    int32_t ReadSamples(void* buffer, int32_t count) override {
        const int32_t n = int32_t(std::max<int64_t>(0, std::min<int64_t>(count, limit_ - given_)));
        if (n > 0) std::memset(buffer, 0, size_t(n) * sizeof(int16_t));
        given_ += n;
        return n;
    }
    int32_t Slot5(void*) override { return 0; }
    AudioFormat* GetFormat() override { return &format_; }

private:
    AudioFormat format_{};
    int64_t given_ = 0, limit_;
};

// The input samples the high-quality converter of these formats reads before
// its first output frame (its look-ahead), found by asking one for a frame of
// silence: a push mid-stream that gives no output would make it read again,
// and a read of nothing is its end of stream. Cached per formats.
int64_t LookAheadSamples(int inRate, int inChannels, int outRate, int outChannels) {
    static std::mutex mutex;
    static std::map<std::array<int, 4>, int64_t> known;
    const std::array<int, 4> key{inRate, inChannels, outRate, outChannels};
    {
        std::lock_guard<std::mutex> lock(mutex);
        const auto it = known.find(key);
        if (it != known.end()) return it->second;
    }
    // Far beyond any filter the library designs: a bound on the probe's work.
    const int64_t limit = int64_t(1) << 22;
    SilenceFeeder silence(inRate, inChannels, limit);
    AudioDecoder* probe = PCCreateAudioProcess(&silence, outRate, outChannels, 16);
    if (probe == nullptr) return limit;
    QZXSetAudioQuality(probe, QZX_AUDIO_QUALITY_HIGH);
    // A read of one frame asks for at most a frame: the buffer is its scratch too.
    int16_t frame[2] = {0, 0};
    probe->ReadSamples(frame, outChannels);
    PCDestroyAudioProcess(probe);
    const int64_t samples = silence.given();
    std::lock_guard<std::mutex> lock(mutex);
    known.emplace(key, samples);
    return samples;
}

bool CheckRow(const char* name, int64_t value, bool zeroUnset, std::string* error) {
    const SettingRow* row = FindSetting(name);
    if (row == nullptr) return true;
    if (zeroUnset && value == 0) return true;
    std::string message;
    if (CheckInteger(*row, value, &message)) return true;
    if (error != nullptr) *error = message;
    return false;
}

}  // namespace

std::unique_ptr<AudioHost> AudioHost::Create(const AudioSettings& s, std::string* error) {
    if (!CheckRow("input-rate", s.inputRate, false, error) || !CheckRow("input-channels", s.inputChannels, false, error) ||
        !CheckRow("output-rate", s.outputRate, true, error) ||
        !CheckRow("output-channels", s.outputChannels, true, error) || !CheckRow("volume", s.volume, false, error) ||
        !CheckRow("quality", s.quality, false, error))
        return nullptr;
    std::unique_ptr<AudioHost> host(new AudioHost(s));
    if (host->process_ == nullptr) {
        if (error != nullptr) *error = "the library could not create the audio process";
        return nullptr;
    }
    return host;
}

AudioHost::AudioHost(const AudioSettings& s) : settings_(s), feeder_(s.inputRate, s.inputChannels) {
    if (settings_.outputRate == 0) settings_.outputRate = s.inputRate;
    if (settings_.outputChannels == 0) settings_.outputChannels = s.inputChannels;
    const int inRate = settings_.inputRate, inCh = settings_.inputChannels;
    const int outRate = settings_.outputRate, outCh = settings_.outputChannels;
    // The same format both sides: no converter, the library only scales the volume.
    const bool convert = inRate != outRate || inCh != outCh;
    process_ = PCCreateAudioProcess(&feeder_, convert ? outRate : 0, convert ? outCh : 0, 16);
    if (process_ == nullptr) return;
    if (convert) QZXSetAudioQuality(process_, settings_.quality);
    PCSetVolum(process_, settings_.volume);
    piece_ = PieceFrames(inRate, outRate) * inCh;
   
    if (convert && inRate != outRate && settings_.quality == QZX_AUDIO_QUALITY_HIGH) {
        // Enough for the first output frame, and then for one more at any point of the
        // stream (an output frame follows every in/out input frames): every push gives output.
        const int64_t ahead = LookAheadSamples(inRate, inCh, outRate, outCh);
        const int64_t step = (int64_t(inRate) + outRate - 1) / outRate + 1;
        minFeed_ = ((ahead + inCh - 1) / inCh + step) * inCh;
    }
}

AudioHost::~AudioHost() {
    if (process_ != nullptr) PCDestroyAudioProcess(process_);
}

bool AudioHost::SetVolume(int volume) {
    if (volume < kMinVolume || volume > kMaxVolume) return false;
    settings_.volume = volume;
    PCSetVolum(process_, volume);
    return true;
}

int64_t AudioHost::RoomFor(int64_t samples) const {
    // A frame more than the piece: the one read of it is short, and the
    // library takes the whole piece at once. The library reads the input
    // through the same buffer.
    const int inCh = settings_.inputChannels;
    return std::max(samples + inCh, OutputBound(samples / inCh + 1, settings_.inputRate, inCh, settings_.outputRate,
                                                settings_.outputChannels));
}

int64_t AudioHost::ConvertRoom(int64_t count) const {
    const int64_t total = heldSamples() + std::max<int64_t>(0, count);
    const int64_t pieces = total / piece_ + 1;
    // A piece takes up to minFeed_ more rather than leave too short a rest.
    return (pieces + 1) * RoomFor(piece_ + minFeed_);
}

int64_t AudioHost::Feed(const int16_t* src, int64_t count, bool ending, int16_t* out, int64_t capacity,
                        int64_t* written) {
    const int inCh = settings_.inputChannels;
    const int64_t whole = count / inCh * inCh;
    int64_t at = 0;
    while (whole - at > 0 && (ending || whole - at >= minFeed_)) {
        const int64_t rest = whole - at;
        const int64_t n = rest - piece_ < minFeed_ ? rest : piece_;
        const int64_t room = RoomFor(n);
        feeder_.Feed(src + at, int32_t(n));
        // Until the library has taken the whole piece: a read that gives nothing
        // while input is left is not the end.
        while (feeder_.left() > 0 && *written + room <= capacity) {
            const int32_t before = feeder_.left();
            const int32_t got = process_->ReadSamples(out + *written, int32_t(room));
            *written += std::max(0, got);
            if (got <= 0 && feeder_.left() == before) break;
        }
        const int32_t left = feeder_.left();
        feeder_.Feed(nullptr, 0);
        at += n - left;
        // What the library did not take waits (for more room in the output).
        if (left > 0) break;
    }
    return at;
}

int64_t AudioHost::Convert(const int16_t* samples, int64_t count, int16_t* out, int64_t capacity) {
    if (count < 0 || (samples == nullptr && count > 0)) count = 0;
    int64_t written = 0;
    if (held_.empty()) {
        // Straight from the host's block; only the rest is copied.
        const int64_t taken = Feed(samples, count, false, out, capacity, &written);
        held_.assign(samples + taken, samples + count);
    } else {
        held_.insert(held_.end(), samples, samples + count);
        const int64_t taken = Feed(held_.data(), heldSamples(), false, out, capacity, &written);
        held_.erase(held_.begin(), held_.begin() + std::ptrdiff_t(taken));
    }
    return written;
}

void AudioHost::Convert(const int16_t* samples, int64_t count, std::vector<int16_t>* out) {
    const size_t old = out->size();
    const int64_t room = ConvertRoom(count);
    out->resize(old + size_t(room));
    const int64_t n = Convert(samples, count, out->data() + old, room);
    out->resize(old + size_t(n));
}

void AudioHost::Finish(std::vector<int16_t>* out) {
    size_t old = out->size();
    int64_t room = ConvertRoom(0);
    out->resize(old + size_t(room));
    int64_t written = 0;
    Feed(held_.data(), heldSamples(), true, out->data() + old, room, &written);
    held_.clear();
    out->resize(old + size_t(written));
    // The decoder now gives nothing: the converter's end of stream, and its tail.
    room = RoomFor(piece_);
    for (;;) {
        old = out->size();
        out->resize(old + size_t(room));
        const int32_t got = process_->ReadSamples(out->data() + old, int32_t(room));
        out->resize(old + size_t(std::max(0, got)));
        if (got <= 0) break;
    }
}

}  // namespace qzhost
