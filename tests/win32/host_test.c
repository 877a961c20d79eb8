// SPDX-License-Identifier: BSD-2-Clause
/*
 * A Windows host for QZ_DataProcess.dll, written the way a host built with
 * Microsoft's compiler sees the library: no library header, exports resolved
 * by ordinal, decoder objects whose vtables are arrays of __thiscall function
 * pointers with the scalar deleting destructor in slot 0. Every call into the
 * DLL is checked for stack drift. The results go to files in the current
 * directory, which the Linux side compares with its own.
 *
 * Usage: qz_host_test <path of QZ_DataProcess.dll>
 */
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <wchar.h>

#include "scenario.h"

// With this convention the object pointer travels in ECX and the callee pops the remaining
// arguments, so a slot declared with the wrong argument list shows up as stack drift in CALL.
#define THISCALL __attribute__((thiscall))

/* ---- records, as the host declares them ---------------------------------- */

typedef struct OutputTargetRec {
    // Field order matters: RunVideoCase copies four consecutive 32-bit integers from the scenario
    // table straight over this record.
    int32_t width, height, scaleMode, aspectMode;
} OutputTargetRec;

// The tests look inside only the first two fields; the 32 tail bytes are opaque and are compared
// as a block to prove that they pass through a process object unchanged.
typedef struct VideoFormatRec {
    int32_t width, height;
    uint8_t tail[32];
} VideoFormatRec;

// Four 32-bit fields put the double at offset 16, which is naturally aligned, so the record has no
// padding: 16 + 8 + 8 = 32 bytes.
typedef struct AudioFormatRec {
    int32_t sampleRate, channels, bitsPerSample, bytesPerSecond;
    double decoderDefined1;
    int32_t decoderDefined2, reserved;
} AudioFormatRec;

// A wrong size gives the array type a length of -1, which stops the build. Both records cross the
// DLL boundary by pointer, so their layout must not change.
typedef char AssertVideoFormat[sizeof(VideoFormatRec) == 40 ? 1 : -1];
typedef char AssertAudioFormat[sizeof(AudioFormatRec) == 32 ? 1 : -1];

/* ---- checks --------------------------------------------------------------- */

static int g_checks, g_failures;

// Counts and reports a failure but returns normally. Callers that need the checked value
// afterwards, such as a created object, must test it again and leave on their own.
static void Check(int ok, int line, const char* what) {
    ++g_checks;
    if (!ok) {
        ++g_failures;
        printf("FAIL line %d: %s\n", line, what);
    }
}
#define CHECK(cond) Check((cond) ? 1 : 0, __LINE__, #cond)

/* The stack pointer is read right before and right after each call: the
 * callee removes its own arguments, so the two must be equal. */
