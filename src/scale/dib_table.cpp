// SPDX-License-Identifier: BSD-2-Clause
// Nearest neighbour on top-down 8-bit bitmaps through column and row tables:
// no arithmetic per pixel.
#include <algorithm>
#include <vector>

#include "scale/dib_common.h"

namespace qz {
namespace {

// entry(i) = first + (count / 2 + i * size) / count, the last entry the last source pixel.
std::vector<int32_t> CentredTable(int32_t first, int32_t size, int32_t count) {
    std::vector<int32_t> table(static_cast<size_t>(count));
    const int64_t last = int64_t(first) + size - 1;
    // Enlarging four times or more would sample one past the last source pixel: stay on the last one.
    for (int32_t i = 0; i < count - 1; ++i)
        table[size_t(i)] = int32_t(std::min(first + (int64_t(count / 2) + int64_t(i) * size) / count, last));
    table[size_t(count) - 1] = int32_t(last);
    return table;
}

}  // namespace

int32_t ScaleDib8Nearest(const PlaneView& src, const PlaneView& dst) {
    if (DibRectsEmpty(src, dst)) return 1;
    const std::vector<int32_t> col = CentredTable(src.x, src.width, dst.width);
    const std::vector<int32_t> row = CentredTable(src.y, src.height, dst.height);
    for (int32_t r = 0; r < dst.height; ++r) {
        const uint8_t* s = TopDownRow(src, row[size_t(r)]);
        uint8_t* t = TopDownRow(dst, int64_t(dst.y) + r) + dst.x;
        for (int32_t c = 0; c < dst.width; ++c) t[c] = s[col[size_t(c)]];
    }
    return 1;
}

}  // namespace qz
