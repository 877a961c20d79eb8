// SPDX-License-Identifier: BSD-2-Clause
// The exported functions: each checks its object for null, then stores a
// value or hands on to one operation of the object.
//
// No exception leaves the module: a C host, or one built by another compiler
// (the Windows DLL), cannot catch it and would crash. Every export that can
// allocate, and every interface method the host calls that can, catches
// everything and gives the call's failure result instead; the object stays
// usable.
#include <utility>

#include "QZ_DataProcess.h"
#include "QZ_DataProcessExt.h"
#include "audio/audio_process.h"
#include "video/video_process.h"

namespace {

// Runs call; on any exception returns failed instead.
template <typename Result, typename Call>
Result Guarded(Result failed, Call call) noexcept {
    try {
        return call();
    } catch (...) {
        return failed;
    }
}

template <typename Call>
void Guarded(Call call) noexcept {
    try {
        call();
    } catch (...) {
    }
}

// What the host gets from the creates: the process objects, with the
// frame and sample calls guarded at their entry.
class GuardedVideoProcess final : public qz::VideoProcess {
public:
    using VideoProcess::VideoProcess;
    YV12Picture* GetPicture() override {
        return Guarded<YV12Picture*>(nullptr, [this] { return VideoProcess::GetPicture(); });
    }
    YV12Picture* GetFrame() override {
        return Guarded<YV12Picture*>(nullptr, [this] { return VideoProcess::GetFrame(); });
    }
};

class GuardedAudioProcess final : public qz::AudioProcess {
public:
    using AudioProcess::AudioProcess;
    int32_t ReadSamples(void* buffer, int32_t count) override {
        return Guarded<int32_t>(0, [&] { return AudioProcess::ReadSamples(buffer, count); });
    }
};

qz::VideoProcess* Video(VideoDecoder* p) { return static_cast<qz::VideoProcess*>(p); }
qz::AudioProcess* Audio(AudioDecoder* p) { return static_cast<qz::AudioProcess*>(p); }

}  // namespace

