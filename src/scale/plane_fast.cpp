// SPDX-License-Identifier: BSD-2-Clause
#include "scale/plane_fast.h"

#include <cstring>
#include <initializer_list>

#include "scale/fixed_point.h"
#include "scale/plane_kernels.h"

namespace qz {

uint8_t* ScaleScratch::Reserve(int form, size_t bytes) {
    Block& b = blocks_[form];
    if (bytes > b.capacity) {
        b.storage.reset(new uint8_t[bytes + 64]);
        b.capacity = bytes;
        b.key = ColumnKey();
        b.turnKey = TurnKey();
    }
    const uintptr_t p = reinterpret_cast<uintptr_t>(b.storage.get());
    return b.storage.get() + ((64 - (p & 63)) & 63);
}

namespace {

size_t AlignUp(size_t n) { return (n + 63) & ~size_t(63); }

// Layout of the scratch for a padded column count.
struct Layout {
    size_t i0, i1, weight, zero, base, mask, gatherIndex, gatherShift, permBase, permIndex, nearest, nearBase,
        nearIndex, rows, flags, total;
    explicit Layout(size_t padded) {
        const size_t padded64 = (padded + 63) & ~size_t(63);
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
        nearest = take(4 * padded64);
        nearBase = take(4 * (padded64 / 64));
        nearIndex = take(padded64);
        rows = take(2 * 2 * padded);
        flags = take(4);
        total = at;
    }

