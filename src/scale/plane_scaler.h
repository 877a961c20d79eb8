// SPDX-License-Identifier: BSD-2-Clause
// Nearest and bilinear resampling of 8-bit planes between rectangles, in
// 12-bit fixed point. The results are exact to the last bit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "scale/plane_view.h"

namespace qz {

// One of count parts of a scale, for running the parts on several threads
// at once: the parts together write what the whole scale writes, each
// sample once, with the same bytes.
struct ScalePart {
    int index = 0, count = 1;
};
// Rows [*begin, *end) of part among n rows from first.
inline void PartRows(ScalePart part, int64_t first, int64_t n, int64_t* begin, int64_t* end) {
    *begin = first + n * part.index / part.count;
    *end = first + n * (part.index + 1) / part.count;
}

// Full-resolution planes (Y, alpha). Modes 0 and 2 bilinear, 1 nearest;
// any other mode returns 0 and writes nothing. Otherwise returns 1.
int ScalePlane(const PlaneView& src, const PlaneView& dst, int mode);

// Half-resolution chroma planes of 4:2:0 pictures; rectangles in luma units.
int ScaleChromaPlane(const PlaneView& src, const PlaneView& dst, int mode);

// Y, V and U planes of two whole YV12 pictures (pixel pointers at the Y
// planes); returns the result of the U plane.
int ScalePicture(const PlaneView& src, const PlaneView& dst, int mode);

// Whole planes given by pointer, size and stride: target first, source second.
int ScaleWholePlane(uint8_t* dst, int dstWidth, int dstHeight, int dstStride, const uint8_t* src, int srcWidth,
                    int srcHeight, int srcStride, int mode);
int ScaleWholeChromaPlane(uint8_t* dst, int dstWidth, int dstHeight, int dstStride, const uint8_t* src,
                          int srcWidth, int srcHeight, int srcStride, int mode);

// Working memory of the fast kernels (column tables, filtered rows), owned by
// the caller and reused from frame to frame: it grows only when a larger
// picture needs more. One block for full-resolution planes and one for chroma
// planes, so that the tables of both stay valid from frame to frame. One
// scratch must not be used by two threads at once.
class ScaleScratch {
public:
    // Key of the column tables held in a block.
    struct ColumnKey {
        int64_t left = -1, end = -1, first = -1, last = -1, step = -1, count = -1;
        bool permute = false;
        int64_t mirror = -1;  // last column of a plane met from its end, else -1
        bool operator==(const ColumnKey& o) const {
            return left == o.left && end == o.end && first == o.first && last == o.last && step == o.step &&
                   count == o.count && permute == o.permute && mirror == o.mirror;
        }
    };
    // Key of the tables of a turned scale that swaps the sides: its whole geometry.
    struct TurnKey {
        int64_t v[16] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
        bool operator==(const TurnKey& o) const {
            for (int i = 0; i < 16; ++i)
                if (v[i] != o.v[i]) return false;
            return true;
        }
    };

    // At least bytes bytes of block form (0 full resolution, 1 chroma, 2 and
    // 3 the same for a turned scale that swaps the sides), 64-byte aligned.
    // Growing drops the block's contents and its keys.
    uint8_t* Reserve(int form, size_t bytes);
    ColumnKey& key(int form) { return blocks_[form].key; }
    TurnKey& turnKey(int form) { return blocks_[form].turnKey; }
    size_t capacity() const {
        return blocks_[0].capacity + blocks_[1].capacity + blocks_[2].capacity + blocks_[3].capacity;
    }

private:
    struct Block {
        std::unique_ptr<uint8_t[]> storage;
        size_t capacity = 0;
        ColumnKey key;
        TurnKey turnKey;
    };
    Block blocks_[4];
};

// Work done on each target row segment right after the fast kernels write it,
// while it is in the cache (the frame pipeline's adjustments).
struct RowHook {
    void (*fn)(const void* context, uint8_t* row, size_t n) = nullptr;
    const void* context = nullptr;
};

// A source plane turned before the scale (picture/turn.h's methods): the
// rectangles are in turned coordinates, the pixels and stride those of the
// plane before the turn, which is width x height samples. swap: the turned
// rows are the plane's columns; reverseRows and reverseColumns: the plane's
// rows and columns are met from the last. A swapping turn writes through
// transpose (dst row j, column i = src row i, column j; width x height src).
struct PlaneTurn {
    bool swap = false, reverseRows = false, reverseColumns = false;
    int32_t width = 0, height = 0;
    void (*transpose)(uint8_t* dst, ptrdiff_t dstStride, const uint8_t* src, ptrdiff_t srcStride, int width,
                      int height) = nullptr;
};

// Whether the turned scale runs for a target rectangle of dst's size: not at
// the reference level, nor for rows of more than 16M samples. When it does
// not, the caller turns the plane first and scales the turned plane.
bool TurnedScaleRuns(const PlaneView& dst);
// The scale of the turned plane, with the bytes of turning and then
// scaling, in one pass; the hook, when given, runs on every sample written.
// 0 for a mode the scaler does not handle, else 1. Only where
// TurnedScaleRuns holds.
// A part of a turn that swaps the sides is a part of the target columns.
int ScalePlaneTurned(const PlaneView& src, const PlaneView& dst, int mode, const PlaneTurn& turn,
                     ScaleScratch& scratch, const RowHook* hook, ScalePart part = {});
int ScaleChromaPlaneTurned(const PlaneView& src, const PlaneView& dst, int mode, const PlaneTurn& turn,
                           ScaleScratch& scratch, const RowHook* hook, ScalePart part = {});

// The same operations with working memory for the fast kernels; with a null
// scratch they run the allocation-free reference kernels. A part writes the
// rows of that part of the target rectangle.
int ScalePlane(const PlaneView& src, const PlaneView& dst, int mode, ScaleScratch* scratch, ScalePart part = {});
int ScaleChromaPlane(const PlaneView& src, const PlaneView& dst, int mode, ScaleScratch* scratch,
                     ScalePart part = {});
int ScalePicture(const PlaneView& src, const PlaneView& dst, int mode, ScaleScratch* scratch);
int ScaleWholePlane(uint8_t* dst, int dstWidth, int dstHeight, int dstStride, const uint8_t* src, int srcWidth,
                    int srcHeight, int srcStride, int mode, ScaleScratch* scratch);
// With a hook: *hooked says whether it ran on every row written (the fast
// kernels did the scale); otherwise the rows were written without it.
int ScalePlane(const PlaneView& src, const PlaneView& dst, int mode, ScaleScratch* scratch, const RowHook& hook,
               bool* hooked, ScalePart part = {});
int ScaleChromaPlane(const PlaneView& src, const PlaneView& dst, int mode, ScaleScratch* scratch,
                     const RowHook& hook, bool* hooked, ScalePart part = {});
int ScaleWholeChromaPlane(uint8_t* dst, int dstWidth, int dstHeight, int dstStride, const uint8_t* src,
                          int srcWidth, int srcHeight, int srcStride, int mode, ScaleScratch* scratch);

}  // namespace qz
