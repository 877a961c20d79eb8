// SPDX-License-Identifier: BSD-2-Clause
/**
 * @file
 * QZ_DataProcess: post-processing of decoded video frames and audio samples.
 *
 * A host wraps its decoder in a process object and then uses the process
 * object through the same decoder interface. Frames come out cropped, scaled,
 * letterboxed, adjusted, filtered, flipped and watermarked; audio comes out
 * resampled and volume-scaled. Settings go through the PC* functions below.
 *
 * This is the only header a host needs.
 *
 * Failures: no exception leaves the library. When a call cannot get the
 * memory it needs, it gives its failure result instead: GetFrame and
 * GetPicture return null, ReadSamples 0, a create null, a capture 0; a
 * watermark loader keeps the watermark that was set before, and a setter
 * leaves the object as it was or without the setting. The object stays
 * usable, and the next call with sizes the machine can hold works.
 *
 * Threads: the library starts no thread and takes no lock. One process
 * object is used by one thread at a time: its settings, watermark loaders,
 * frames, reads, captures and destruction must not overlap (a second thread
 * calling PCSetCropRect or a loader while another is inside GetFrame frees
 * what that frame is using). The host serialises them. Separate objects
 * share no mutable state and may be used from separate threads at once.
 */
#ifndef QZ_DATAPROCESS_H
#define QZ_DATAPROCESS_H

#include <stddef.h>
#include <stdint.h>
#include <wchar.h>

/** Calling convention of every export: __stdcall on 32-bit Windows, the
 * platform default elsewhere. */
#if defined(_WIN32) && !defined(_WIN64)
#define QZ_API __stdcall
#else
#define QZ_API
#endif

#if defined(_WIN32)
/* The DLL's module-definition file gives its exports and their ordinals. */
#define QZ_EXPORT
#else
/** Marks an exported function (the shared library hides everything else). */
#define QZ_EXPORT __attribute__((visibility("default")))
#endif

/* Win32 records with their Win32 layout. A Windows host that includes
 * <windows.h> first gets the system's own definitions, which are the same. */
#if defined(_WIN32) && (defined(_WINDEF_) || defined(_WINDEF_H))
#else
/** A rectangle in pixels, with the Win32 layout. */
typedef struct tagRECT {
    int32_t left;   ///< first column
    int32_t top;    ///< first row
    int32_t right;  ///< exclusive
    int32_t bottom; ///< exclusive
} RECT;

/** The 40-byte Win32 bitmap header: it starts every picture and bitmap the
 * library takes or gives. */
typedef struct tagBITMAPINFOHEADER {
    uint32_t biSize;          ///< size of this header
    int32_t biWidth;          ///< width in pixels
    int32_t biHeight;         ///< height in rows
    uint16_t biPlanes;        ///< Win32 meaning
    uint16_t biBitCount;      ///< bits per pixel (12 for a YV12 picture)
    uint32_t biCompression;   ///< QZ_FOURCC_YV12 for a picture
    uint32_t biSizeImage;     ///< bytes of pixel data after the header
    int32_t biXPelsPerMeter;  ///< Win32 meaning
    int32_t biYPelsPerMeter;  ///< Win32 meaning
    uint32_t biClrUsed;       ///< Win32 meaning
    uint32_t biClrImportant;  ///< Win32 meaning
} BITMAPINFOHEADER;

/** A module handle: a dlopen() handle on POSIX systems, null for the program. */
typedef void* HMODULE;
#endif

/** FOURCC "YV12" as stored in biCompression. */
#define QZ_FOURCC_YV12 0x32315659u

/** A planar 4:2:0 picture: this header, then the Y plane (w x h), the V plane
 * and the U plane (each ((w + 1) / 2) x ((h + 1) / 2)), without padding. The
 * watermark form has an alpha plane (w x h) after the U plane. */
typedef struct YV12Picture {
    BITMAPINFOHEADER header; ///< the planes follow it
} YV12Picture;

/** Aspect handling of an OutputTarget. */
enum AspectMode {
    QZ_ASPECT_NONE = 0,   ///< scale onto the whole output
    QZ_ASPECT_SOURCE = 1, ///< any other nonzero value keeps the source's shape
    QZ_ASPECT_16_9 = 2,   ///< a centred 16:9 rectangle, black bars around it
    QZ_ASPECT_4_3 = 3,    ///< a centred 4:3 rectangle, black bars around it
    QZ_ASPECT_FILL = 5    ///< fill the output, cutting the source to its shape
};