    // Points the column table's arrays into mem, laid out as above.
    void Place(uint8_t* mem, ColumnTable* t) const {
        t->i0 = reinterpret_cast<int32_t*>(mem + i0);
        t->i1 = reinterpret_cast<int32_t*>(mem + i1);
        t->weight = reinterpret_cast<int16_t*>(mem + weight);
        t->zero = reinterpret_cast<int16_t*>(mem + zero);
        t->base = reinterpret_cast<int32_t*>(mem + base);
        t->mask = mem + mask;
        t->gatherIndex = reinterpret_cast<int32_t*>(mem + gatherIndex);
        t->gatherShift = reinterpret_cast<int32_t*>(mem + gatherShift);
        t->permBase = reinterpret_cast<int32_t*>(mem + permBase);
        t->permIndex = mem + permIndex;
        t->nearest = reinterpret_cast<int32_t*>(mem + nearest);
        t->nearBase = reinterpret_cast<int32_t*>(mem + nearBase);
        t->nearIndex = mem + nearIndex;
    }
};

// The lowest i0 of count columns from first: the first one's where the
// columns ascend, any one's where a reversed plane has them descend.
int32_t LowestIndex(const ColumnTable& t, int first, int count) {
    int32_t low = t.i0[first];
    for (int k = 1; k < count; ++k) low = t.i0[first + k] < low ? t.i0[first + k] : low;
    return low;
}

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
                const int64_t low = LowestIndex(t, first, per);
                const int64_t b = low < end - 16 ? low : end - 16;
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
        const int64_t low = LowestIndex(t, first, 32);
        const int64_t b = low < end - 128 ? low : end - 128;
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

// Nearest permute tables: block B of 64 columns reads the 128 bytes from
// the lowest of its samples (moved back so that the window ends inside the
// rectangle); every sample of the block must lie in that window.
bool BuildNearPermute(ColumnTable& t, int64_t left, int64_t end) {
    if (end - left < 128) return false;
    for (int B = 0; 64 * B < t.count; ++B) {
        int64_t low = t.nearest[64 * B];
        for (int k = 1; k < 64; ++k) low = t.nearest[64 * B + k] < low ? t.nearest[64 * B + k] : low;
        const int64_t b = low < end - 128 ? low : end - 128;
        t.nearBase[B] = int32_t(b);
        for (int k = 0; k < 64; ++k) {
            const int64_t o = t.nearest[64 * B + k] - b;
            if (o < 0 || o > 127) return false;
            t.nearIndex[64 * B + k] = uint8_t(o);
        }
    }
    return true;
}

// The vector forms of a table whose i0, i1 and weight are set for count
// columns: the padding, then the shuffle, gather and permute tables of
// source samples [left, end), and the nearest samples with their permute
// tables.
void BuildForms(ColumnTable& t, int64_t left, int64_t end, bool permuteRows) {
    for (int c = t.count; c < t.padded; ++c) {
        t.i0[c] = t.i0[t.count - 1];
        t.i1[c] = t.i1[t.count - 1];
        t.weight[c] = t.weight[t.count - 1];
        t.zero[c] = t.zero[t.count - 1];
    }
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
    const int padded64 = (t.padded + 63) & ~63;
    for (int c = 0; c < padded64; ++c) {
        const int k = c < t.count ? c : t.count - 1;
        t.nearest[c] = t.zero[k] == 4096 ? t.i1[k] : t.i0[k];
    }
    t.nearPermute = permuteRows && BuildNearPermute(t, left, end);
}

// One column of a plane met from its last sample (mirror, its last index):
// Blend(p[m - s0], p[m - s1], f) is Blend(p[m - s1], p[m - s0], 4096 - f),
// so the pair is stored ascending (i1 = i0 + 1 still holds where the weight
// is not 0); a nearest sample of the swapped pair is i1, weight 4096.
void SetColumn(ColumnTable& t, int c, int64_t s0, int64_t s1, int weight, int64_t mirror) {
    if (mirror < 0 || weight == 0) {
        t.i0[c] = int32_t(mirror < 0 ? s0 : mirror - s0);
        t.i1[c] = int32_t(mirror < 0 ? s1 : mirror - s0);
        t.weight[c] = int16_t(weight);
        t.zero[c] = 0;
        return;
    }
    t.i0[c] = int32_t(mirror - s1);
    t.i1[c] = int32_t(mirror - s0);
    t.weight[c] = int16_t(4096 - weight);
    t.zero[c] = 4096;
}

// Builds the column tables: source samples [left, end) of a row, count target
// columns whose positions advance by step from the luma column first; in the
// chroma form the sample of luma column x is x / 2. With mirror >= 0 the
// samples are those of a row met from its end, sample s at mirror - s, and
// [left, end) is the range before that mapping.
void BuildColumns(ColumnTable& t, int64_t left, int64_t end, int64_t first, int64_t step, bool chroma,
                  int64_t lastLuma, bool permuteRows, int64_t mirror = -1) {
    int64_t pos = 0;
    for (int c = 0; c < t.count; ++c, pos += step) {
        const int64_t x = first + (pos >> 12);
        const int64_t x1 = x < lastLuma ? x + 1 : x;
        const int64_t s0 = chroma ? x / 2 : x, s1 = chroma ? x1 / 2 : x1;
        // Only a second sample inside the rectangle carries weight.
        const bool two = s1 != s0 && s1 < end;
        SetColumn(t, c, s0, two ? s1 : s0, two ? int(pos & 4095) : 0, mirror);
    }
    if (mirror >= 0) {
        const int64_t l = mirror - (end - 1), e = mirror - left + 1;
        left = l, end = e;
    }
    BuildForms(t, left, end, permuteRows);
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
    bool Has(int64_t key) const { return key_[0] == key || key_[1] == key; }

private:
    int16_t* rows_[2];
    int64_t key_[2] = {-1, -1};
    int recent_ = 0;
};

}  // namespace

bool FastScale(const PlaneView& src, const PlaneView& dst, bool bilinear, bool chroma, ScaleScratch& scratch,
               const RowHook* hook, const PlaneTurn* turn, ScalePart part) {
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
    layout.Place(mem, &t);

    // V and U planes, and frame after frame, share their columns; the key
    // holds whether the permute form was asked for, as the level may change.
    const bool permuteRows = k.filterPermute != nullptr;
    // A turn that keeps the sides meets the plane's columns and rows from
    // their last where it reverses them.
    const int64_t mirror = turn != nullptr && turn->reverseColumns ? int64_t(turn->width) - 1 : -1;
    const int64_t rowMirror = turn != nullptr && turn->reverseRows ? int64_t(turn->height) - 1 : -1;
    const ScaleScratch::ColumnKey key{left, end, src.x, lastX, stepX, t.count, permuteRows, mirror};
    uint8_t* flags = mem + layout.flags;
    if (!(scratch.key(form) == key)) {
        BuildColumns(t, left, end, src.x, stepX, chroma, lastX, permuteRows, mirror);
        flags[0] = uint8_t(t.windows);
        flags[1] = t.gather;
        flags[2] = t.permute;
        flags[3] = t.nearPermute;
        scratch.key(form) = key;
    } else {
        t.windows = flags[0];
        t.gather = flags[1];
        t.permute = flags[2];
        t.nearPermute = flags[3];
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
    // The part's rows of those the rectangle writes.
    int64_t partBegin = 0, partEnd = 0;
    if (chroma)
        PartRows(part, dst.y / 2, (int64_t(dst.y) + dst.height - 1) / 2 - dst.y / 2 + 1, &partBegin, &partEnd);
    else
        PartRows(part, dst.y, dst.height, &partBegin, &partEnd);

    // The rows straight to bytes where the level has them: nearest rows
    // always, bilinear rows whose source rows neither the row before nor the
    // next target row reads (else those go through the cache of filtered rows).
    const ScaleNearestRowFn nearestRow = t.nearPermute ? k.nearestPermute : nullptr;
    const ScaleFilterBlendFn filterBlend = t.permute ? k.filterBlendPermute : nullptr;

    // One target row from source rows j0 and j1 with weight wy; alone: the
    // next target row reads neither.
    // ahead0 and ahead1: source rows that a later target row reads first,
    // else -1; they are too far apart for the hardware to foresee, and are
    // asked for while this row is worked.
    auto emit = [&](int64_t targetRow, int64_t j0, int64_t j1, int wy, bool nearest, bool alone, int64_t ahead0,
                    int64_t ahead1) {
        if (targetRow < partBegin || targetRow >= partEnd) return;
        uint8_t* out = dst.pixels + targetRow * dst.stride + dstColumn;
        // The rows ahead at the columns this row reads, as the vector rows go
        // (a whole row of prefetches at once would wait on the memory).
        const uint8_t* p0 = nullptr;
        const uint8_t* p1 = nullptr;
        if (ahead0 >= 0) {
            p0 = src.pixels + (rowMirror >= 0 ? rowMirror - ahead0 : ahead0) * src.stride;
            if (ahead1 != ahead0) p1 = src.pixels + (rowMirror >= 0 ? rowMirror - ahead1 : ahead1) * src.stride;
        }
        const int64_t job[4] = {j0, j1, wy, nearest};
        // A repeated row is a copy of the one before, hook included.
        if (previous && std::memcmp(job, previousJob, sizeof job) == 0) {
            std::memcpy(out, previous, size_t(t.count));
            return;
        }
        if (rowMirror >= 0) j0 = rowMirror - j0, j1 = rowMirror - j1;
        if (nearest && nearestRow != nullptr) {
            nearestRow(src.pixels + j0 * src.stride, t, out, p0, p1);
        } else if (!nearest && alone && filterBlend != nullptr && !cache.Has(2 * j0) && !cache.Has(2 * j1)) {
            filterBlend(src.pixels + j0 * src.stride, src.pixels + j1 * src.stride, t, wy, out, p0, p1);
        } else {
            const int16_t* w = nearest ? t.zero : t.weight;
            const int kind = nearest ? 1 : 0;
            const int s0 = cache.Get(2 * j0 + kind, -1, src.pixels + j0 * src.stride, filter, t, w);
            int s1 = s0;
            if (wy != 0) s1 = cache.Get(2 * j1 + kind, s0, src.pixels + j1 * src.stride, filter, t, w);
            k.blendRows(cache.Row(s0), cache.Row(s1), wy, out, t.count);
        }
        if (hook != nullptr) hook->fn(hook->context, out, size_t(t.count));
        previous = out;
        std::memcpy(previousJob, job, sizeof job);
    };

    // The source rows of loop row r (the last rule's row for r = loops);
    // the byte rows ask for those of row r + kAhead.
    constexpr int64_t kAhead = 2;
    const int64_t ty = dst.y, lastRow = ty + dst.height - 1;
    const bool lastRule = chroma ? (ty % 2 != 0) || (dst.height % 2 != 0) : bilinear;
    const int64_t loops = chroma ? (lastRow - ty + 1) / 2 : (bilinear ? dst.height - 1 : dst.height);
    // Each row's pair is worked out once, kAhead rows ahead, into a ring.
    int64_t ring0[4], ring1[4];
    static_assert(kAhead < 4, "the ring holds the rows from r to r + kAhead");
    auto rowsOf = [&](int64_t r) {
        int64_t& j0 = ring0[r & 3];
        int64_t& j1 = ring1[r & 3];
        if (r == loops) {
            j0 = j1 = chroma ? lastY / 2 : lastY;
            return;
        }
        const int64_t y = src.y + ((r * stepY) >> 12), y1 = bilinear && y < lastY ? y + 1 : y;
        j0 = chroma ? y / 2 : y, j1 = chroma ? y1 / 2 : y1;
    };
    for (int64_t r = 0; r < kAhead && r <= loops; ++r) rowsOf(r);
    // Only the byte rows take rows ahead.
    const bool byteRows = bilinear ? filterBlend != nullptr : nearestRow != nullptr;
    int64_t posY = 0;
    for (int64_t r = 0; r < loops; ++r, posY += stepY) {
        if (r + kAhead <= loops) rowsOf(r + kAhead);
        const int64_t j0 = ring0[r & 3], j1 = ring1[r & 3];
        const bool alone = r + 1 == loops || ring0[(r + 1) & 3] > j1;
        // The rows of row r + kAhead that row r + kAhead - 1 does not read.
        int64_t a0 = -1, a1 = -1;
        if (byteRows && (bilinear ? alone : true) &&
            (r + kAhead < loops || (r + kAhead == loops && lastRule))) {
            const int64_t b1 = ring1[(r + kAhead - 1) & 3];
            a0 = ring0[(r + kAhead) & 3], a1 = ring1[(r + kAhead) & 3];
            if (a1 <= b1)
                a0 = a1 = -1;
            else if (a0 <= b1)
                a0 = a1;
        }
        emit(chroma ? (ty + 2 * r) / 2 : ty + r, j0, j1, j1 != j0 ? int(posY & 4095) : 0, !bilinear, alone, a0, a1);
    }
    // The last target row samples the last source row, nearest: bilinear
    // planes always, chroma planes unless ty and th are both even.
    if (lastRule) {
        const int64_t j = chroma ? lastY / 2 : lastY;
        emit(chroma ? lastRow / 2 : lastRow, j, j, 0, true, true, -1, -1);
    }
    return true;
}

inline void Prefetch(const uint8_t* p, int64_t n) {
#if defined(__GNUC__)
    for (int64_t b = 0; b < n; b += 64) __builtin_prefetch(p + b);
#else
    (void)p, (void)n;
#endif
}

// The scale of a plane turned by a turn that swaps the sides, in source
// terms: a target column comes from two source rows (the turned x axis) and a
// target row from two source columns (the turned y). The turned scale blends
// along x first, so the source rows are blended first (blendBytes), then
// each blended row is filtered along its columns by the rows' table, which
// gives one target column; kStrip of them are turned into place together,
// so that each target row gets a whole cache line at once.
// Bilinear: the last target row samples the last turned row, nearest in x:
// the first source row of each column, at the last column.
bool FastScaleSwapped(const PlaneView& src, const PlaneView& dst, bool bilinear, bool chroma, ScaleScratch& scratch,
                      const RowHook* hook, const PlaneTurn& turn, ScalePart part) {
    constexpr int kStrip = 64;
    const KernelFamily<PlaneKernels>& family = PlaneKernelFamily();
    if (family.AtReference() || turn.transpose == nullptr) return false;
    const PlaneKernels& k = family.Active();

    const int64_t stepX = ScaleStep(src.width, dst.width) * (chroma ? 2 : 1);
    const int64_t stepY = ScaleStep(src.height, dst.height) * (chroma ? 2 : 1);
    const int64_t lastX = int64_t(src.x) + src.width - 1, lastY = int64_t(src.y) + src.height - 1;
    // The turned y axis is the plane's columns: [top, bottom) of turned rows.
    const int64_t top = chroma ? src.y / 2 : src.y, bottom = (chroma ? lastY / 2 : lastY) + 1;
    const int64_t rowMirror = turn.reverseRows ? int64_t(turn.height) - 1 : -1;
    const int64_t mirror = turn.reverseColumns ? int64_t(turn.width) - 1 : -1;
    const int64_t columnLeft = mirror < 0 ? top : mirror - (bottom - 1);
    const int64_t columns = bottom - top;  // blended row length

    const int64_t count = chroma ? (int64_t(dst.width) + 1) / 2 : dst.width;  // target columns
    // Target rows: those through the table, and the nearest last one.
    const int64_t ty = dst.y;
    const int64_t loop = chroma ? dst.height / 2 : (bilinear ? dst.height - 1 : dst.height);
    const bool lastRule = chroma ? (ty % 2 != 0 || dst.height % 2 != 0) : bilinear;
    const int64_t rows = loop + (lastRule ? 1 : 0);
    const int64_t tabled = bilinear ? loop : rows;
    if (count > (1 << 24) || rows > (1 << 24)) return false;

    ColumnTable t;
    t.count = int(tabled);
    t.padded = int((tabled + 31) & ~int64_t(31));
    const Layout layout(size_t(t.padded > 0 ? t.padded : 32));
    const size_t strip = AlignUp(size_t(rows));
    const size_t xTables = layout.total, blended = xTables + AlignUp(12 * size_t(count));
    const size_t filtered = blended + AlignUp(size_t(columns) + 64);
    const size_t packed = filtered + AlignUp(2 * size_t(t.padded));
    const size_t total = packed + kStrip * strip;
    const int form = chroma ? 3 : 2;
    uint8_t* mem = scratch.Reserve(form, total);
    layout.Place(mem, &t);
    int32_t* row0 = reinterpret_cast<int32_t*>(mem + xTables);
    int32_t* row1 = row0 + count;
    int32_t* rowWeight = row1 + count;
    uint8_t* blend = mem + blended;
    int16_t* h = reinterpret_cast<int16_t*>(mem + filtered);
    uint8_t* out = mem + packed;

    const bool permuteRows = k.filterPermute != nullptr;
    const ScaleScratch::TurnKey key{{src.x, src.y, src.width, src.height, dst.x, dst.y, dst.width, dst.height,
                                     turn.width, turn.height, turn.reverseRows, turn.reverseColumns, bilinear,
                                     permuteRows, 0, 0}};
    uint8_t* flags = mem + layout.flags;
    if (!(scratch.turnKey(form) == key)) {
        // The turned x axis: a pair of source rows and a weight per target column.
        int64_t pos = 0;
        for (int64_t c = 0; c < count; ++c, pos += stepX) {
            const int64_t x = src.x + (pos >> 12);
            const int64_t x1 = bilinear && x < lastX ? x + 1 : x;
            const int64_t s0 = chroma ? x / 2 : x, s1 = chroma ? x1 / 2 : x1;
            row0[c] = int32_t(rowMirror < 0 ? s0 : rowMirror - s0);
            row1[c] = int32_t(rowMirror < 0 ? s1 : rowMirror - s1);
            rowWeight[c] = s1 != s0 ? int32_t(pos & 4095) : 0;
        }
        // The turned y axis: the table of its rows, indices into the
        // blended row (which starts at source column columnLeft).
        const int64_t m = mirror < 0 ? -1 : mirror - columnLeft;
        const int64_t shift = mirror < 0 ? columnLeft : 0;
        pos = 0;
        for (int64_t r = 0; r < tabled; ++r, pos += stepY) {
            int64_t j0 = 0, j1 = 0;
            int weight = 0;
            if (r == loop) {
                j0 = j1 = lastY / 2;  // nearest: the chroma last row rule
            } else {
                const int64_t y = src.y + (pos >> 12);
                const int64_t y1 = bilinear && y < lastY ? y + 1 : y;
                j0 = chroma ? y / 2 : y, j1 = chroma ? y1 / 2 : y1;
                weight = j1 != j0 ? int(pos & 4095) : 0;
            }
            SetColumn(t, int(r), j0 - shift, j1 - shift, weight, m);
        }
        if (tabled > 0) BuildForms(t, 0, columns, permuteRows);
        flags[0] = uint8_t(t.windows);
        flags[1] = t.gather;
        flags[2] = t.permute;
        scratch.turnKey(form) = key;
    } else {
        t.windows = flags[0];
        t.gather = flags[1];
        t.permute = flags[2];
    }
    const ScaleFilterRowFn filter = t.permute        ? k.filterPermute
                                    : t.windows == 1 ? k.filterShuffle
                                    : t.windows == 2 ? k.filterShuffle2
                                    : t.gather       ? k.filterGather
                                                     : ScaleFilterRowGather_C;
    // The last target row's source column.
    const int64_t lastTurned = chroma ? lastY / 2 : lastY;
    const int64_t lastColumn = (mirror < 0 ? lastTurned : mirror - lastTurned) - columnLeft;
    const int64_t firstRow = chroma ? ty / 2 : ty;
    const int64_t dstColumn = chroma ? dst.x / 2 : dst.x;
    // The part's strips of target columns.
    const int64_t strips = (count + kStrip - 1) / kStrip;
    int64_t firstStrip = 0, endStrip = 0;
    PartRows(part, 0, strips, &firstStrip, &endStrip);
    for (int64_t c0 = firstStrip * kStrip; c0 < count && c0 < endStrip * kStrip; c0 += kStrip) {
        const int n = int(count - c0 < kStrip ? count - c0 : kStrip);
        for (int i = 0; i < n; ++i) {
            const int64_t c = c0 + i;
            const uint8_t* a = src.pixels + int64_t(row0[c]) * src.stride + columnLeft;
            // The rows come from far apart in the plane, beyond what the
            // hardware prefetch foresees: the next column's new row is asked
            // for while this one is worked.
            if (c + 1 < count) Prefetch(src.pixels + int64_t(row1[c + 1]) * src.stride + columnLeft, columns);
            uint8_t* o = out + size_t(i) * strip;
            if (tabled > 0) {
                const uint8_t* v = a;
                if (rowWeight[c] != 0) {
                    k.blendBytes(a, src.pixels + int64_t(row1[c]) * src.stride + columnLeft, rowWeight[c], blend,
                                 int(columns));
                    v = blend;
                }
                filter(v, t, t.weight, h);
                k.blendRows(h, h, 0, o, int(tabled));
            }
            if (tabled < rows) o[tabled] = a[lastColumn];
            if (hook != nullptr) hook->fn(hook->context, o, size_t(rows));
        }
        turn.transpose(dst.pixels + firstRow * dst.stride + dstColumn + c0, dst.stride, out, ptrdiff_t(strip),
                       int(rows), n);
    }
    return true;
}

}  // namespace qz
