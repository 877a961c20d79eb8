// SPDX-License-Identifier: BSD-2-Clause
// The extension functions (QZ_DataProcessExt.h).
#include "QZ_DataProcessExt.h"

#include "audio/audio_process.h"
#include "interface/cpu.h"
#include "video/video_process.h"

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

// A new orientation sets the crop again, which can allocate.
QZ_EXPORT int QZ_API QZXSetOrientation(VideoDecoder* process, int method) {
    if (process == nullptr) return 0;
    try {
        return static_cast<qz::VideoProcess*>(process)->SetOrientation(method) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

QZ_EXPORT int QZ_API QZXSetHue(VideoDecoder* process, int degrees) {
    if (process == nullptr) return 0;
    return static_cast<qz::VideoProcess*>(process)->SetHue(degrees) ? 1 : 0;
}

QZ_EXPORT int QZ_API QZXSetGamma(VideoDecoder* process, int hundredths) {
    if (process == nullptr) return 0;
    return static_cast<qz::VideoProcess*>(process)->SetGamma(hundredths) ? 1 : 0;
}

QZ_EXPORT int QZ_API QZXSetColorimetry(VideoDecoder* process, int matrix, int range) {
    if (process == nullptr) return 0;
    return static_cast<qz::VideoProcess*>(process)->SetColorimetry(matrix, range) ? 1 : 0;
}

// Every level gives the same bytes, so moving the cap while another thread
// converts is safe: its rows are switched atomically between calls.
QZ_EXPORT int QZ_API QZXSetCpuLevel(const char* level) {
    qz::KernelLevel cap = qz::kTopKernelLevel;
    if (level != nullptr && (!qz::KernelLevelNamed(level, &cap) || !qz::KernelLevelSupported(cap))) return 0;
    qz::SetKernelLevel(cap);
    return 1;
}

QZ_EXPORT int QZ_API QZXSetThreads(VideoDecoder* process, int threads) {
    if (process == nullptr) return 0;
    return static_cast<qz::VideoProcess*>(process)->SetThreads(threads) ? 1 : 0;
}
#endif