/** Scale mode of an OutputTarget. */
enum ScaleMode {
    QZ_SCALE_BILINEAR = 0,   ///< bilinear
    QZ_SCALE_NEAREST = 1,    ///< nearest neighbour
    QZ_SCALE_BILINEAR_2 = 2, ///< bilinear, as 0
    QZ_SCALE_BICUBIC = 3     ///< 32-bit bitmap scaler only
};

/** Optional output of a video process: size, scale mode, aspect mode. */
typedef struct OutputTarget {
    int32_t width;      ///< output width in pixels
    int32_t height;     ///< output height in rows
    int32_t scaleMode;  ///< a ScaleMode
    int32_t aspectMode; ///< an AspectMode
} OutputTarget;

/** What a video decoder reports; the last 32 bytes belong to the decoder. */
typedef struct VideoFormat {
    int32_t width;              ///< frame width in pixels
    int32_t height;             ///< frame height in rows
    uint8_t decoderDefined[32]; ///< the decoder's own
} VideoFormat;

/** What an audio decoder reports. */
typedef struct AudioFormat {
    int32_t sampleRate;     ///< in Hz
    int32_t channels;       ///< interleaved
    int32_t bitsPerSample;  ///< 8 or 16
    int32_t bytesPerSecond; ///< sampleRate x channels x bitsPerSample / 8
    double decoderDefined1; ///< the decoder's own, copied by a converting process
    int32_t decoderDefined2; ///< the decoder's own, copied by a converting process
    int32_t reserved;       ///< reserved
} AudioFormat;

#ifdef __cplusplus
static_assert(sizeof(RECT) == 16, "RECT layout");
static_assert(sizeof(BITMAPINFOHEADER) == 40, "BITMAPINFOHEADER layout");
static_assert(sizeof(OutputTarget) == 16, "OutputTarget layout");
static_assert(sizeof(VideoFormat) == 40, "VideoFormat layout");
static_assert(sizeof(AudioFormat) == 32, "AudioFormat layout");
static_assert(offsetof(AudioFormat, decoderDefined1) == 16, "AudioFormat layout");
static_assert(offsetof(AudioFormat, decoderDefined2) == 24, "AudioFormat layout");

#if defined(_WIN32) && !defined(_WIN64)
/* Member functions of the interfaces, as Microsoft's compiler calls them. */
#define QZ_THISCALL __thiscall
#else
/** Calling convention of the interfaces' member functions: __thiscall on
 * 32-bit Windows, the platform default elsewhere. */
#define QZ_THISCALL
#endif

#if defined(_WIN32)
/* Common root of both decoder interfaces, in Microsoft's table layout: slot 0
 * is the scalar deleting destructor, which takes flags (bit 0: free the
 * object). GCC would give a virtual destructor two slots here and shift every
 * later one, so slot 0 is an explicit function; QZ_DECODER_SLOT0 implements
 * it in each interface through a virtual destructor placed after the last
 * slot, where a host never looks. */
class DecoderBase {
public:
    virtual void* QZ_THISCALL ScalarDeletingDestructor(unsigned int flags) = 0;

protected:
    ~DecoderBase() {}
};

#define QZ_DECODER_SLOT0(Interface)                                              \
public:                                                                          \
    void* QZ_THISCALL ScalarDeletingDestructor(unsigned int flags) override {    \
        if (flags & 1u)                                                          \
            delete this;                                                         \
        else                                                                     \
            this->~Interface();                                                  \
        return this;                                                             \
    }                                                                            \
                                                                                 \
protected:                                                                       \
    virtual ~Interface() {}                                                      \
                                                                                 \
public:
#else
/** Common root of both decoder interfaces: slot 0, the virtual destructor,
 * through which either destroy export deletes either kind of process object. */
class DecoderBase {
public:
    virtual ~DecoderBase() {}
};

/** Slot 0 of an interface on Win32; nothing elsewhere. */
#define QZ_DECODER_SLOT0(Interface)
#endif