extern "C" {

QZ_EXPORT VideoDecoder* QZ_API PCCreateVideoProcess(VideoDecoder* decoder, const OutputTarget* target) {
    if (decoder == nullptr) return nullptr;
    return Guarded<VideoDecoder*>(nullptr, [&] { return new GuardedVideoProcess(decoder, target); });
}

// Both kinds share slot 0, the virtual destructor of their common root.
QZ_EXPORT void QZ_API PCDestroyVideoProcess(void* process) {
    if (process == nullptr) return;
#if defined(_WIN32)
    // Slot 0 in Microsoft's layout: the scalar deleting destructor, 1 = free.
    static_cast<DecoderBase*>(process)->ScalarDeletingDestructor(1);
#else
    delete static_cast<DecoderBase*>(process);
#endif
}

QZ_EXPORT AudioDecoder* QZ_API PCCreateAudioProcess(AudioDecoder* decoder, int32_t sampleRate, int32_t channels,
                                                    int32_t bitsPerSample) {
    if (decoder == nullptr) return nullptr;
    return Guarded<AudioDecoder*>(
        nullptr, [&] { return new GuardedAudioProcess(decoder, sampleRate, channels, bitsPerSample); });
}

QZ_EXPORT void QZ_API PCDestroyAudioProcess(void* process) { PCDestroyVideoProcess(process); }

QZ_EXPORT void QZ_API PCSetCropRect(VideoDecoder* process, const RECT* rect) {
    if (process != nullptr) Guarded([&] { Video(process)->SetCropRect(rect); });
}

QZ_EXPORT void QZ_API PCSetVideoBrightness(VideoDecoder* process, int32_t brightness) {
    if (process != nullptr) Video(process)->brightness = brightness;
}

QZ_EXPORT void QZ_API PCSetContrast(VideoDecoder* process, int32_t contrast) {
    if (process != nullptr) Video(process)->contrast = contrast;
}

QZ_EXPORT void QZ_API PCSetVideoSaturation(VideoDecoder* process, int32_t saturation) {
    if (process != nullptr) Video(process)->saturation = saturation;
}

QZ_EXPORT void QZ_API PCSetWatermarkResource(VideoDecoder* process, HMODULE module, const wchar_t* name,
                                             const RECT* rect, int32_t opacity) {
    if (process == nullptr) return;
    qz::VideoProcess* vp = Video(process);
    vp->LoadKeepingOnFailure(qz::VideoProcess::WatermarkKind::Resource,
                             [&] { vp->SetWatermarkResource(module, name, rect, opacity); });
}

QZ_EXPORT void QZ_API PCSetVolum(AudioDecoder* process, int32_t volume) {
    if (process != nullptr) Audio(process)->volume = volume;
}

QZ_EXPORT void QZ_API PCSetWatermarkHideFlag(VideoDecoder* process, int32_t hide) {
    if (process != nullptr) Video(process)->resourceWatermarkShown = hide == 0 ? 1 : 0;
}

QZ_EXPORT int32_t QZ_API PCCapturePicture(VideoDecoder* process, const wchar_t* path, int32_t fileType,
                                          int32_t drawWatermark) {
    if (process == nullptr) return 0;
    return Guarded<int32_t>(0, [&] { return Video(process)->CapturePicture(path, fileType, drawWatermark); });
}

QZ_EXPORT void QZ_API PCSetExFilterFlag(VideoDecoder* process, int32_t flags) {
    if (process != nullptr) Video(process)->filterFlags = flags;
}

QZ_EXPORT void QZ_API PCSetFlipFlag(VideoDecoder* process, int32_t flags) {
    if (process != nullptr) Video(process)->flipFlags = flags;
}

QZ_EXPORT void QZ_API PCSetWatermarkImage(VideoDecoder* process, const BITMAPINFOHEADER* lpbi, const void* bits,
                                          const RECT* rect, int32_t opacity) {
    if (process == nullptr) return;
    qz::VideoProcess* vp = Video(process);
    vp->LoadKeepingOnFailure(qz::VideoProcess::WatermarkKind::Image,
                             [&] { vp->SetWatermarkImage(lpbi, bits, rect, opacity); });
}

QZ_EXPORT void QZ_API PCSetWatermarkResourceAlign(VideoDecoder* process, HMODULE module, const wchar_t* name,
                                                  int32_t position, int32_t opacity) {
    if (process == nullptr) return;
    qz::VideoProcess* vp = Video(process);
    vp->LoadKeepingOnFailure(qz::VideoProcess::WatermarkKind::Resource,
                             [&] { vp->SetWatermarkResource(module, name, position, opacity); });
}

QZ_EXPORT void QZ_API PCSetWatermarkImageAlign(VideoDecoder* process, const BITMAPINFOHEADER* lpbi,
                                               const void* bits, int32_t position, int32_t opacity) {
    if (process == nullptr) return;
    qz::VideoProcess* vp = Video(process);
    vp->LoadKeepingOnFailure(qz::VideoProcess::WatermarkKind::Image,
                             [&] { vp->SetWatermarkImage(lpbi, bits, position, opacity); });
}

// Extensions: the POSIX libraries only, the DLL keeps its defined table.
#if !defined(_WIN32)
QZ_EXPORT int QZ_API QZXGetOutputSize(VideoDecoder* process, int inWidth, int inHeight, int* outWidth,
                                      int* outHeight) {
    if (process == nullptr || outWidth == nullptr || outHeight == nullptr) return 0;
    int32_t w = 0, h = 0;
    const bool ok = Video(process)->OutputSize(inWidth, inHeight, &w, &h);
    *outWidth = ok ? w : 0;
    *outHeight = ok ? h : 0;
    return ok ? 1 : 0;
}

QZ_EXPORT int QZ_API QZXProcessPlanes(VideoDecoder* process, const QZXPlanes* in, const QZXPlanes* out) {
    if (process == nullptr) return 0;
    return Guarded<int>(0, [&] { return Video(process)->ProcessPlanes(in, out) ? 1 : 0; });
}
#endif

}  // extern "C"

// Extensions (QZ_DataProcessExt.h): exported from the POSIX libraries only,
// the Windows DLL's table comes from its module-definition file.
extern "C" {

QZ_EXPORT void QZ_API QZXSetDiagnosticRoute(VideoDecoder* process, QZXDiagnosticFn fn, void* user) {
    if (process != nullptr) Video(process)->SetDiagnosticRoute(fn, user);
}

QZ_EXPORT int32_t QZ_API QZXSetSourcePixelAspect(VideoDecoder* process, int32_t num, int32_t den) {
    if (process == nullptr) return 0;
    return Video(process)->SetSourcePixelAspect(num, den) ? 1 : 0;
}

QZ_EXPORT int32_t QZ_API QZXGetPlacement(VideoDecoder* process, RECT* source, RECT* target) {
    if (process == nullptr || source == nullptr || target == nullptr) return 0;
    Video(process)->Placement(source, target);
    return 1;
}

}  // extern "C"
