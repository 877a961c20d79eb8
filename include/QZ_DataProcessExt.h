// SPDX-License-Identifier: BSD-2-Clause
/**
 * @file
 * QZ_DataProcess extensions: functions beyond the Win32 DLL's export table,
 * exported from the POSIX shared and static libraries only. Every name here
 * starts with QZX.
 */
#ifndef QZ_DATAPROCESS_EXT_H
#define QZ_DATAPROCESS_EXT_H

#include "QZ_DataProcess.h"

/** A frame held in three planes: Y, then U (= Cb) and V (= Cr), each with its
   own stride in bytes (at least the plane's width); chroma planes are
   (width + 1) / 2 x (height + 1) / 2. I420 and YV12 differ only in which
   pointers the host passes as u and v. */
typedef struct QZXPlanes {
    int width, height;
    unsigned char* y; unsigned char* u; unsigned char* v;
    int yStride, uStride, vStride;
} QZXPlanes;

/** @name Audio converter qualities, for QZXSetAudioQuality below.
 * @{ */
#define QZX_AUDIO_QUALITY_DEFINED 0 ///< the defined converter (the default)
#define QZX_AUDIO_QUALITY_HIGH 1    ///< the windowed-sinc filter
/** @} */

/** @name Colour matrices and ranges, for QZXSetColorimetry below.
 * @{ */
#define QZX_MATRIX_BT601 0  ///< ITU-R BT.601 (the default: the defined results)
#define QZX_MATRIX_BT709 1  ///< ITU-R BT.709
#define QZX_MATRIX_BT2020 2 ///< ITU-R BT.2020, non-constant luminance
#define QZX_RANGE_LIMITED 0 ///< studio range: luma 16..235, chroma 16..240 (the default)
#define QZX_RANGE_FULL 1    ///< full range: 0..255
/** @} */

/** Receives one diagnostic line of a video process, line ending included. */
typedef void (*QZXDiagnosticFn)(void* user, const char* line);

