/*
 * QZ_DataProcess pixel helpers: scalers for 8-bit and 32-bit bitmaps and
 * pixel-format conversions. C++ only; these are in the static library, not
 * among the exported functions of the shared library.
 */
#ifndef QZ_PIXEL_H
#define QZ_PIXEL_H

#include <stdint.h>

#include "QZ_DataProcess.h"

namespace qz {

/* A rectangle of a picture plane, as the scalers address it. */
struct PlaneView {
    uint8_t* pixels = nullptr; /* first byte of the plane (a whole picture: its Y plane) */
    int32_t planeWidth = 0;    /* in luma pixels */
    int32_t planeHeight = 0;   /* in luma rows */
    int32_t stride = 0;        /* bytes from one row to the next */
    int32_t bitsPerPixel = 0;  /* descriptive only */
    int32_t x = 0;             /* rectangle inside the plane */
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
};

}  // namespace qz

#endif
