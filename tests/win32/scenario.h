// SPDX-License-Identifier: BSD-2-Clause
/*
 * Inputs and settings shared by the Windows host test and its Linux
 * counterpart: both drive the library through the same cases on the same
 * inputs and write their results under the same file names, so the files
 * can be compared byte for byte. Plain C, no library header.
 */
#ifndef QZ_WIN32_SCENARIO_H
#define QZ_WIN32_SCENARIO_H

#include <stdint.h>
#include <string.h>

/* The fake video decoder's frame: odd sizes, so chroma rounding shows. */
#define SC_FRAME_W 66
#define SC_FRAME_H 50
#define SC_CHROMA_W ((SC_FRAME_W + 1) / 2)
#define SC_CHROMA_H ((SC_FRAME_H + 1) / 2)
#define SC_FRAME_PLANES (SC_FRAME_W * SC_FRAME_H + 2 * SC_CHROMA_W * SC_CHROMA_H)
#define SC_FRAME_BYTES (40 + SC_FRAME_PLANES)

/* Fills a YV12 frame (40-byte header, Y, V, U) with a pattern that has
 * edges, gradients and values outside studio range. */
static void ScMakeFrame(uint8_t* frame) {
    int32_t v;
    int x, y;
    uint8_t* p = frame + 40;
    memset(frame, 0, 40);
    v = 40;
    memcpy(frame + 0, &v, 4); /* biSize */
    v = SC_FRAME_W;
    memcpy(frame + 4, &v, 4);
    v = SC_FRAME_H;
    memcpy(frame + 8, &v, 4);
    frame[14] = 12;
    v = 0x32315659;
    memcpy(frame + 16, &v, 4);
    v = SC_FRAME_PLANES;
    memcpy(frame + 20, &v, 4);
    for (y = 0; y < SC_FRAME_H; ++y)
        for (x = 0; x < SC_FRAME_W; ++x) *p++ = (uint8_t)((x * 7 + y * 3 + ((x / 8 + y / 8) % 2) * 90) & 0xFF);
    for (y = 0; y < SC_CHROMA_H; ++y) /* V */
        for (x = 0; x < SC_CHROMA_W; ++x) *p++ = (uint8_t)(64 + ((x * 5 + y * 2) % 160));
    for (y = 0; y < SC_CHROMA_H; ++y) /* U */
        for (x = 0; x < SC_CHROMA_W; ++x) *p++ = (uint8_t)(240 - ((x * 3 + y * 7) % 200));
}

/* The decoder-defined tail of the VideoFormat record. */
static void ScMakeFormatTail(uint8_t* tail32) {
    int i;
    for (i = 0; i < 32; ++i) tail32[i] = (uint8_t)(0xA0 + i);
}

/* A 32-bit bottom-up BGRA watermark bitmap: 40-byte header, then pixels. */
#define SC_WM_W 24
#define SC_WM_H 12
#define SC_WM_BYTES (40 + SC_WM_W * SC_WM_H * 4)
static void ScMakeWatermark32(uint8_t* bmp) {
    int32_t v;
    int x, y;
    uint8_t* p = bmp + 40;
    memset(bmp, 0, 40);
    v = 40;
    memcpy(bmp, &v, 4);
    v = SC_WM_W;
    memcpy(bmp + 4, &v, 4);
    v = SC_WM_H;
    memcpy(bmp + 8, &v, 4);
    bmp[12] = 1;
    bmp[14] = 32;
    for (y = 0; y < SC_WM_H; ++y)
        for (x = 0; x < SC_WM_W; ++x) {
            *p++ = (uint8_t)(x * 10);                   /* blue */
            *p++ = (uint8_t)(y * 20);                   /* green */
            *p++ = (uint8_t)(255 - x * 5);              /* red */
            *p++ = (uint8_t)(x < 4 ? 0 : 40 + y * 17);  /* alpha */
        }
}

/* A 20-bit watermark (planes Y, V, U, alpha) of 7 x 5. */
#define SC_WM20_W 7
#define SC_WM20_H 5
#define SC_WM20_C (((SC_WM20_W + 1) / 2) * ((SC_WM20_H + 1) / 2))
#define SC_WM20_BYTES (40 + 2 * SC_WM20_W * SC_WM20_H + 2 * SC_WM20_C)
static void ScMakeWatermark20(uint8_t* bmp) {
    int32_t v;
    int i;
    uint8_t* p = bmp + 40;
    memset(bmp, 0, 40);
    v = 40;
    memcpy(bmp, &v, 4);
    v = SC_WM20_W;
    memcpy(bmp + 4, &v, 4);
    v = SC_WM20_H;
    memcpy(bmp + 8, &v, 4);
    bmp[14] = 20;
    for (i = 0; i < SC_WM20_W * SC_WM20_H; ++i) *p++ = (uint8_t)(30 + i * 6);
    for (i = 0; i < SC_WM20_C; ++i) *p++ = (uint8_t)(200 - i * 9);
    for (i = 0; i < SC_WM20_C; ++i) *p++ = (uint8_t)(50 + i * 11);
    for (i = 0; i < SC_WM20_W * SC_WM20_H; ++i) *p++ = (uint8_t)(i * 7);
}