#if !defined(_WIN32)
#ifdef __cplusplus
extern "C" {
#endif

/** The image watermark loaders of this video process write a line to
 * standard output at every load; this hands those lines to fn instead (a
 * player writing its stream to standard output keeps it clean). A null fn
 * gives them back to standard output. */
QZ_EXPORT void QZ_API QZXSetDiagnosticRoute(VideoDecoder* process, QZXDiagnosticFn fn, void* user);

/** The pixel aspect ratio num:den of the decoder's frames (1:1 unless set).
 * With a target, the aspect modes that keep the source's shape
 * (QZ_ASPECT_SOURCE and the other unnamed nonzero modes) and QZ_ASPECT_FILL
 * then place the picture by its shape on screen, for an output of square
 * pixels; 16:9, 4:3 and none do not depend on the source's shape. Takes
 * effect at once (and with every later crop). Returns 1, or 0 (nothing
 * changed) for a null process or a term outside 1..65535. */
QZ_EXPORT int32_t QZ_API QZXSetSourcePixelAspect(VideoDecoder* process, int32_t num, int32_t den);

/** Where the next frame goes, for the current settings and crop: *source is
 * the rectangle of the decoder's frame that is read, *target the rectangle
 * of the output picture it is scaled into (left, top, right, bottom); the
 * rest of the output is black bars. Mirror and flip then turn the whole
 * output. Returns 1, or 0 for a null argument. */
QZ_EXPORT int32_t QZ_API QZXGetPlacement(VideoDecoder* process, RECT* source, RECT* target);

/** Selects the converter of an audio process object.
 * QZX_AUDIO_QUALITY_DEFINED (the default): the defined converter, linear
 * interpolation over each pushed block without a filter.
 * QZX_AUDIO_QUALITY_HIGH: a two-stage filter at twice the lower rate (-0.4 dB
 * at 0.95 of the lower Nyquist frequency, aliases and images below -130
 * dBFS, no delay, the same bytes whatever the read sizes and the CPU); a decoder
 * read that returns 0 samples ends the stream and the filter's tail comes
 * out, so a live source must not return 0 before its end at high quality.
 * A shorter read ends one ReadSamples, which may then give 0 while the filter
 * fills: that is no end of stream, and a host reads on until its decoder's
 * end. Mono and stereo at different rates from 1000 to 384000
 * Hz (beyond them one read's work and memory would grow with the ratio);
 * other formats and rates keep the defined converter. Returns 1 on
 * success, 0 for an unknown quality or a null process. */
QZ_EXPORT int QZ_API QZXSetAudioQuality(AudioDecoder* process, int quality);

/** The output size GetFrame would give for a frame of inWidth x inHeight.
   1 on success, 0 for a null process or an output without samples. */
QZ_EXPORT int QZ_API QZXGetOutputSize(VideoDecoder* process, int inWidth, int inHeight, int* outWidth,
                                      int* outHeight);

/** Runs the frame pipeline of process on in (read only) and writes the result into out
   (of the size QZXGetOutputSize gives). 1 on success, 0 on failure (nothing is thrown).
   The frame's size comes from in; the wrapped decoder is not called. in null (or its y
   null) is a call without a frame. Output planes whose bytes overlap those of an input
   plane (a plane spans (rows - 1) x stride + width bytes) are refused: 0, nothing written. */
QZ_EXPORT int QZ_API QZXProcessPlanes(VideoDecoder* process, const QZXPlanes* in, const QZXPlanes* out);

/** @name Orientations, for QZXSetOrientation below (numbered as GStreamer's
 * video orientation methods).
 * @{ */
#define QZX_ORIENTATION_IDENTITY 0 ///< as the decoder delivers it
#define QZX_ORIENTATION_90R 1      ///< turned 90 degrees clockwise
#define QZX_ORIENTATION_180 2      ///< turned 180 degrees
#define QZX_ORIENTATION_90L 3      ///< turned 90 degrees counter-clockwise
#define QZX_ORIENTATION_HORIZ 4    ///< flipped left to right
#define QZX_ORIENTATION_VERT 5     ///< flipped top to bottom
#define QZX_ORIENTATION_UL_LR 6    ///< transposed: upper left to lower right
#define QZX_ORIENTATION_UR_LL 7    ///< the other diagonal: upper right to lower left
/** @} */

/** Turns the decoder's frames before anything else: everything after works
 * on the turned frame as if the decoder had delivered it so. The crop is in
 * the turned frame's coordinates (a change of orientation clamps it again
 * against the new turned size, as if it were set again); without a target
 * the output follows the turned size; a pixel aspect num:den counts as
 * den:num when the sides swap. GetFrame, GetFormat, QZXGetOutputSize,
 * QZXGetPlacement and QZXProcessPlanes all follow the turn; PCCapturePicture
 * captures the decoder's frame as it is, and watermarks already loaded keep
 * their size. Returns 1, or 0 (nothing changed) for a null process or an
 * unknown method. */
QZ_EXPORT int QZ_API QZXSetOrientation(VideoDecoder* process, int method);

/** Turns the chroma of every frame by degrees (-180..180, 0 the default)
 * around (128, 128), in Q15 fixed point, luma unchanged; after brightness,
 * contrast and saturation, before the filters. Returns 1, or 0 (the old
 * value kept) for a null process or an angle outside the range. */
QZ_EXPORT int QZ_API QZXSetHue(VideoDecoder* process, int degrees);

/** Maps luma through round(255 * (Y / 255)^(1 / gamma)) with gamma in
 * hundredths (1..1000, 100 the default: nothing changes), chroma unchanged;
 * after the hue. The table comes from the library's own integer arithmetic,
 * the same bytes on every platform. Returns 1, or 0 (the old value kept)
 * for a null process or a value outside the range. */
QZ_EXPORT int QZ_API QZXSetGamma(VideoDecoder* process, int hundredths);

/** The colorimetry of a video process's frames: matrix (QZX_MATRIX_*) and
 * range (QZX_RANGE_*); BT.601 limited, the default, gives the defined
 * results. It sets the RGB to YCbCr conversion of the image watermarks
 * loaded after it (PCSetWatermarkImage, PCSetWatermarkImageAlign; a 20-bit
 * or resource watermark is YCbCr already and stays as it is), the YCbCr to
 * RGB conversion of PCCapturePicture (BMP and JPEG), and under full range
 * black (Y 0, chroma 128) for the bars and refills, and clamps to 0..255
 * instead of the studio ranges for brightness, contrast and saturation, the
 * emboss and the thresholds' values (255 and 0). Integer arithmetic, the same
 * bytes on every CPU. Returns 1, or 0 (nothing changed) for a null process
 * or an unknown value. */
QZ_EXPORT int QZ_API QZXSetColorimetry(VideoDecoder* process, int matrix, int range);

/** Caps the vector instructions of every process object's rows, to reproduce
 * one level's speed: "c" (the plain rows), "sse41", "avx2", "avx512", "neon"
 * or "wasm"; null lifts the cap (the best the CPU runs, the default). Each
 * row family then runs its own rows of the highest level at or below the
 * cap. Every level gives the same bytes. Takes effect at once for every
 * call made after it, in any thread, process objects made before it
 * included; a call running meanwhile finishes on the rows it started with.
 * The library reads no environment: qzproc calls this with $QZ_CPU_LEVEL.
 * Returns 1, or 0 (nothing changed) for an unknown name or a level this
 * library was built without or this CPU cannot run. */
QZ_EXPORT int QZ_API QZXSetCpuLevel(const char* level);

/** The most threads QZXSetThreads takes. */
#define QZX_THREADS_MAX 64

/** Threads for each frame of this video process (GetFrame and
 * QZXProcessPlanes): 1, the default, runs on the calling thread alone and
 * starts none; n > 1 splits each frame's scale, copy, adjustments, filters,
 * flips, turn and watermarks into n horizontal bands run at once; 0 chooses
 * from the output: about one thread per half megapixel, at most the
 * processors the process may use and 8. Every value gives the same bytes.
 * The threads are one pool for the whole process, started on first need,
 * shared by every process object (frames of separate objects on separate
 * threads may use it at once), never more than the processors; destroying
 * the last video process object joins them, and a child of fork() starts
 * its own. Returns 1, or 0 (the old value kept) for a null process or a
 * value outside 0..QZX_THREADS_MAX. */
QZ_EXPORT int QZ_API QZXSetThreads(VideoDecoder* process, int threads);

#ifdef __cplusplus
}
#endif
#endif

#endif
