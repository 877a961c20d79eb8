// SPDX-License-Identifier: BSD-2-Clause
#include "scale/plane_fast.h"

#include <cstring>

#include "scale/fixed_point.h"
#include "scale/plane_kernels.h"

namespace qz {

uint8_t* ScaleScratch::Reserve(int form, size_t bytes) {
    Block& b = blocks_[form];
    if (bytes > b.capacity) {
        b.storage.reset(new uint8_t[bytes + 64]);
        b.capacity = bytes;
        b.key = ColumnKey();
    }
    const uintptr_t p = reinterpret_cast<uintptr_t>(b.storage.get());
    return b.storage.get() + ((64 - (p & 63)) & 63);
}

namespace {

size_t AlignUp(size_t n) { return (n + 63) & ~size_t(63); }

// Layout of the scratch for a padded column count.
struct Layout {
    size_t i0, i1, weight, zero, base, mask, gatherIndex, gatherShift, permBase, permIndex, rows, flags, total;
    explicit Layout(size_t padded) {
        size_t at = 0;
        auto take = [&at](size_t bytes) {
            const size_t here = at;
            at += AlignUp(bytes);
            return here;
        };
        i0 = take(4 * padded);
        i1 = take(4 * padded);
        weight = take(2 * padded);
        zero = take(2 * padded);
        base = take(4 * (padded / 4));  // room for two windows
        mask = take(4 * padded);
        gatherIndex = take(4 * padded);
        gatherShift = take(4 * padded);
        permBase = take(4 * (padded / 32));
        permIndex = take(2 * padded);
        rows = take(2 * 2 * padded);
        flags = take(3);
        total = at;
    }
};

// Shuffle tables with one or two 16-byte windows per 8 columns; the columns of
// a window (8, or 4 each) must fall within 16 bytes. Block G of 16 columns holds
// window w of its group h at mask + 32 * windows * G + 32 * w + 16 * h, bytes of
// other windows' columns being 0x80 (zero), and its load offset at
// base[2 * windows * G + 2 * w + h].
bool BuildShuffle(ColumnTable& t, int64_t end, int windows) {
    const int per = 8 / windows;
    for (int G = 0; G < t.padded / 16; ++G)
        for (int h = 0; h < 2; ++h)
            for (int w = 0; w < windows; ++w) {
                const int first = 16 * G + 8 * h + per * w;
                const int64_t b = t.i0[first] < end - 16 ? t.i0[first] : end - 16;
                t.base[2 * windows * G + 2 * w + h] = int32_t(b);
                uint8_t* m = t.mask + 32 * windows * G + 32 * w + 16 * h;
                std::memset(m, 0x80, 16);
                for (int k = 0; k < per; ++k) {
                    const int c = first + k, byte = 2 * (per * w + k);
                    const int64_t o0 = t.i0[c] - b, o1 = t.i1[c] - b;
                    if (o0 < 0 || o0 > 15 || o1 < 0 || o1 > 15) return false;
                    m[byte] = uint8_t(o0);
                    m[byte + 1] = uint8_t(o1);
                }
            }
    return true;
}

// Permute tables: block B of 32 columns reads the 128 bytes from its first
// column's i0 (moved back so that the window ends inside the rectangle); every
// i0 and i1 of the block must lie in that window.
bool BuildPermute(ColumnTable& t, int64_t left, int64_t end) {
    if (end - left < 128) return false;
    for (int B = 0; B < t.padded / 32; ++B) {
        const int first = 32 * B;
        const int64_t b = t.i0[first] < end - 128 ? t.i0[first] : end - 128;
        t.permBase[B] = int32_t(b);
        uint8_t* index = t.permIndex + 64 * B;
        for (int k = 0; k < 32; ++k) {
            const int64_t o0 = t.i0[first + k] - b, o1 = t.i1[first + k] - b;
            if (o0 < 0 || o0 > 127 || o1 < 0 || o1 > 127) return false;
            index[2 * k] = uint8_t(o0);
            index[2 * k + 1] = uint8_t(o1);
        }
    }
    return true;
}

// Builds the column tables: source samples [left, end) of a row, count target
// columns whose positions advance by step from the luma column first; in the
// chroma form the sample of luma column x is x / 2.
void BuildColumns(ColumnTable& t, int64_t left, int64_t end, int64_t first, int64_t step, bool chroma,
                  int64_t lastLuma, bool permuteRows) {
    int64_t pos = 0;
    for (int c = 0; c < t.count; ++c, pos += step) {
        const int64_t x = first + (pos >> 12);
        const int64_t x1 = x < lastLuma ? x + 1 : x;
        const int64_t s0 = chroma ? x / 2 : x, s1 = chroma ? x1 / 2 : x1;
        t.i0[c] = int32_t(s0);
        // Only a second sample inside the rectangle carries weight.
        const bool two = s1 != s0 && s1 < end;
        t.i1[c] = int32_t(two ? s1 : s0);
        t.weight[c] = int16_t(two ? (pos & 4095) : 0);
    }
    for (int c = t.count; c < t.padded; ++c) {
        t.i0[c] = t.i0[t.count - 1];
        t.i1[c] = t.i1[t.count - 1];
        t.weight[c] = t.weight[t.count - 1];
    }
    std::memset(t.zero, 0, 2 * size_t(t.padded));

    t.windows = 0;
    if (end - left >= 16) {
        if (BuildShuffle(t, end, 1))
            t.windows = 1;
        else if (BuildShuffle(t, end, 2))
            t.windows = 2;
    }
    // The gather reads 4 bytes from gatherIndex and keeps the two from i0 on;
    // i1 is i0 + 1 wherever the weight is not 0.
    t.gather = end - left >= 4;
    for (int c = 0; t.gather && c < t.padded; ++c) {
        const int32_t g = t.i0[c] < end - 4 ? t.i0[c] : int32_t(end - 4);
        t.gatherIndex[c] = g;
        t.gatherShift[c] = 8 * (t.i0[c] - g);
    }
    t.permute = permuteRows && BuildPermute(t, left, end);
}

// Two cached filtered rows, keyed by source row and kind (bilinear or nearest columns).
class RowCache {
public:
    RowCache(int16_t* rows, int padded) : rows_{rows, rows + padded} {}
    // The filtered row for key, never evicting slot keep.
    int Get(int64_t key, int keep, const uint8_t* row, ScaleFilterRowFn filter, const ColumnTable& t,
            const int16_t* w) {
        for (int s = 0; s < 2; ++s)
            if (key_[s] == key) {
                recent_ = s;
                return s;
            }
        const int s = keep >= 0 ? 1 - keep : 1 - recent_;
        filter(row, t, w, rows_[s]);
        key_[s] = key;
        recent_ = s;
        return s;
    }
    const int16_t* Row(int s) const { return rows_[s]; }

private:
    int16_t* rows_[2];
    int64_t key_[2] = {-1, -1};
    int recent_ = 0;
};

}  // namespace

bool FastScale(const PlaneView& src, const PlaneView& dst, bool bilinear, bool chroma, ScaleScratch& scratch,
               const RowHook* hook) {
    const KernelFamily<PlaneKernels>& family = PlaneKernelFamily();
    if (family.AtReference()) return false;
    const PlaneKernels& k = family.Active();

    const int64_t stepX = ScaleStep(src.width, dst.width) * (chroma ? 2 : 1);
    const int64_t stepY = ScaleStep(src.height, dst.height) * (chroma ? 2 : 1);
    const int64_t lastX = int64_t(src.x) + src.width - 1, lastY = int64_t(src.y) + src.height - 1;
    const int64_t left = chroma ? src.x / 2 : src.x, end = (chroma ? lastX / 2 : lastX) + 1;

    ColumnTable t;
    t.count = chroma ? int((int64_t(dst.width) + 1) / 2) : dst.width;
    // Rows wider than 16M samples go to the reference, so that no table size can wrap.
    if (t.count > (1 << 24)) return false;
    t.padded = (t.count + 31) & ~31;
    const Layout layout(size_t(t.padded));
    const int form = chroma ? 1 : 0;
    uint8_t* mem = scratch.Reserve(form, layout.total);
    t.i0 = reinterpret_cast<int32_t*>(mem + layout.i0);
    t.i1 = reinterpret_cast<int32_t*>(mem + layout.i1);
    t.weight = reinterpret_cast<int16_t*>(mem + layout.weight);
    t.zero = reinterpret_cast<int16_t*>(mem + layout.zero);
    t.base = reinterpret_cast<int32_t*>(mem + layout.base);
    t.mask = mem + layout.mask;
    t.gatherIndex = reinterpret_cast<int32_t*>(mem + layout.gatherIndex);
    t.gatherShift = reinterpret_cast<int32_t*>(mem + layout.gatherShift);
    t.permBase = reinterpret_cast<int32_t*>(mem + layout.permBase);
    t.permIndex = mem + layout.permIndex;

    // V and U planes, and frame after frame, share their columns; the key
    // holds whether the permute form was asked for, as the level may change.
    const bool permuteRows = k.filterPermute != nullptr;
    const ScaleScratch::ColumnKey key{left, end, src.x, lastX, stepX, t.count, permuteRows};
    uint8_t* flags = mem + layout.flags;
    if (!(scratch.key(form) == key)) {
        BuildColumns(t, left, end, src.x, stepX, chroma, lastX, permuteRows);
        flags[0] = uint8_t(t.windows);
        flags[1] = t.gather;
        flags[2] = t.permute;
        scratch.key(form) = key;
    } else {
        t.windows = flags[0];
        t.gather = flags[1];
        t.permute = flags[2];
    }
    // Rectangles too narrow for any vector load take the plain filter.
    const ScaleFilterRowFn filter = t.permute        ? k.filterPermute
                                    : t.windows == 1 ? k.filterShuffle
                                    : t.windows == 2 ? k.filterShuffle2
                                    : t.gather       ? k.filterGather
                                                     : ScaleFilterRowGather_C;

    RowCache cache(reinterpret_cast<int16_t*>(mem + layout.rows), t.padded);
    const int64_t dstColumn = chroma ? dst.x / 2 : dst.x;
    uint8_t* previous = nullptr;
    int64_t previousJob[4] = {-1, -1, -1, -1};

    // One target row from source rows j0 and j1 with weight wy.
    auto emit = [&](int64_t targetRow, int64_t j0, int64_t j1, int wy, bool nearest) {
        uint8_t* out = dst.pixels + targetRow * dst.stride + dstColumn;
        const int64_t job[4] = {j0, j1, wy, nearest};
        // A repeated row is a copy of the one before, hook included.
        if (previous && std::memcmp(job, previousJob, sizeof job) == 0) {
            std::memcpy(out, previous, size_t(t.count));
            return;
        }
        const int16_t* w = nearest ? t.zero : t.weight;
        const int kind = nearest ? 1 : 0;
        const int s0 = cache.Get(2 * j0 + kind, -1, src.pixels + j0 * src.stride, filter, t, w);
        int s1 = s0;
        if (wy != 0) s1 = cache.Get(2 * j1 + kind, s0, src.pixels + j1 * src.stride, filter, t, w);
        k.blendRows(cache.Row(s0), cache.Row(s1), wy, out, t.count);
        if (hook != nullptr) hook->fn(hook->context, out, size_t(t.count));
        previous = out;
        std::memcpy(previousJob, job, sizeof job);
    };

    int64_t posY = 0;
    if (!chroma) {
        const int rows = bilinear ? dst.height - 1 : dst.height;
        for (int r = 0; r < rows; ++r, posY += stepY) {
            const int64_t y = src.y + (posY >> 12);
            const int64_t y1 = bilinear && y < lastY ? y + 1 : y;
            emit(int64_t(dst.y) + r, y, y1, y1 != y ? int(posY & 4095) : 0, !bilinear);
        }
        // Bilinear: the last target row samples the last source row, nearest.
        if (bilinear) emit(int64_t(dst.y) + dst.height - 1, lastY, lastY, 0, true);
        return true;
    }
    const int64_t ty = dst.y, lastRow = ty + dst.height - 1;
    for (int64_t i = ty; i < lastRow; i += 2, posY += stepY) {
        const int64_t y = src.y + (posY >> 12);
        const int64_t j0 = y / 2, j1 = (bilinear && y < lastY ? y + 1 : y) / 2;
        emit(i / 2, j0, j1, j1 != j0 ? int(posY & 4095) : 0, !bilinear);
    }
    if ((ty % 2 != 0) || (dst.height % 2 != 0)) emit(lastRow / 2, lastY / 2, lastY / 2, 0, true);
    return true;
}

}  // namespace qz
