// SPDX-License-Identifier: BSD-2-Clause
// The plane scaler, the bitmap scalers and the pixel helpers with random
// rectangles inside their planes, over buffers exactly as large as the planes.
// Checks: nothing outside the target rectangle changes, a refusal writes
// nothing, the fast plane kernels agree with the reference to the bit, and
// the per-pixel conversions stay in range.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "QZ_Pixel.h"
#include "scale/plane_scaler.h"

#include "fuzz_check.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Input bytes come first, then a pattern that starts 5, 102, 199, 40 and goes on modulo 256, so
// that a short input still gives varied pixels. The vector holds exactly n bytes, which lets a
// memory checker notice an access just past the plane.
Bytes Fill(FuzzedDataProvider& fdp, size_t n) {
    Bytes b(n);
    const Bytes got = fdp.ConsumeBytes<uint8_t>(n);
    for (size_t i = 0; i < n; ++i) b[i] = i < got.size() ? got[i] : uint8_t(i * 97u + 5u);
    return b;
}

// Mostly a narrow range that reaches a little way on both sides of zero, and about one time in
// eight any int32_t, so that unknown modes are tried as well.
int Mode(FuzzedDataProvider& fdp) {
    return fdp.ConsumeIntegralInRange(0, 7) == 0 ? fdp.ConsumeIntegral<int32_t>() : fdp.ConsumeIntegralInRange(-1, 4);
}

// A plane of w x h with a random stride and a rectangle inside it; the
// rectangle may be empty only when allowEmpty.
struct Plane {
    // stride is at least w and counts samples; callers turn it into bytes for their format.
    int32_t w, h, stride;
    // The origin lies inside the plane. rw and rh may be 0 or -1 if the plane was drawn with
    // allowEmpty.
    int32_t x, y, rw, rh;
};

Plane RandomPlane(FuzzedDataProvider& fdp, int32_t maxSide, int32_t pad, bool allowEmpty) {
    Plane p{};
    p.w = fdp.ConsumeIntegralInRange(1, maxSide);
    p.h = fdp.ConsumeIntegralInRange(1, maxSide);
    p.stride = p.w + fdp.ConsumeIntegralInRange(0, pad);
    p.x = fdp.ConsumeIntegralInRange(0, p.w - 1);
    p.y = fdp.ConsumeIntegralInRange(0, p.h - 1);
    // The upper bound keeps the rectangle inside the plane: with w = 10 and x = 7, rw is at most
    // 3.
    p.rw = fdp.ConsumeIntegralInRange(allowEmpty ? -1 : 1, p.w - p.x);
    p.rh = fdp.ConsumeIntegralInRange(allowEmpty ? -1 : 1, p.h - p.y);
    return p;
}

// The view borrows pixels, so the buffer must outlive it. The stride is passed apart from p
// because callers recompute it for chroma planes or for several bytes per pixel.
qz::PlaneView View(uint8_t* pixels, const Plane& p, int32_t stride, int32_t bpp) {
    qz::PlaneView v;
    v.pixels = pixels;
    v.planeWidth = p.w;
    v.planeHeight = p.h;
    v.stride = stride;
    v.bitsPerPixel = bpp;
    v.x = p.x;
    v.y = p.y;
    v.width = p.rw;
    v.height = p.rh;
    return v;
}

// Every byte of a plane of rows x stride outside the rectangle of rows
// [r0, r1] and byte columns [c0, c1] (inclusive, memory coordinates) is as before.
void CheckOutside(const Bytes& before, const Bytes& after, int64_t stride, int64_t r0, int64_t r1, int64_t c0,
                  int64_t c1) {
    for (size_t i = 0; i < after.size(); ++i) {
        // With a stride of 10, byte 23 is row 2, column 3. Row padding lies past c1, so it counts
        // as outside and must stay unchanged too.
        const int64_t row = int64_t(i) / stride, col = int64_t(i) % stride;
        const bool inside = row >= r0 && row <= r1 && col >= c0 && col <= c1;
        if (!inside && before[i] != after[i]) {
            std::fprintf(stderr, "byte %zu (row %lld, col %lld) written outside\n", i, (long long)row,
                         (long long)col);
            __builtin_trap();
        }
    }
}

