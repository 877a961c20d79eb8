/* QZ_DataProcess extensions: functions beyond the library's defined interface,
 * exported by the POSIX shared and static libraries (not by the Win32 DLL,
 * whose export table stays as defined). Every name starts with QZX. */
#ifndef QZ_DATAPROCESS_EXT_H
#define QZ_DATAPROCESS_EXT_H

#include "QZ_DataProcess.h"

#ifdef __cplusplus
extern "C" {
#endif

/* --- Audio converter quality --------------------------------------------
 * QZX_AUDIO_QUALITY_DEFINED (the default): the defined converter, linear
 * interpolation over each pushed block without a filter.
 * QZX_AUDIO_QUALITY_HIGH: a windowed-sinc polyphase filter (flat to 0.91 of
 * the lower Nyquist frequency, stopped from 1.0 by more than 100 dB, no
 * delay, the same bytes whatever the read sizes and the CPU); a decoder
 * read that returns 0 samples ends the stream and the filter's tail comes
 * out. Mono and stereo at different rates; other formats keep the defined
 * converter. */
#define QZX_AUDIO_QUALITY_DEFINED 0
#define QZX_AUDIO_QUALITY_HIGH 1
/* Selects the converter of an audio process object; 1 on success, 0 for an unknown quality or a null process. */
QZ_EXPORT int QZ_API QZXSetAudioQuality(AudioDecoder* process, int quality);
/* --- end of audio converter quality --- */

#ifdef __cplusplus
}
#endif

#endif /* QZ_DATAPROCESS_EXT_H */