#define READ_SP(v) __asm__ volatile("movl %%esp, %0" : "=r"(v) : : "memory")
// The expression runs exactly once, and results are assigned inside it so that they outlive the
// block. If a callee popped 8 bytes where the caller had pushed 12, the second reading would
// differ by 4. The do/while form lets the macro stand as an unbraced if or else branch, as the
// cases below use it.
#define CALL(expr)                                       \
    do {                                                 \
        uintptr_t sp0_, sp1_;                            \
        READ_SP(sp0_);                                   \
        expr;                                            \
        READ_SP(sp1_);                                   \
        Check(sp0_ == sp1_, __LINE__, "no stack drift: " #expr); \
    } while (0)

/* ---- exports ---------------------------------------------------------------- */

typedef void*(WINAPI* CreateVideoFn)(void* decoder, const OutputTargetRec* target);
// One type serves both destroy exports, since each takes just the process pointer.
typedef void(WINAPI* DestroyFn)(void* process);
typedef void*(WINAPI* CreateAudioFn)(void* decoder, int32_t rate, int32_t channels, int32_t bits);
typedef void(WINAPI* SetRectFn)(void* process, const RECT* rect);
typedef void(WINAPI* SetIntFn)(void* process, int32_t value);
typedef void(WINAPI* SetResourceRectFn)(void* process, HMODULE module, const wchar_t* name, const RECT* rect,
                                       int32_t opacity);
typedef void(WINAPI* SetResourcePosFn)(void* process, HMODULE module, const wchar_t* name, int32_t pos,
                                      int32_t opacity);
typedef int32_t(WINAPI* CaptureFn)(void* process, const wchar_t* path, int32_t fileType, int32_t drawWatermark);
typedef void(WINAPI* SetImageRectFn)(void* process, const void* lpbi, const void* bits, const RECT* rect,
                                    int32_t opacity);
typedef void(WINAPI* SetImagePosFn)(void* process, const void* lpbi, const void* bits, int32_t pos,
                                   int32_t opacity);

// The numbers are the ordinals the pointers are loaded from. ResolveExports fills the table, and
// wmain goes no further if any lookup check failed, so the tests may call these pointers without
// testing for NULL.
static struct {
    CreateVideoFn createVideo;        /* 1 */
    DestroyFn destroyVideo;           /* 2 */
    CreateAudioFn createAudio;        /* 3 */
    DestroyFn destroyAudio;           /* 4 */
    SetRectFn setCropRect;            /* 5 */
    SetIntFn setBrightness;           /* 6 */
    SetIntFn setContrast;             /* 7 */
    SetIntFn setSaturation;           /* 8 */
    SetResourceRectFn setResource;    /* 9 */
    SetIntFn setVolum;                /* 10 */
    SetIntFn setHideFlag;             /* 11 */
    CaptureFn capture;                /* 12 */
    SetIntFn setFilter;               /* 13 */
    SetIntFn setFlip;                 /* 14 */
    SetImageRectFn setImage;          /* 50 */
    SetResourcePosFn setResourceAlign;/* 51 */
    SetImagePosFn setImageAlign;      /* 52 */
} qz;

static void* ByName(HMODULE dll, const char* name) { return (void*)GetProcAddress(dll, name); }
// GetProcAddress accepts an ordinal in the low word of the name pointer, so both kinds of lookup
// can share ByName.
static void* ByOrdinal(HMODULE dll, int ordinal) { return ByName(dll, MAKEINTRESOURCEA(ordinal)); }

// Checks the export table from both sides, what must resolve and what must not, before storing the
// pointers. The gap from 15 to 49 and the slot after 52 have to be empty, so adding an export
// there means changing these loops.
static void ResolveExports(HMODULE dll) {
    static const struct {
        const char* name;
        int ordinal;
    } named[] = {{"PCSetVideoBrightness", 6}, {"PCSetContrast", 7},   {"PCSetVideoSaturation", 8},
                 {"PCSetVolum", 10},          {"PCSetExFilterFlag", 13}, {"PCSetFlipFlag", 14},
                 {"PCSetWatermarkImage", 50}, {"PCSetWatermarkImageAlign", 52}};
    // These lookups must fail: functions reachable by ordinal alone, a name with its stdcall
    // suffix, and the DLL entry point.
    static const char* const unnamed[] = {"PCCreateVideoProcess",  "PCDestroyVideoProcess",  "PCCreateAudioProcess",
                                          "PCDestroyAudioProcess", "PCSetCropRect",          "PCSetWatermarkResource",
                                          "PCSetWatermarkHideFlag", "PCCapturePicture", "PCSetWatermarkResourceAlign",
                                          "QZRegisterResource",    "PCSetVideoBrightness@8", "DllMain"};
    int i;
    for (i = 1; i <= 14; ++i) Check(ByOrdinal(dll, i) != NULL, __LINE__, "ordinals 1 to 14 resolve");
    for (i = 15; i <= 49; ++i) Check(ByOrdinal(dll, i) == NULL, __LINE__, "ordinals 15 to 49 are empty");
    for (i = 50; i <= 52; ++i) Check(ByOrdinal(dll, i) != NULL, __LINE__, "ordinals 50 to 52 resolve");
    CHECK(ByOrdinal(dll, 53) == NULL);
    // Both destroy ordinals lead to the same address. The tests rely on this when they delete
    // audio objects through the video ordinal and the reverse.
    CHECK(ByOrdinal(dll, 2) == ByOrdinal(dll, 4));
    for (i = 0; i < (int)(sizeof named / sizeof named[0]); ++i)
        Check(ByName(dll, named[i].name) == ByOrdinal(dll, named[i].ordinal), __LINE__, named[i].name);
    for (i = 0; i < (int)(sizeof unnamed / sizeof unnamed[0]); ++i)
        Check(ByName(dll, unnamed[i]) == NULL, __LINE__, unnamed[i]);

    // From here on the ordinal is the only key. The casts supply the signatures, so each type must
    // match its export in argument count and size or CALL reports drift.
    qz.createVideo = (CreateVideoFn)ByOrdinal(dll, 1);
    qz.destroyVideo = (DestroyFn)ByOrdinal(dll, 2);
    qz.createAudio = (CreateAudioFn)ByOrdinal(dll, 3);
    qz.destroyAudio = (DestroyFn)ByOrdinal(dll, 4);
    qz.setCropRect = (SetRectFn)ByOrdinal(dll, 5);
    qz.setBrightness = (SetIntFn)ByOrdinal(dll, 6);
    qz.setContrast = (SetIntFn)ByOrdinal(dll, 7);
    qz.setSaturation = (SetIntFn)ByOrdinal(dll, 8);
    qz.setResource = (SetResourceRectFn)ByOrdinal(dll, 9);
    qz.setVolum = (SetIntFn)ByOrdinal(dll, 10);
    qz.setHideFlag = (SetIntFn)ByOrdinal(dll, 11);
    qz.capture = (CaptureFn)ByOrdinal(dll, 12);
    qz.setFilter = (SetIntFn)ByOrdinal(dll, 13);
    qz.setFlip = (SetIntFn)ByOrdinal(dll, 14);
    qz.setImage = (SetImageRectFn)ByOrdinal(dll, 50);
    qz.setResourceAlign = (SetResourcePosFn)ByOrdinal(dll, 51);
    qz.setImageAlign = (SetImagePosFn)ByOrdinal(dll, 52);
}

/* ---- calls through a process object's vtable --------------------------------- */

typedef void*(THISCALL* Slot0Fn)(void* self, unsigned flags);
typedef int32_t(THISCALL* PtrFn)(void* self, void* arg);
typedef int32_t(THISCALL* Int3Fn)(void* self, int32_t a, int32_t b, int32_t c);
typedef void*(THISCALL* GetFn)(void* self);
typedef int32_t(THISCALL* DoubleIntFn)(void* self, double value, int32_t flag);
typedef int32_t(THISCALL* DoubleFn)(void* self, double value);
// The count, like the return value, is in samples, not bytes: FaRead writes one or two bytes for
// each unit.
typedef int32_t(THISCALL* ReadFn)(void* self, void* buffer, int32_t count);

// Reads the vtable pointer from the first word of the object, then picks the entry. It works only
// on live objects whose vtable pointer is at offset 0.
static void* Slot(void* object, int slot) { return (*(void***)object)[slot]; }

/* ---- the fake video decoder ------------------------------------------------------ */

typedef struct FakeVideo {
    // Must stay the first member, because a caller that treats this struct as a C++ object takes
    // its vtable pointer from offset 0.
    void* const* vtbl;
    VideoFormatRec format;
    uint8_t frame[SC_FRAME_BYTES];
    // When nonzero, slot 7 returns NULL, as a decoder does before its first picture.
    int noFrame;
    // One counter per vtable slot. The tests use them to prove both that a call was forwarded and
    // that it was not.
    int calls[10];
    // The fields from here on keep the most recent arguments, so a test can compare what arrived
    // with what it passed.
    void* ptrArg;
    int32_t ints[3];
    double dbl;
} FakeVideo;

// Only counts and frees nothing, since the decoders are local variables of the tests. The tests
// expect the count to stay 0: destroying a process must leave its decoder alone.
static void* THISCALL FvSlot0(FakeVideo* self, unsigned flags) {
    (void)flags;
    ++self->calls[0];
    return self;
}
// Each forwarding slot returns its own code, 0x101 here and 0x202 for the next, so the value that
// comes back through the process also identifies the slot that was reached.
static int32_t THISCALL FvSlot1(FakeVideo* self, void* arg) {
    ++self->calls[1];
    self->ptrArg = arg;
    return 0x101;
}
// Expected to stay unused: the process answers this slot itself with 1, and the tests check that
// the counter remains 0.
static int32_t THISCALL FvSlot2(FakeVideo* self, int32_t a, int32_t b, int32_t c) {
    ++self->calls[2];
    self->ints[0] = a, self->ints[1] = b, self->ints[2] = c;
    return 0x202;
}
static void* THISCALL FvGetFormat(FakeVideo* self) {
    ++self->calls[3];
    return &self->format;
}
// The video cases require this counter to be 0 even when the host asks the process for slot 4, so
// the picture has to come through slot 7 of the decoder.
static void* THISCALL FvGetPicture(FakeVideo* self) {
    ++self->calls[4];
    return self->frame;
}
// Stores the flag in ints[1], the same place slot 6 uses for its middle argument, so a later call
// to either slot overwrites it.
static int32_t THISCALL FvSlot5(FakeVideo* self, double value, int32_t flag) {
    ++self->calls[5];
    self->dbl = value;
    self->ints[1] = flag;
    return 0x505;
}
static int32_t THISCALL FvSlot6(FakeVideo* self, int32_t a, int32_t b, int32_t c) {
    ++self->calls[6];
    self->ints[0] = a, self->ints[1] = b, self->ints[2] = c;
    return 0x606;
}
static void* THISCALL FvGetFrame(FakeVideo* self) {
    ++self->calls[7];
    return self->noFrame ? NULL : self->frame;
}
static int32_t THISCALL FvSlot8(FakeVideo* self, void* arg) {
    ++self->calls[8];
    self->ptrArg = arg;
    return 0x808;
}
static int32_t THISCALL FvSlot9(FakeVideo* self, void* arg) {
    ++self->calls[9];
    self->ptrArg = arg;
    return 0x909;
}

// The position in this array is the interface. Reordering entries would send calls to functions
// with other argument lists and unbalance the stack.
static void* const kFakeVideoVtbl[10] = {(void*)FvSlot0, (void*)FvSlot1,    (void*)FvSlot2, (void*)FvGetFormat,
                                         (void*)FvGetPicture, (void*)FvSlot5, (void*)FvSlot6, (void*)FvGetFrame,
                                         (void*)FvSlot8, (void*)FvSlot9};

// Clearing the whole struct first sets the counters to 0 and makes a frame available; the vtable
// pointer has to be set after that.
static void FakeVideoInit(FakeVideo* d) {
    memset(d, 0, sizeof *d);
    d->vtbl = kFakeVideoVtbl;
    d->format.width = SC_FRAME_W;
    d->format.height = SC_FRAME_H;
    ScMakeFormatTail(d->format.tail);
    ScMakeFrame(d->frame);
}

/* ---- the fake audio decoder --------------------------------------------------------- */

typedef struct FakeAudio {
    void* const* vtbl;
    AudioFormatRec format;
    // Both count single samples, not bytes and not groups of one sample per channel.
    int32_t position, available;
    int calls[7];
    void* ptrArg;
    double dbl;
} FakeAudio;

static void* THISCALL FaSlot0(FakeAudio* self, unsigned flags) {
    (void)flags;
    ++self->calls[0];
    return self;
}
static int32_t THISCALL FaSlot1(FakeAudio* self, void* arg) {
    ++self->calls[1];
    self->ptrArg = arg;
    return 0x111;
}
static int32_t THISCALL FaSlot2(FakeAudio* self, int32_t a, int32_t b, int32_t c) {
    (void)a, (void)b, (void)c;
    ++self->calls[2];
    return 0x222;
}
static int32_t THISCALL FaSlot3(FakeAudio* self, double value) {
    ++self->calls[3];
    self->dbl = value;
    return 0x333;
}
// Delivers what is left, at most count samples, and then returns 0. With 100 available and 96
// already read, a request for 16 yields 4 and the next yields 0. Sample values depend only on the
// running position, so the way the reads are divided does not change the data.
static int32_t THISCALL FaRead(FakeAudio* self, void* buffer, int32_t count) {
    int32_t n = self->available - self->position, i;
    ++self->calls[4];
    if (n > count) n = count;
    // Comes after the comparison with count, so a negative count also ends up as an empty read and
    // cannot move the position backwards.
    if (n < 0) n = 0;
    for (i = 0; i < n; ++i) {
        // Any depth other than 8 is written as 16-bit samples, so scenarios can use just these two
        // source depths.
        if (self->format.bitsPerSample == 8)
            ((int8_t*)buffer)[i] = ScSample8(self->position + i);
        else
            ((int16_t*)buffer)[i] = ScSample16(self->position + i);
    }
    self->position += n;
    return n;
}
static int32_t THISCALL FaSlot5(FakeAudio* self, void* arg) {
    ++self->calls[5];
    self->ptrArg = arg;
    return 0x555;
}
static void* THISCALL FaGetFormat(FakeAudio* self) {
    ++self->calls[6];
    return &self->format;
}

static void* const kFakeAudioVtbl[7] = {(void*)FaSlot0, (void*)FaSlot1, (void*)FaSlot2,     (void*)FaSlot3,
                                        (void*)FaRead,  (void*)FaSlot5, (void*)FaGetFormat};

static void FakeAudioInit(FakeAudio* d, int32_t rate, int32_t channels, int32_t bits, int32_t available) {
    memset(d, 0, sizeof *d);
    d->vtbl = kFakeAudioVtbl;
    d->format.sampleRate = rate;
    d->format.channels = channels;
    d->format.bitsPerSample = bits;
    // For 22050 Hz, 2 channels and 16 bits this gives 22050 * 2 * 16 / 8 = 88200.
    d->format.bytesPerSecond = rate * channels * bits / 8;
    // Recognisable values, the first exactly representable in binary, so TestAudioForwarding can
    // compare them with == after the process has copied the format.
    d->format.decoderDefined1 = 0.75;
    d->format.decoderDefined2 = 0x5A5A;
    d->available = available;
}

/* ---- files ------------------------------------------------------------------------- */

static void WriteFileBytes(const char* name, const void* data, size_t size) {
    // Binary mode keeps the C runtime from expanding newline bytes, which would alter the data
    // compared later.
    FILE* f = fopen(name, "wb");
    Check(f != NULL, __LINE__, name);
    if (f == NULL) return;
    Check(fwrite(data, 1, size, f) == size, __LINE__, name);
    fclose(f);
}

// Returns -1 when the attributes cannot be read, which the tests take to mean that no file was
// written. It needs no open handle and uses only the low 32 bits of the size.
static long FileSize(const wchar_t* name) {
    WIN32_FILE_ATTRIBUTE_DATA info;
    if (!GetFileAttributesExW(name, GetFileExInfoStandard, &info)) return -1;
    return (long)info.nFileSizeLow;
}

/* ---- the parts of the test ---------------------------------------------------------- */

static void TestNullArguments(void) {
    // Starts out non-NULL, as result starts out as -1, so the checks pass only if the calls really
    // return NULL and 0.
    void* p = (void*)1;
    OutputTargetRec target = {32, 32, 0, 0};
    RECT r = {0, 0, 4, 4};
    int32_t result = -1;
    CALL(p = qz.createVideo(NULL, &target));
    CHECK(p == NULL);
    CALL(p = qz.createAudio(NULL, 44100, 2, 16));
    CHECK(p == NULL);
    CALL(qz.destroyVideo(NULL));
    CALL(qz.destroyAudio(NULL));
    CALL(qz.setCropRect(NULL, &r));
    CALL(qz.setBrightness(NULL, 1));
    CALL(qz.setContrast(NULL, 1));
    CALL(qz.setSaturation(NULL, 1));
    CALL(qz.setResource(NULL, NULL, L"LOGO", &r, 50));
    CALL(qz.setVolum(NULL, 50));
    CALL(qz.setHideFlag(NULL, 1));
    CALL(result = qz.capture(NULL, L"null.bmp", 0, 0));
    CHECK(result == 0);
    // A file of this name left in the directory beforehand would fail the check too.
    CHECK(FileSize(L"null.bmp") < 0);
    CALL(qz.setFilter(NULL, 1));
    CALL(qz.setFlip(NULL, 1));
    CALL(qz.setImage(NULL, NULL, NULL, &r, 50));
    CALL(qz.setResourceAlign(NULL, NULL, L"LOGO", 1, 50));
    CALL(qz.setImageAlign(NULL, NULL, NULL, 1, 50));
}

// Calls the process through its vtable and compares what reaches the decoder. Slots 1, 8 and 9
// pass their argument and result unchanged, slot 2 is answered without the decoder, and slots 5
// and 6 each have one argument changed on the way.
static void TestVideoForwarding(void) {
    FakeVideo dec;
    void* p;
    int marker = 0;
    int32_t r;
    FakeVideoInit(&dec);
    CALL(p = qz.createVideo(&dec, NULL));
    CHECK(p != NULL);
    if (p == NULL) return;
    CALL(r = ((PtrFn)Slot(p, 1))(p, &marker));
    CHECK(r == 0x101 && dec.calls[1] == 1 && dec.ptrArg == &marker);
    CALL(r = ((Int3Fn)Slot(p, 2))(p, 5, 6, 7));
    CHECK(r == 1 && dec.calls[2] == 0);
    // The host passes 99 but the decoder must receive 1, while the double arrives unchanged.
    CALL(r = ((DoubleIntFn)Slot(p, 5))(p, 2.5, 99));
    CHECK(r == 0x505 && dec.calls[5] == 1 && dec.dbl == 2.5 && dec.ints[1] == 1);
    // The middle argument goes in as 20 and must arrive as 1; the outer two are untouched.
    CALL(r = ((Int3Fn)Slot(p, 6))(p, 10, 20, 30));
    CHECK(r == 0x606 && dec.calls[6] == 1 && dec.ints[0] == 10 && dec.ints[1] == 1 && dec.ints[2] == 30);
    CALL(r = ((PtrFn)Slot(p, 8))(p, &dec));
    CHECK(r == 0x808 && dec.calls[8] == 1 && dec.ptrArg == &dec);
    CALL(r = ((PtrFn)Slot(p, 9))(p, &marker));
    CHECK(r == 0x909 && dec.calls[9] == 1 && dec.ptrArg == &marker);
    {
        VideoFormatRec* f;
        CALL(f = (VideoFormatRec*)((GetFn)Slot(p, 3))(p));
        // The process must return a record of its own with equal contents, even though no output
        // target was given.
        CHECK(f != NULL && f != &dec.format && f->width == SC_FRAME_W && f->height == SC_FRAME_H &&
              memcmp(f->tail, dec.format.tail, 32) == 0);
    }
    /* No frame yet: a capture writes nothing. */
    dec.noFrame = 1;
    CALL(r = qz.capture(p, L"noframe.bmp", 0, 0));
    CHECK(r == 0 && FileSize(L"noframe.bmp") < 0);
    /* Destruction through slot 0, as a Microsoft-built host's delete does it. */
    CALL(((Slot0Fn)Slot(p, 0))(p, 1));
    // Reading the counter is valid here because dec is local and outlives the process.
    CHECK(dec.calls[0] == 0);
}

// Runs one row of the scenario table: create, apply all settings, fetch one picture, write it to a
// file named after the case, destroy. The settings must come before the fetch to affect the
// picture.
static void RunVideoCase(int index, HMODULE host, const uint8_t* wm32, const uint8_t* wm20) {
    const ScVideoCase* c = &kScVideoCases[index];
    FakeVideo dec;
    OutputTargetRec target;
    void* p;
    uint8_t* pic;
    char name[128];
    FakeVideoInit(&dec);
    memcpy(&target, c->target, sizeof target);
    CALL(p = qz.createVideo(&dec, c->hasTarget ? &target : NULL));
    CHECK(p != NULL);
    if (p == NULL) return;
    if (c->hasCrop) {
        RECT crop = {c->crop[0], c->crop[1], c->crop[2], c->crop[3]};
        CALL(qz.setCropRect(p, &crop));
    }
    CALL(qz.setBrightness(p, c->brightness));
    CALL(qz.setContrast(p, c->contrast));
    CALL(qz.setSaturation(p, c->saturation));
    CALL(qz.setFilter(p, c->filterFlags));
    CALL(qz.setFlip(p, c->flipFlags));
    if (c->imageWatermark == 32) {
        RECT r = {kScImageRect[0], kScImageRect[1], kScImageRect[2], kScImageRect[3]};
        // Passes no separate pixel pointer, whereas the 20-bit case below gives one that points
        // just past the 40-byte header, so both ways of calling are covered.
        CALL(qz.setImage(p, wm32, NULL, &r, SC_IMAGE_OPACITY));
    } else if (c->imageWatermark == 20) {
        CALL(qz.setImageAlign(p, wm20, wm20 + 40, SC_IMAGE_POSITION, SC_IMAGE_OPACITY));
    }
    if (c->resourceWatermark == 1) {
        // This case pairs a NULL module with a string name; the other pairs an explicit module
        // handle with an integer id.
        CALL(qz.setResourceAlign(p, NULL, L"LOGO", SC_RESOURCE_POSITION, SC_RESOURCE_OPACITY));
    } else if (c->resourceWatermark == 2) {
        RECT r = {kScResourceRect[0], kScResourceRect[1], kScResourceRect[2], kScResourceRect[3]};
        CALL(qz.setResource(p, host, MAKEINTRESOURCEW(SC_RESOURCE_ID), &r, SC_RESOURCE_OPACITY));
    }
    CALL(qz.setHideFlag(p, c->hide));
    {
        VideoFormatRec* f;
        CALL(f = (VideoFormatRec*)((GetFn)Slot(p, 3))(p));
        CHECK(f != NULL && memcmp(f->tail, dec.format.tail, 32) == 0);
        // With a target, the reported size is the target's and not the decoder's.
        if (c->hasTarget) CHECK(f->width == c->target[0] && f->height == c->target[1]);
    }
    if (c->viaGetPicture)
        CALL(pic = (uint8_t*)((GetFn)Slot(p, 4))(p));
    else
        CALL(pic = (uint8_t*)((GetFn)Slot(p, 7))(p));
    CHECK(pic != NULL);
    CHECK(dec.calls[4] == 0); /* GetPicture is never called on a decoder */
    // The first case must return the decoder's own buffer, proving that no copy is made there.
    if (index == 0) CHECK(pic == dec.frame);
    if (pic != NULL) {
        uint32_t size;
        // Offset 20 is biSizeImage in a BITMAPINFOHEADER: 12 bytes of size, width and height, 4 of
        // planes and bit count, 4 of compression. The file then takes the 40-byte header plus that
        // many bytes.
        memcpy(&size, pic + 20, 4);
        snprintf(name, sizeof name, "video_%s.yv12", c->name);
        WriteFileBytes(name, pic, 40 + size);
    }
    if (index == SC_CAPTURE_CASE) {
        int32_t r;
        CALL(r = qz.capture(p, L"capture.bmp", 0, 0));
        CHECK(r == 1);
        CALL(r = qz.capture(p, L"capture_wm.bmp", 0, 1));
        CHECK(r == 1);
        // 54 is the 14-byte file header plus the 40-byte info header. Each 24-bit row is padded to
        // a multiple of 4: a width of 5 would need 15 bytes and take (15 + 3) & ~3 = 16.
        CHECK(FileSize(L"capture_wm.bmp") == 54 + ((3 * SC_FRAME_W + 3) & ~3) * SC_FRAME_H);
        CALL(r = qz.capture(p, L"capture_wm.jpg", 1, 1));
        CHECK(r == 1);
        // The size of compressed output is not fixed by the dimensions, so only a non-empty file
        // is required.
        CHECK(FileSize(L"capture_wm.jpg") > 0);
    }
    /* Either destroy ordinal deletes either kind. */
    if (index % 2)
        CALL(qz.destroyAudio(p));
    else
        CALL(qz.destroyVideo(p));
    CHECK(dec.calls[0] == 0 && dec.calls[2] == 0);
}

// Covers both format paths. With all three output values 0 the process returns the decoder's own
// record; with a requested format it returns a copy with the new values and the decoder-defined
// fields carried over.
static void TestAudioForwarding(void) {
    FakeAudio dec;
    void* p;
    int marker = 0;
    int32_t r;
    AudioFormatRec* f;
    FakeAudioInit(&dec, 22050, 2, 16, 100);
    CALL(p = qz.createAudio(&dec, 0, 0, 0));
    CHECK(p != NULL);
    if (p == NULL) return;
    CALL(r = ((PtrFn)Slot(p, 1))(p, &marker));
    CHECK(r == 0x111 && dec.calls[1] == 1 && dec.ptrArg == &marker);
    CALL(r = ((Int3Fn)Slot(p, 2))(p, 1, 2, 3));
    CHECK(r == 1 && dec.calls[2] == 0);
    CALL(r = ((DoubleFn)Slot(p, 3))(p, -3.25));
    CHECK(r == 0x333 && dec.dbl == -3.25);
    CALL(r = ((PtrFn)Slot(p, 5))(p, &dec));
    CHECK(r == 0x555 && dec.ptrArg == &dec);
    CALL(f = (AudioFormatRec*)((GetFn)Slot(p, 6))(p));
    CHECK(f == &dec.format);
    // Deletes an audio process through the video ordinal on purpose; the decoder stays usable and
    // is wrapped again below.
    CALL(qz.destroyVideo(p));
    CHECK(dec.calls[0] == 0);

    CALL(p = qz.createAudio(&dec, 44100, 1, 8));
    CALL(f = (AudioFormatRec*)((GetFn)Slot(p, 6))(p));
    CHECK(f != &dec.format && f->sampleRate == 44100 && f->channels == 1 && f->bitsPerSample == 8 &&
          f->bytesPerSecond == 44100 && f->decoderDefined1 == 0.75 && f->decoderDefined2 == 0x5A5A &&
          f->reserved == 0);
    CALL(((Slot0Fn)Slot(p, 0))(p, 1));
    CHECK(dec.calls[0] == 0);
}

static void RunAudioCase(int index) {
    const ScAudioCase* c = &kScAudioCases[index];
    FakeAudio dec;
    void* p;
    int read;
    // A rate of 0 keeps the source format, so the sample width then comes from the decoder and not
    // from the case's bits.
    const int bits = c->rate != 0 ? c->bits : c->srcBits;
    const size_t chunkBytes = (size_t)SC_AUDIO_CHUNK * (bits == 8 ? 1 : 2);
    // Sized for 16-bit samples, the larger case; 8-bit runs fill only part of it. Each record is a
    // 4-byte sample count followed by a chunk of fixed size.
    static uint8_t out[SC_AUDIO_READS * (4 + SC_AUDIO_CHUNK * 2)];
    uint8_t* o = out;
    char name[128];
    FakeAudioInit(&dec, c->srcRate, c->srcChannels, c->srcBits, c->available);
    CALL(p = qz.createAudio(&dec, c->rate, c->channels, c->bits));
    CHECK(p != NULL);
    if (p == NULL) return;
    CALL(qz.setVolum(p, c->volume));
    for (read = 0; read < SC_AUDIO_READS; ++read) {
        int32_t n;
        // Clears the chunk so that a short read leaves zeros behind its samples. Otherwise bytes
        // from an earlier case in this static buffer would reach the file.
        memset(o + 4, 0, chunkBytes);
        CALL(n = ((ReadFn)Slot(p, 4))(p, o + 4, SC_AUDIO_CHUNK));
        CHECK(n >= 0 && n <= SC_AUDIO_CHUNK);
        memcpy(o, &n, 4);
        o += 4 + chunkBytes;
    }
    snprintf(name, sizeof name, "audio_%s.pcm", c->name);
    // The length follows the write pointer, so unused space at the end of the buffer is not
    // written.
    WriteFileBytes(name, out, (size_t)(o - out));
    if (index % 2)
        CALL(qz.destroyVideo(p));
    else
        CALL(qz.destroyAudio(p));
}

// At file scope because RunCases takes no arguments, which is the form RunShifted can call. wmain
// fills both before the first pass.
static uint8_t g_wm32[SC_WM_BYTES];
static uint8_t g_wm20[SC_WM20_BYTES];

static void RunCases(void) {
    int i;
    for (i = 0; i < SC_VIDEO_CASES; ++i) RunVideoCase(i, GetModuleHandleW(NULL), g_wm32, g_wm20);
    for (i = 0; i < SC_AUDIO_CASES; ++i) RunAudioCase(i);
}

/* Calls fn with the stack pointer lowered by bytes, so that the library meets
 * every alignment a host's stack may have. */
static void RunShifted(void (*fn)(void), uintptr_t bytes) {
    // Both operands sit in registers, and listing eax, ecx and edx as clobbered keeps them out of
    // those the callee may overwrite. The byte count therefore survives the call and restores the
    // stack pointer exactly. The shift must be a multiple of 4 to keep the stack word-aligned.
    __asm__ volatile("subl %1, %%esp\n\t"
                     "call *%0\n\t"
                     "addl %1, %%esp"
                     :
                     : "r"(fn), "r"(bytes)
                     : "eax", "ecx", "edx", "memory", "cc");
}

// Exit codes: 0 when all checks pass, 1 when loading or any check fails, 2 when the DLL path is
// missing.
int wmain(int argc, wchar_t** argv) {
    HMODULE dll;
    uintptr_t shift;
    if (argc < 2) {
        printf("usage: qz_host_test <QZ_DataProcess.dll>\n");
        return 2;
    }
    dll = LoadLibraryW(argv[1]);
    if (dll == NULL) {
        printf("FAIL: LoadLibraryW: error %lu\n", (unsigned long)GetLastError());
        return 1;
    }
    ResolveExports(dll);
    // Stops here because a failed lookup may have left a NULL pointer in qz.
    if (g_failures != 0) {
        printf("%d of %d checks failed\n", g_failures, g_checks);
        return 1;
    }
    ScMakeWatermark32(g_wm32);
    ScMakeWatermark20(g_wm20);

    TestNullArguments();
    TestVideoForwarding();
    TestAudioForwarding();
    /* The files of the last pass are the ones compared. */
    for (shift = 0; shift < 16; shift += 4) RunShifted(RunCases, shift);

    // Comes after the last call through qz, whose pointers are invalid once the DLL is unloaded,
    // and before the summary so that its result is counted.
    CHECK(FreeLibrary(dll));
    printf("%s: %d checks, %d failed\n", g_failures == 0 ? "PASS" : "FAIL", g_checks, g_failures);
    return g_failures == 0 ? 0 : 1;
}