// Plane scaler: full-resolution and chroma forms, fast against reference.
void PlaneScaler(FuzzedDataProvider& fdp) {
    const bool chroma = fdp.ConsumeBool();
    // The source rectangle has at least one pixel, while the target may be empty, which must then
    // leave the target buffer alone.
    Plane s = RandomPlane(fdp, 80, 8, false);
    Plane t = RandomPlane(fdp, 80, 8, true);
    const int mode = Mode(fdp);
    // The chroma form addresses (w + 1) / 2 x (h + 1) / 2 samples.
    const int32_t sRows = chroma ? (s.h + 1) / 2 : s.h, tRows = chroma ? (t.h + 1) / 2 : t.h;
    // The chroma width is rounded up and keeps the same padding: w = 5 with stride 8 gives 3 + 3 =
    // 6.
    const int32_t sStride = chroma ? (s.w + 1) / 2 + (s.stride - s.w) : s.stride;
    const int32_t tStride = chroma ? (t.w + 1) / 2 + (t.stride - t.w) : t.stride;
    Bytes src = Fill(fdp, size_t(sStride) * sRows);
    Bytes dstFast = Fill(fdp, size_t(tStride) * tRows);
    // Both runs start from the same bytes, so a byte that neither writes compares equal, and a
    // stray write by one of them shows up as a difference.
    Bytes dstRef = dstFast;
    const Bytes before = dstFast;
    qz::ScaleScratch scratch;
    const qz::PlaneView sv = View(src.data(), s, sStride, 8);
    const qz::PlaneView fast = View(dstFast.data(), t, tStride, 8), ref = View(dstRef.data(), t, tStride, 8);
    int a, b;
    if (chroma) {
        // The two calls differ only in the target buffer and the scratch: passing one asks for the
        // fast path, nullptr for the reference.
        a = qz::ScaleChromaPlane(sv, fast, mode, &scratch);
        b = qz::ScaleChromaPlane(sv, ref, mode, nullptr);
    } else {
        a = qz::ScalePlane(sv, fast, mode, &scratch);
        b = qz::ScalePlane(sv, ref, mode, nullptr);
    }
    // Both paths must also agree on whether they accept the request.
    QZ_FUZZ_CHECK(a == b);
    if (dstFast != dstRef) {
        std::fprintf(stderr, "fast and reference differ: chroma %d mode %d src %dx%d (%d,%d %dx%d) dst %dx%d (%d,%d %dx%d)\n",
                     chroma, mode, s.w, s.h, s.x, s.y, s.rw, s.rh, t.w, t.h, t.x, t.y, t.rw, t.rh);
        __builtin_trap();
    }
    // A refusal and an empty target come to the same thing here: the whole buffer, padding
    // included, is as it was.
    if (a == 0 || t.rw <= 0 || t.rh <= 0) {
        QZ_FUZZ_CHECK(dstFast == before);
        return;
    }
    // The luma rectangle is mapped to the chroma samples it touches, both ends included. Rows 3 to
    // 6 (y = 3, height 4) become chroma rows 1 to 3.
    if (chroma)
        CheckOutside(before, dstFast, tStride, t.y / 2, (int64_t(t.y) + t.rh - 1) / 2, t.x / 2,
                     (int64_t(t.x) + t.rw - 1) / 2);
    else
        CheckOutside(before, dstFast, tStride, t.y, int64_t(t.y) + t.rh - 1, t.x, int64_t(t.x) + t.rw - 1);
}

