// SPDX-License-Identifier: BSD-2-Clause
// The extension functions (QZ_DataProcessExt.h).
#include "QZ_DataProcessExt.h"

#include "audio/audio_process.h"

// The POSIX libraries only: the DLL keeps its defined export table.
#if !defined(_WIN32)

// Switching converters can allocate: no exception leaves the module.
QZ_EXPORT int QZ_API QZXSetAudioQuality(AudioDecoder* process, int quality) {
    if (process == nullptr) return 0;
    if (quality != QZX_AUDIO_QUALITY_DEFINED && quality != QZX_AUDIO_QUALITY_HIGH) return 0;
    try {
        static_cast<qz::AudioProcess*>(process)->SetQuality(quality == QZX_AUDIO_QUALITY_HIGH
                                                                 ? qz::AudioQuality::kHigh
                                                                 : qz::AudioQuality::kDefined);
    } catch (...) {
        return 0;
    }
    return 1;
}
#endif
