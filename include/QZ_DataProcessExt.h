/*
 * QZ_DataProcess extensions: functions beyond the Win32 DLL's export table,
 * exported from the POSIX shared and static libraries only. Every name here
 * starts with QZX.
 */
#ifndef QZ_DATAPROCESS_EXT_H
#define QZ_DATAPROCESS_EXT_H

#include "QZ_DataProcess.h"

#if !defined(_WIN32)
#ifdef __cplusplus
extern "C" {
#endif

/* A frame held in three planes: Y, then U (= Cb) and V (= Cr), each with its
   own stride in bytes (at least the plane's width); chroma planes are
   (width + 1) / 2 x (height + 1) / 2. I420 and YV12 differ only in which
   pointers the host passes as u and v. */
typedef struct QZXPlanes {
    int width, height;
    unsigned char* y; unsigned char* u; unsigned char* v;
    int yStride, uStride, vStride;
} QZXPlanes;

/* The output size GetFrame would give for a frame of inWidth x inHeight.
   1 on success, 0 for a null process or an output without samples. */
QZ_EXPORT int QZ_API QZXGetOutputSize(VideoDecoder* process, int inWidth, int inHeight, int* outWidth,
                                      int* outHeight);

/* Runs the frame pipeline of process on in (read only) and writes the result into out
   (of the size QZXGetOutputSize gives). 1 on success, 0 on failure (nothing is thrown). */
QZ_EXPORT int QZ_API QZXProcessPlanes(VideoDecoder* process, const QZXPlanes* in, const QZXPlanes* out);

#ifdef __cplusplus
}
#endif
#endif

#endif