// Whole YV12 pictures through ScalePicture, fast against reference.
void PictureScaler(FuzzedDataProvider& fdp) {
    // No padding, because the three planes lie back to back in one buffer and the stride is the
    // width.
    Plane s = RandomPlane(fdp, 64, 0, false);
    Plane t = RandomPlane(fdp, 64, 0, true);
    const int mode = Mode(fdp);
    // Luma plus two chroma planes rounded up: 5 x 3 takes 15 + 2 * 3 * 2 = 27 bytes.
    auto size = [](const Plane& p) { return size_t(p.w) * p.h + 2 * size_t((p.w + 1) / 2) * ((p.h + 1) / 2); };
    Bytes src = Fill(fdp, size(s));
    Bytes dstFast = Fill(fdp, size(t));
    Bytes dstRef = dstFast;
    const Bytes before = dstFast;
    qz::ScaleScratch scratch;
    const int a = qz::ScalePicture(View(src.data(), s, s.w, 12), View(dstFast.data(), t, t.w, 12), mode, &scratch);
    const int b = qz::ScalePicture(View(src.data(), s, s.w, 12), View(dstRef.data(), t, t.w, 12), mode, nullptr);
    QZ_FUZZ_CHECK(a == b);
    QZ_FUZZ_CHECK(dstFast == dstRef);
    // The reference buffer equals the fast one by now, so this covers both.
    if (a == 0) QZ_FUZZ_CHECK(dstFast == before);
}

// Bitmap scalers: ScaleDib32 and its members, ScaleDib8 and its members, and
// the three alpha scalers. Rows are addressed bottom-up except for the 8-bit
// nearest and averaging members.
void BitmapScalers(FuzzedDataProvider& fdp) {
    const int which = fdp.ConsumeIntegralInRange(0, 10);
    // Choices 0 to 4 go from 32 bits to 32, 5 to 8 from 8 bits to 8, and 9 and 10 from an 8-bit
    // mask into 32-bit pixels.
    const bool dst32 = which <= 4 || which >= 9;
    const bool src8 = which >= 5;
    const int32_t sBytes = src8 ? 1 : 4, tBytes = dst32 ? 4 : 1;
    Plane s = RandomPlane(fdp, 48, 8, false);
    Plane t = RandomPlane(fdp, 48, 8, true);
    // The padding is added in bytes after the pixel size, so 32-bit rows need not start on a
    // multiple of 4: 10 pixels and 3 bytes of padding give a stride of 43.
    const int32_t sStride = s.w * sBytes + (s.stride - s.w), tStride = t.w * tBytes + (t.stride - t.w);
    // The multiply-alpha mask is read bitsPerPixel / 8 - 1 bytes into each row.
    const int32_t maskBits = which == 10 ? fdp.PickValueInArray<int32_t>({8, 16, 24, 32}) : 8;
    // The extra bytes cover the shifted mask read in the last row; at 32 bits that is 3 more.
    Bytes src = Fill(fdp, size_t(sStride) * s.h + size_t(maskBits / 8 - 1));
    Bytes dst = Fill(fdp, size_t(tStride) * t.h);
    const Bytes before = dst;
    const qz::PlaneView sv = View(src.data(), s, sStride, src8 ? maskBits : 32);
    const qz::PlaneView tv = View(dst.data(), t, tStride, dst32 ? 32 : 8);
    const int mode = Mode(fdp);
    int32_t got = 1;
    switch (which) {
        case 0: got = qz::ScaleDib32(sv, tv, mode); break;
        case 1: got = qz::ScaleDib32Nearest(sv, tv); break;
        case 2: got = qz::ScaleDib32Bilinear(sv, tv); break;
        case 3: got = qz::ScaleDib32Bicubic(sv, tv); break;
        case 4: got = qz::ScaleBlendDib32(sv, tv, mode); break;
        case 5: got = qz::ScaleDib8(sv, tv, mode); break;
        case 6: got = qz::ScaleDib8Nearest(sv, tv); break;
        case 7: got = qz::ScaleDib8Average(sv, tv); break;
        case 8: got = qz::ScaleDib8Bilinear(sv, tv); break;
        case 9: got = qz::ScaleMaskToAlpha(sv, tv); break;
        default: got = qz::ScaleMaskMultiplyAlpha(sv, tv); break;
    }
    QZ_FUZZ_CHECK(got == 0 || got == 1);
    if (got == 0 || t.rw <= 0 || t.rh <= 0) {
        QZ_FUZZ_CHECK(dst == before);
        return;
    }
    // ScaleDib8 counts rows from the top only for mode 1; its other modes are checked as
    // bottom-up.
    const bool topDown = which == 6 || which == 7 || (which == 5 && mode == 1);
    // For a plane of 10 rows with y = 2 and height 3, bottom-up memory rows are 5 to 7 and
    // top-down ones 2 to 4.
    const int64_t r0 = topDown ? t.y : int64_t(t.h) - t.y - t.rh, r1 = r0 + t.rh - 1;
    // Columns are turned into bytes: x = 2 and width 3 at 4 bytes a pixel cover bytes 8 to 19.
    CheckOutside(before, dst, tStride, r0, r1, int64_t(t.x) * tBytes, (int64_t(t.x) + t.rw) * tBytes - 1);
}