/** The video decoder interface. A VideoProcess offers the same interface, so a
 * host uses it wherever it used the decoder. Slots marked open are forwarded
 * to the wrapped decoder (slots 2, 5 and 6 as each says); their meaning is
 * the decoder's.
 *
 * The pictures a decoder returns from GetFrame and GetPicture are trusted as
 * they are: the library reads 40 + biSizeImage bytes of a picture the size
 * GetFormat reports (its whole-picture copy), and the Y, V and U planes of
 * the header's biWidth x biHeight when it scales or converts one (a frame
 * larger than the reported format is scaled into the output). It cannot tell
 * a lying header from a legitimate frame, so the decoder must give headers
 * that hold: biWidth and biHeight positive, biSizeImage = w x h + 2 x C with
 * C = ((w + 1) / 2) x ((h + 1) / 2), and a buffer of at least 40 +
 * biSizeImage bytes behind the header. */
class VideoDecoder : public DecoderBase {
public:
    /* slot 0: see DecoderBase */
    virtual int32_t QZ_THISCALL Slot1(void* arg) = 0;                          ///< open
    virtual int32_t QZ_THISCALL Slot2(int32_t a, int32_t b, int32_t c) = 0;    ///< open; a process returns 1 without calling the decoder
    virtual VideoFormat* QZ_THISCALL GetFormat() = 0;                          ///< slot 3: the size of the frames GetFrame gives
    virtual YV12Picture* QZ_THISCALL GetPicture() = 0;                         ///< slot 4: a process answers with its own GetFrame
    virtual int32_t QZ_THISCALL Slot5(double value, int32_t flag) = 0;         ///< open; a process passes flag 1
    virtual int32_t QZ_THISCALL Slot6(int32_t a, int32_t b, int32_t c) = 0;    ///< open; a process passes b = 1
    virtual YV12Picture* QZ_THISCALL GetFrame() = 0;                           ///< slot 7: the current frame, or null; a process's picture stays its own
    virtual int32_t QZ_THISCALL Slot8(void* arg) = 0;                          ///< open
    virtual int32_t QZ_THISCALL Slot9(void* arg) = 0;                          ///< open
    QZ_DECODER_SLOT0(VideoDecoder)
};

/** The audio decoder interface; counts are in samples of the format's width,
 * channels interleaved. Slots marked open are forwarded to the wrapped
 * decoder (slot 2 as it says). */
class AudioDecoder : public DecoderBase {
public:
    /* slot 0: see DecoderBase */
    virtual int32_t QZ_THISCALL Slot1(void* arg) = 0;                          ///< open
    virtual int32_t QZ_THISCALL Slot2(int32_t a, int32_t b, int32_t c) = 0;    ///< open; a process returns 1 without calling the decoder
    virtual int32_t QZ_THISCALL Slot3(double value) = 0;                       ///< open
    virtual int32_t QZ_THISCALL ReadSamples(void* buffer, int32_t count) = 0;  ///< slot 4: writes at most count samples, returns how many
    virtual int32_t QZ_THISCALL Slot5(void* arg) = 0;                          ///< open
    virtual AudioFormat* QZ_THISCALL GetFormat() = 0;                          ///< slot 6: the format of the samples ReadSamples gives
    QZ_DECODER_SLOT0(AudioDecoder)
};
#else
typedef struct VideoDecoder VideoDecoder;
typedef struct AudioDecoder AudioDecoder;
#endif

