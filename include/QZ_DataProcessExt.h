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

/* --- Audio converter quality --------------------------------------------
 * QZX_AUDIO_QUALITY_DEFINED (the default): the defined converter, linear
 * interpolation over each pushed block without a filter.
 * QZX_AUDIO_QUALITY_HIGH: a windowed-sinc polyphase filter (flat to 0.91 of
 * the lower Nyquist frequency, about 112 dB stopband, no delay, the same
 * bytes whatever the read sizes); a decoder read that returns 0 samples ends
 * the stream and the filter's tail comes out. Mono and stereo at different
 * rates; other formats keep the defined converter. */
#define QZX_AUDIO_QUALITY_DEFINED 0
#define QZX_AUDIO_QUALITY_HIGH 1
/* Selects the converter of an audio process object; 1 on success, 0 for an unknown quality or a null process. */
QZ_EXPORT int QZ_API QZXSetAudioQuality(AudioDecoder* process, int quality);
/* --- end of audio converter quality --- */

#ifdef __cplusplus
}
#endif
#endif

#endif