/* One video case: a fresh process around a fresh decoder. */
typedef struct ScVideoCase {
    const char* name;       /* output file "video_<name>.yv12" */
    int hasTarget;
    int32_t target[4];      /* width, height, scale mode, aspect mode */
    int hasCrop;
    int32_t crop[4];        /* left, top, right, bottom */
    int32_t brightness, contrast, saturation;
    int32_t filterFlags, flipFlags;
    int imageWatermark;     /* 0 none, 32: the 32-bit bitmap by rect, 20: the 20-bit one by position */
    int resourceWatermark;  /* 0 none, 1 "LOGO" by position, 2 id 7 by rect */
    int32_t hide;           /* PCSetWatermarkHideFlag argument */
    int viaGetPicture;      /* slot 4 instead of slot 7 */
} ScVideoCase;

static const int32_t kScImageRect[4] = {4, 4, 44, 24};
static const int32_t kScResourceRect[4] = {10, 30, 42, 54};
#define SC_IMAGE_OPACITY 60
#define SC_RESOURCE_OPACITY 80
#define SC_IMAGE_POSITION 3
#define SC_RESOURCE_POSITION 9
#define SC_RESOURCE_ID 7

static const ScVideoCase kScVideoCases[] = {
    {"plain", 0, {0}, 0, {0}, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {"copy_adjust", 0, {0}, 0, {0}, 12, 25, -30, 0, 0, 0, 0, 0, 0},
    {"bilinear_16_9", 1, {80, 60, 0, 2}, 0, {0}, -20, 10, 40, 0, 0, 0, 0, 0, 1},
    {"nearest_crop_grey_sepia", 1, {48, 36, 1, 0}, 1, {4, 6, 40, 30}, 0, 0, 0, 0x21, 3, 0, 0, 0, 0},
    {"fill_emboss_invert", 1, {64, 64, 2, 5}, 0, {0}, 0, 0, 0, 0x06, 1, 0, 0, 0, 0},
    {"source_aspect_threshold", 1, {90, 40, 0, 1}, 0, {0}, 5, 0, 0, 0x08, 2, 0, 0, 0, 0},
    {"inverse_threshold", 0, {0}, 1, {3, 3, 61, 47}, 0, 0, 0, 0x10, 0, 0, 0, 0, 0},
    {"watermarks_4_3", 1, {96, 72, 0, 3}, 0, {0}, 8, -12, 20, 0, 0, 32, 1, 0, 1},
    {"watermarks_crop", 1, {72, 54, 2, 0}, 1, {8, 4, 58, 44}, 0, 0, 0, 0, 0, 20, 2, 0, 0},
    {"watermark_hidden", 1, {72, 54, 1, 0}, 0, {0}, 0, 0, 0, 0, 0, 0, 1, 1, 0},
};
#define SC_VIDEO_CASES ((int)(sizeof kScVideoCases / sizeof kScVideoCases[0]))

/* Captures of the case "watermarks_4_3" (settings and resource watermark). */
#define SC_CAPTURE_CASE 7

/* Audio: a triangle wave that reaches both ends of the sample range. */
static int16_t ScSample16(int32_t i) {
    int32_t phase = (i * 911) % 4000;
    int32_t v = phase < 2000 ? phase * 33 - 33000 : (4000 - phase) * 33 - 33000;
    if (v > 32767) v = 32767;
    if (v < -32768) v = -32768;
    return (int16_t)v;
}
static int8_t ScSample8(int32_t i) { return (int8_t)((i * 37) % 256 - 128); }

typedef struct ScAudioCase {
    const char* name;   /* output file "audio_<name>.pcm" */
    int32_t srcRate, srcChannels, srcBits;
    int32_t rate, channels, bits; /* creation arguments; rate 0: no conversion */
    int32_t volume;
    int32_t available;  /* samples the decoder has in all */
} ScAudioCase;

static const ScAudioCase kScAudioCases[] = {
    {"volume16", 22050, 2, 16, 0, 0, 0, 150, 2500},
    {"resample_mono", 22050, 2, 16, 44100, 1, 16, 80, 3000},
    {"resample_stereo", 48000, 1, 16, 32000, 2, 16, 100, 3000},
    {"volume8", 11025, 1, 8, 0, 0, 0, 50, 2000},
};
#define SC_AUDIO_CASES ((int)(sizeof kScAudioCases / sizeof kScAudioCases[0]))
/* Each case reads this many chunks of this many samples, zero-filled first. */
#define SC_AUDIO_READS 8
#define SC_AUDIO_CHUNK 700

#endif
