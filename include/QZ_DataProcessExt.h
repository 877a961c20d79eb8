/*
 * QZ_DataProcess extensions: what hosts need beyond the interface of
 * QZ_DataProcess.h. Exported from the POSIX shared and static libraries
 * only; the Windows DLL keeps its export table. Every name starts with QZX.
 * Without these calls, a process object gives exactly the results of the
 * interface in QZ_DataProcess.h.
 */
#ifndef QZ_DATAPROCESS_EXT_H
#define QZ_DATAPROCESS_EXT_H

#include "QZ_DataProcess.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Receives one diagnostic line of a video process, line ending included. */
typedef void (*QZXDiagnosticFn)(void* user, const char* line);

/* The image watermark loaders of this video process write a line to
 * standard output at every load; this hands those lines to fn instead (a
 * player writing its stream to standard output keeps it clean). A null fn
 * gives them back to standard output. */
QZ_EXPORT void QZ_API QZXSetDiagnosticRoute(VideoDecoder* process, QZXDiagnosticFn fn, void* user);

/* The pixel aspect ratio num:den of the decoder's frames (1:1 unless set).
 * With a target, the aspect modes that keep the source's shape
 * (QZ_ASPECT_SOURCE and the other unnamed nonzero modes) and QZ_ASPECT_FILL
 * then place the picture by its shape on screen, for an output of square
 * pixels; 16:9, 4:3 and none do not depend on the source's shape. Takes
 * effect at once (and with every later crop). Returns 1, or 0 (nothing
 * changed) for a null process or a term outside 1..65535. */
QZ_EXPORT int32_t QZ_API QZXSetSourcePixelAspect(VideoDecoder* process, int32_t num, int32_t den);

/* Where the next frame goes, for the current settings and crop: *source is
 * the rectangle of the decoder's frame that is read, *target the rectangle
 * of the output picture it is scaled into (left, top, right, bottom); the
 * rest of the output is black bars. Mirror and flip then turn the whole
 * output. Returns 1, or 0 for a null argument. */
QZ_EXPORT int32_t QZ_API QZXGetPlacement(VideoDecoder* process, RECT* source, RECT* target);

#ifdef __cplusplus
}
#endif

#endif
