// SPDX-License-Identifier: BSD-2-Clause
// The Python module's checks without the interpreter: any keyword values
// against the table, then numpy-like planes of any strides (either sign,
// padded, overlapping) through the checks and, when they pass, through the
// video host into output planes of the same buffer or another.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "binding_core.h"
#include "fuzz_check.h"
#include "host_settings.h"

namespace {

using qzpy::KeywordValue;
using qzpy::PlaneView;

KeywordValue AnyValue(FuzzedDataProvider& fdp, int depth) {
    KeywordValue k;
    k.type = KeywordValue::Type(fdp.ConsumeIntegralInRange(0, depth > 0 ? 6 : 4));
    if (k.type == KeywordValue::Type::kList) k.type = KeywordValue::Type::kOther;
    k.integer = fdp.ConsumeBool() ? fdp.ConsumeIntegralInRange<int64_t>(-20, 20000) : fdp.ConsumeIntegral<int64_t>();
    if (k.type == KeywordValue::Type::kBool) k.integer &= 1;
    k.overflow = fdp.ConsumeIntegralInRange(0, 15) == 0;
    k.number = fdp.ConsumeFloatingPoint<double>();
    k.text = fdp.ConsumeRandomLengthString(48);
    if (depth > 0 && fdp.ConsumeIntegralInRange(0, 3) == 0) {
        k.type = KeywordValue::Type::kList;
        const int n = fdp.ConsumeIntegralInRange(0, 5);
        for (int i = 0; i < n; ++i) k.items.push_back(AnyValue(fdp, depth - 1));
    }
    return k;
}

// A view of rows x cols in buf with the given strides, or false when it does not fit.
bool Place(std::vector<uint8_t>& buf, int64_t rows, int64_t cols, int64_t rs, int64_t cs, int64_t at, PlaneView* p) {
    p->rows = rows;
    p->cols = cols;
    p->rowStride = rs;
    p->colStride = cs;
    p->data = buf.data();
    uintptr_t lo, hi;
    qzpy::Extent(*p, &lo, &hi);
    const int64_t span = int64_t(hi - lo);
    const int64_t first = int64_t(reinterpret_cast<uintptr_t>(buf.data()) - lo);  // the origin's offset in the span
    if (span > int64_t(buf.size()) || at + span > int64_t(buf.size())) return false;
    p->data = buf.data() + at + first;
    return true;
}

bool AnyPlane(FuzzedDataProvider& fdp, std::vector<uint8_t>& buf, int64_t rows, int64_t cols, PlaneView* p) {
    static const int64_t kSteps[] = {1, 1, 1, 2, -1, 3, 0};
    const int64_t cs = kSteps[fdp.ConsumeIntegralInRange<size_t>(0, 6)];
    int64_t rs = cols * (cs == 0 ? 1 : cs) + fdp.ConsumeIntegralInRange(-3, 9);
    if (fdp.ConsumeIntegralInRange(0, 7) == 0) rs = -rs;
    const int64_t at = fdp.ConsumeIntegralInRange<int64_t>(0, int64_t(buf.size()));
    return Place(buf, rows, cols, rs, cs, at, p);
}

// A packed copy of a view, as numpy's ascontiguousarray makes it.
std::vector<uint8_t> Pack(const PlaneView& p) {
    std::vector<uint8_t> out(size_t(p.rows * p.cols));
    for (int64_t r = 0; r < p.rows; ++r)
        for (int64_t c = 0; c < p.cols; ++c) out[size_t(r * p.cols + c)] = p.data[r * p.rowStride + c * p.colStride];
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider fdp(data, size);
    qzhost::Settings video;
    qzhost::AudioSettings audio;
    std::string error;

    // Keywords: whatever is taken is inside the row's range, whatever is refused says why.
    const int keywords = fdp.ConsumeIntegralInRange(0, 6);
    for (int i = 0; i < keywords; ++i) {
        const auto group = fdp.ConsumeBool() ? qzhost::SettingGroup::kVideo : qzhost::SettingGroup::kAudio;
        const auto rows = qzpy::KeywordRows(group);
        const qzhost::SettingRow& row = *rows[fdp.ConsumeIntegralInRange<size_t>(0, rows.size() - 1)];
        const KeywordValue value = AnyValue(fdp, 2);
        qzhost::SettingValue v;
        error.clear();
        if (qzpy::ToSetting(row, value, &v, &error)) {
            if (value.type != KeywordValue::Type::kNone && row.kind != qzhost::SettingKind::kText &&
                row.kind != qzhost::SettingKind::kFile)
                QZ_FUZZ_CHECK(row.kind == qzhost::SettingKind::kDecimal ? qzhost::CheckNumber(row, v.decimal, nullptr)
                                                                       : qzhost::CheckInteger(row, v.integer, nullptr));
            // Files are read by the module, never here.
            if (row.kind != qzhost::SettingKind::kFile) qzhost::PutSetting(row, v, &video, &audio);
        } else {
            QZ_FUZZ_CHECK(error.compare(0, qzhost::SnakeName(row).size(), qzhost::SnakeName(row)) == 0);
            QZ_FUZZ_CHECK(error.find('\0') == std::string::npos);
        }
    }
    int64_t shape[2] = {fdp.ConsumeIntegralInRange<int64_t>(0, 50), fdp.ConsumeIntegralInRange<int64_t>(0, 4)};
    qzpy::CheckSampleShape(fdp.ConsumeIntegralInRange(0, 3), shape, fdp.ConsumeIntegralInRange(1, 2), &error);

    // Planes in one buffer (the input's arrays) and outputs in it or in another.
    const int64_t h = fdp.ConsumeIntegralInRange(1, 24), w = fdp.ConsumeIntegralInRange(1, 24);
    const int64_t ch = (h + 1) / 2, cw = (w + 1) / 2;
    std::vector<uint8_t> inBuf(fdp.ConsumeIntegralInRange<size_t>(1, 4096));
    for (size_t i = 0; i < inBuf.size(); ++i) inBuf[i] = uint8_t(i * 37 + 11);
    PlaneView in[3];
    if (!AnyPlane(fdp, inBuf, h, w, &in[0]) || !AnyPlane(fdp, inBuf, ch, cw, &in[1]) ||
        !AnyPlane(fdp, inBuf, ch, cw, &in[2]))
        return 0;
    QZ_FUZZ_CHECK(qzpy::CheckFrameSize(h, w, &error));
    for (int i = 1; i < 3; ++i) QZ_FUZZ_CHECK(qzpy::CheckInputShape("U", in[i], ch, cw, &error));

    qzhost::HostProcess host([](const std::string&) {});
    // Small targets only: the fuzzer is after the binding's arithmetic, not large pictures.
    video.width = std::min(video.width, 64);
    video.height = std::min(video.height, 64);
    host.Configure(video);
    int ow = 0, oh = 0;
    qzhost::OutputSize(host.settings(), int(w), int(h), &ow, &oh);
    if (ow < 1 || oh < 1 || ow > 16384 || oh > 16384) return 0;
    const int64_t ocw = (ow + 1) / 2, och = (oh + 1) / 2;
    std::vector<uint8_t> outBuf(fdp.ConsumeIntegralInRange<size_t>(1, 1 << 15));
    std::vector<uint8_t>& target = fdp.ConsumeBool() ? inBuf : outBuf;
    PlaneView out[3];
    if (!AnyPlane(fdp, target, oh, ow, &out[0]) || !AnyPlane(fdp, target, och, ocw, &out[1]) ||
        !AnyPlane(fdp, target, och, ocw, &out[2]))
        return 0;
    const int64_t outRows[3] = {oh, och, och}, outCols[3] = {ow, ocw, ocw};
    for (int i = 0; i < 3; ++i)
        if (!qzpy::CheckOutputPlane("Y", out[i], outRows[i], outCols[i], true, &error)) return 0;
    if (!qzpy::CheckApart(in, out, &error)) return 0;

    std::vector<uint8_t> packed[3];
    PlaneView read[3];
    for (int i = 0; i < 3; ++i) {
        read[i] = in[i];
        if (!qzpy::ReadableInPlace(in[i])) {
            packed[i] = Pack(in[i]);
            read[i].data = packed[i].data();
            read[i].rowStride = in[i].cols;
            read[i].colStride = 1;
        }
    }
    qzhost::StridedFrame f, o;
    f.width = int(w);
    f.height = int(h);
    f.y = qzpy::ToPlane(read[0]);
    f.u = qzpy::ToPlane(read[1]);
    f.v = qzpy::ToPlane(read[2]);
    o.width = ow;
    o.height = oh;
    o.y = qzpy::ToPlane(out[0]);
    o.u = qzpy::ToPlane(out[1]);
    o.v = qzpy::ToPlane(out[2]);
    const std::vector<uint8_t> before = inBuf;
    host.ProcessInto(f, o);
    // Outputs apart from the input: the input's bytes are untouched.
    if (&target != &inBuf) QZ_FUZZ_CHECK(before == inBuf);
    return 0;
}