#ifdef __cplusplus
extern "C" {
#endif

/** Wraps a video decoder. target: the output size, scale and aspect mode,
 * or null for the source's (or the crop's) size. Returns null for a null
 * decoder. The process object never owns the decoder, which must outlive it. */
QZ_EXPORT VideoDecoder* QZ_API PCCreateVideoProcess(VideoDecoder* decoder, const OutputTarget* target);
/** Deletes a process object of either kind; the decoder stays the host's. */
QZ_EXPORT void QZ_API PCDestroyVideoProcess(void* process);
/** Wraps an audio decoder. sampleRate 0: the samples pass through with only
 * the volume applied; otherwise they come out at sampleRate and channels
 * (the sample width is never converted: bitsPerSample is only reported).
 * Returns null for a null decoder, which must outlive the process object. */
QZ_EXPORT AudioDecoder* QZ_API PCCreateAudioProcess(AudioDecoder* decoder, int32_t sampleRate, int32_t channels,
                                                    int32_t bitsPerSample);
/** The same function as PCDestroyVideoProcess: either deletes either kind. */
QZ_EXPORT void QZ_API PCDestroyAudioProcess(void* process);

/** Sets the rectangle of the decoder's frame that is used (a copy is kept);
 * null, an empty rectangle or the whole frame clears it. */
QZ_EXPORT void QZ_API PCSetCropRect(VideoDecoder* process, const RECT* rect);
/** Luma offset, from the next frame on (stored unchanged; 0 is none). */
QZ_EXPORT void QZ_API PCSetVideoBrightness(VideoDecoder* process, int32_t brightness);
/** Contrast in percent, from the next frame on (stored unchanged; 0 is none). */
QZ_EXPORT void QZ_API PCSetContrast(VideoDecoder* process, int32_t contrast);
/** Saturation in percent, from the next frame on (stored unchanged; 0 is none). */
QZ_EXPORT void QZ_API PCSetVideoSaturation(VideoDecoder* process, int32_t saturation);
/** Loads a "Y41A" resource of module as the resource watermark, scaled into
 * rect (null: placed by the position code) at opacity percent.
 * name: a wide string, or an integer identifier below 0x10000 cast to a pointer. */
QZ_EXPORT void QZ_API PCSetWatermarkResource(VideoDecoder* process, HMODULE module, const wchar_t* name,
                                             const RECT* rect, int32_t opacity);
/** Volume of an audio process in percent (100: unchanged). */
QZ_EXPORT void QZ_API PCSetVolum(AudioDecoder* process, int32_t volume);
/** 0 shows the resource watermark, anything else hides it. */
QZ_EXPORT void QZ_API PCSetWatermarkHideFlag(VideoDecoder* process, int32_t hide);
/** Writes a snapshot of the decoder's current frame to path, with the
 * adjustments, filters and flips applied and the resource watermark when
 * drawWatermark is nonzero. fileType 0 writes BMP, nonzero JPEG; returns 1
 * when the file was written. */
QZ_EXPORT int32_t QZ_API PCCapturePicture(VideoDecoder* process, const wchar_t* path, int32_t fileType,
                                          int32_t drawWatermark);
/** The QZ_FILTER_* bits, from the next frame on. */
QZ_EXPORT void QZ_API PCSetExFilterFlag(VideoDecoder* process, int32_t flags);
/** The QZ_FLIP_* bits, from the next frame on. */
QZ_EXPORT void QZ_API PCSetFlipFlag(VideoDecoder* process, int32_t flags);
/** Loads a bitmap (32 or 20 bits per pixel) as the image watermark, scaled
 * into rect (null: placed by the position code) at opacity percent.
 * bits null: the pixel data follows the header. */
QZ_EXPORT void QZ_API PCSetWatermarkImage(VideoDecoder* process, const BITMAPINFOHEADER* lpbi, const void* bits,
                                          const RECT* rect, int32_t opacity);
/** PCSetWatermarkResource placed by a position code (1 top-left ... 9
 * bottom-right) instead of a rectangle. */
QZ_EXPORT void QZ_API PCSetWatermarkResourceAlign(VideoDecoder* process, HMODULE module, const wchar_t* name,
                                                  int32_t position, int32_t opacity);
/** PCSetWatermarkImage placed by a position code (1 top-left ... 9
 * bottom-right) instead of a rectangle. */
QZ_EXPORT void QZ_API PCSetWatermarkImageAlign(VideoDecoder* process, const BITMAPINFOHEADER* lpbi,
                                               const void* bits, int32_t position, int32_t opacity);

#ifdef __cplusplus
}
#endif

/** @name Filter flag bits (PCSetExFilterFlag), applied in this order.
 * @{ */
#define QZ_FILTER_GREY 0x01              ///< grey (chroma 128)
#define QZ_FILTER_EMBOSS 0x02            ///< emboss
#define QZ_FILTER_INVERT_CHROMA 0x04     ///< chroma inversion
#define QZ_FILTER_THRESHOLD 0x08         ///< threshold
#define QZ_FILTER_INVERSE_THRESHOLD 0x10 ///< inverse threshold
#define QZ_FILTER_SEPIA 0x20             ///< sepia
/** @} */
/** @name Flip flag bits (PCSetFlipFlag).
 * @{ */
#define QZ_FLIP_MIRROR 0x01   ///< left to right
#define QZ_FLIP_VERTICAL 0x02 ///< upside down
/** @} */

#endif