// The colour formulas and the returned row size are checked by value. The other cases depend on
// tightly sized buffers, where a memory checker can see a stray access. Draws 5 and 6 both reach
// the default case, so the row converters get twice the share of any other.
void Conversions(FuzzedDataProvider& fdp) {
    switch (fdp.ConsumeIntegralInRange(0, 6)) {
        case 0: {
            int32_t y, cb, cr, r, g, b;
            // The inputs may be any int32_t, far beyond a byte, so the ranges below hold only if
            // the conversion clamps and copes with large products.
            qz::RGBToYCbCr(fdp.ConsumeIntegral<int32_t>(), fdp.ConsumeIntegral<int32_t>(),
                           fdp.ConsumeIntegral<int32_t>(), y, cb, cr);
            QZ_FUZZ_CHECK(y >= 16 && y <= 235 && cb >= 16 && cb <= 240 && cr >= 16 && cr <= 240);
            qz::YCbCrToRGB(fdp.ConsumeIntegral<int32_t>(), fdp.ConsumeIntegral<int32_t>(),
                           fdp.ConsumeIntegral<int32_t>(), r, g, b);
            QZ_FUZZ_CHECK(r >= 0 && r <= 255 && g >= 0 && g <= 255 && b >= 0 && b <= 255);
            break;
        }
        case 1: {
            // Rows y .. y + h - 1, bytes 2x .. 2(x + w) - 1 of each.
            const int32_t x = fdp.ConsumeIntegralInRange(0, 16), y = fdp.ConsumeIntegralInRange(0, 8);
            const int32_t w = fdp.ConsumeIntegralInRange(-1, 40), h = fdp.ConsumeIntegralInRange(-1, 16);
            // A negative width counts as 0 here, so the stride still covers the x pixels that are
            // skipped.
            const int32_t sStride = 2 * (x + std::max(w, 0)) + fdp.ConsumeIntegralInRange(0, 6);
            const int32_t tStride = 2 * (x + std::max(w, 0)) + fdp.ConsumeIntegralInRange(0, 6);
            const size_t rows = size_t(y + std::max(h, 0));
            // With no rows, rows - 1 below would wrap around to a huge size.
            if (rows == 0 || sStride == 0 || tStride == 0) break;
            // The last row ends where its pixels do.
            Bytes src = Fill(fdp, (rows - 1) * size_t(sStride) + 2 * size_t(x + std::max(w, 0)));
            Bytes dst = Fill(fdp, (rows - 1) * size_t(tStride) + 2 * size_t(x + std::max(w, 0)));
            const int32_t df = fdp.ConsumeIntegralInRange(0, 2), sf = fdp.ConsumeIntegralInRange(0, 2);
            if (src.empty() || dst.empty()) break;
            qz::CopyPacked422(dst.data(), tStride, w, h, df, src.data(), sStride, sf, x, y);
            break;
        }
        case 2: {
            // Two pictures whose planes end with the rows and columns copied.
            const int32_t w = fdp.ConsumeIntegralInRange(-1, 40);
            const int32_t dx = fdp.ConsumeIntegralInRange(0, 9), sx = fdp.ConsumeIntegralInRange(0, 9);
            const int32_t first = fdp.ConsumeIntegralInRange(0, 9), rows = fdp.ConsumeIntegralInRange(-1, 12);
            const int32_t srcRow = fdp.ConsumeIntegralInRange(0, 9);
            // At least one column and one row are allocated even when the copy is empty, so the
            // pointers passed on are valid ones.
            const int32_t dw = dx + std::max(w, 1), sw = sx + std::max(w, 1);
            const int32_t dh = first + std::max(rows, 1), sh = srcRow + std::max(rows, 1);
            Bytes dy = Fill(fdp, size_t(dw) * dh), dcb = Fill(fdp, size_t((dw + 1) / 2) * ((dh + 1) / 2));
            Bytes dcr = dcb;
            Bytes sy = Fill(fdp, size_t(sw) * sh), scb = Fill(fdp, size_t((sw + 1) / 2) * ((sh + 1) / 2));
            Bytes scr = scb;
            // The rows are given as first and an end, not as a count; rows = -1 puts the end
            // before the start, which asks for an empty copy.
            qz::CopyPlanar420(dy.data(), dcb.data(), dcr.data(), dw, (dw + 1) / 2, (dw + 1) / 2, dx, first, w,
                              first + rows, sy.data(), scb.data(), scr.data(), sw, (sw + 1) / 2, (sw + 1) / 2, sx,
                              srcRow);
            break;
        }
        case 3: {
            // Packed rows from firstSrcRow to planes at (x, y); whole blocks only.
            const int32_t w = fdp.ConsumeIntegralInRange(-1, 40), h = fdp.ConsumeIntegralInRange(-1, 12);
            // Origins are even because one chroma sample covers a 2 x 2 block of luma.
            const int32_t x = 2 * fdp.ConsumeIntegralInRange(0, 5), y = 2 * fdp.ConsumeIntegralInRange(0, 5);
            const int32_t firstRow = fdp.ConsumeIntegralInRange(0, 4);
            // Clears the lowest bit, so a width of 7 counts as 6, and -1 becomes 0 first. The
            // converters still receive the raw w and h and must do this rounding themselves to
            // stay inside the buffers.
            const int32_t bw = std::max(w, 0) & ~1, bh = std::max(h, 0) & ~1;
            const int32_t pw = x + std::max(bw, 1), ph = y + std::max(bh, 1);
            const int32_t stride = 2 * std::max(bw, 1);
            Bytes py = Fill(fdp, size_t(pw) * ph), pcb = Fill(fdp, size_t((pw + 1) / 2) * ((ph + 1) / 2));
            Bytes pcr = pcb;
            // Room for the skipped leading rows as well as the converted ones.
            Bytes packed = Fill(fdp, size_t(stride) * (firstRow + std::max(bh, 1)));
            const int32_t yuy2 = fdp.ConsumeIntegralInRange(-1, 1);
            if (fdp.ConsumeBool())
                qz::ConvertPacked422ToPlanar420(py.data(), pcb.data(), pcr.data(), pw, (pw + 1) / 2, (pw + 1) / 2, x,
                                                y, w, h, packed.data(), stride, yuy2, firstRow);
            else
                qz::ConvertPlanar420ToPacked422(packed.data(), stride, firstRow, w, h, yuy2, py.data(), pcb.data(),
                                                pcr.data(), pw, (pw + 1) / 2, (pw + 1) / 2, x, y);
            break;
        }
        case 4: {
            // A bottom-up 24-bit bitmap of any header size against planes of its even part.
            BITMAPINFOHEADER hdr{};
            hdr.biWidth = fdp.ConsumeIntegralInRange(-3, 40);
            hdr.biHeight = fdp.ConsumeIntegralInRange(-3, 40);
            if (fdp.ConsumeIntegralInRange(0, 15) == 0) hdr.biWidth = fdp.ConsumeIntegral<int32_t>();
            if (fdp.ConsumeIntegralInRange(0, 15) == 0) hdr.biHeight = fdp.ConsumeIntegral<int32_t>();
            const int64_t w = hdr.biWidth, h = hdr.biHeight;
            // Only these sizes get full buffers. A wide draw that happens to land within 1 to 64
            // counts as real too.
            const bool real = w > 0 && h > 0 && w <= 64 && h <= 64;
            // Bitmap rows are padded to 4 bytes: 5 pixels are 120 bits, which round up to 16
            // bytes.
            const int64_t row = real ? ((w * 24 + 31) / 32) * 4 : 0;
            const int64_t ew = real ? (w & ~1) : 0, eh = real ? (h & ~1) : 0;
            Bytes rgb = Fill(fdp, size_t(real ? row * h : 1));
            Bytes py = Fill(fdp, size_t(std::max<int64_t>(ew * eh, 1)));
            // Each chroma plane has a quarter of the even part's pixels. A 1-pixel-wide bitmap has
            // an even part of 0, and the minimum of 1 keeps the pointer valid.
            Bytes pcb = Fill(fdp, size_t(std::max<int64_t>(ew * eh / 4, 1)));
            Bytes pcr = pcb;
            // A header of any other size has no buffer behind it: only sizes that do nothing.
            if (!real && w >= 2 && h >= 2) break;
            if (fdp.ConsumeBool()) {
                qz::ConvertRGB24ToPlanar420(py.data(), pcb.data(), pcr.data(), int32_t(ew), int32_t(ew / 2),
                                            int32_t(ew / 2), &hdr, rgb.data());
            } else {
                const int32_t got = qz::ConvertPlanar420ToRGB24(&hdr, rgb.data(), py.data(), pcb.data(), pcr.data(),
                                                                int32_t(ew), int32_t(ew / 2), int32_t(ew / 2));
                // For real sizes the return value is the padded row size in bytes, 16 for a width
                // of 5.
                if (real) QZ_FUZZ_CHECK(got == row);
            }
            break;
        }
        default: {
            // Rows of exactly 3 or 4 x width bytes; chroma stride half the Y stride.
            const int32_t w = fdp.ConsumeIntegralInRange(-1, 40), h = fdp.ConsumeIntegralInRange(-1, 20);
            const int bytes = fdp.ConsumeBool() ? 3 : 4;
            const int32_t bw = std::max(w, 0) & ~1, bh = std::max(h, 0) & ~1;
            // Kept even and at least 2, so half of it is an exact and nonzero chroma stride.
            const int32_t yStride = std::max(bw, 2) + 2 * fdp.ConsumeIntegralInRange(0, 3);
            // Rows are packed with no padding at the full width, odd or not: 5 pixels at 3 bytes
            // take 15 bytes a row, though only 4 of them belong to whole blocks.
            Bytes rgb = Fill(fdp, size_t(bytes) * std::max(w, 1) * std::max(h, 1));
            Bytes py = Fill(fdp, size_t(yStride) * std::max(bh, 1));
            Bytes pcb = Fill(fdp, size_t(yStride / 2) * std::max(bh / 2, 1));
            Bytes pcr = pcb;
            if (bytes == 3)
                qz::ConvertRGB24RowsToPlanar420(py.data(), pcb.data(), pcr.data(), rgb.data(), w, h, yStride);
            else
                qz::ConvertRGB32RowsToPlanar420(py.data(), pcb.data(), pcr.data(), rgb.data(), w, h, yStride);
            break;
        }
    }
}

}  // namespace

// The first draw picks one of the four tests and the rest of the input feeds it. Buffers and
// scratch are local to each test, so a failing input replays on its own. An empty input picks
// PlaneScaler with the lowest value for each draw.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider fdp(data, size);
    switch (fdp.ConsumeIntegralInRange(0, 3)) {
        case 0: PlaneScaler(fdp); break;
        case 1: PictureScaler(fdp); break;
        case 2: BitmapScalers(fdp); break;
        default: Conversions(fdp); break;
    }
    return 0;
}
