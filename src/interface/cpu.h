// SPDX-License-Identifier: BSD-2-Clause
// CPU-feature dispatch for the pixel and sample kernels.
//
// Every kernel family has the same shape:
//   <family>_kernels.h  the table type (one function pointer per row function)
//                       and the tables kFamilyKernels_C / _SSE41 / _AVX2;
//   <family>_c.cpp      the plain rows, named <Function>_C, the C table, and the
//                       family's KernelFamily of levels;
//   <family>_sse41.cpp, <family>_avx2.cpp, <family>_avx512.cpp
//                       the vector rows <Function>_SSE41 / <Function>_AVX2 /
//                       <Function>_AVX512 with the same signatures and results,
//                       and their tables.
// Every entry does its whole row (a vector row hands what its vectors leave
// to the C row), so any table can stand in for another and a test can
// compare one row with its C row (tests/checkasm).
// The build compiles each *_sse41.cpp with SSE4.1, each *_avx2.cpp with AVX2
// and each *_avx512.cpp with AVX-512 F, BW, VL and VBMI enabled
// (cmake/QZSimd.cmake), every other file for the baseline processor, so the
// library runs on any x86 CPU and the vector rows only after the CPU check
// below. A family without a variant of some level says so in its header; its
// table there is null and the level below serves.
//
// Only the levels of the processor the compiler targets are built: x86 has
// SSE4.1, AVX2 and AVX-512, AArch64 has NEON (always present there), a
// WebAssembly build has its own 128-bit SIMD rows (WASM, -msimd128) and may
// have SSE4.1 too (emscripten's SSE headers), any other processor none. The build says which through QZ_HAVE_<LEVEL>_ROWS (0 or 1);
// a table entry of a level that is not built is null (QZ_SSE41_TABLE etc.).
//
// SelectKernels() is the one place that chooses: for every family the table
// of the highest level at or below the effective level (the lower of what the
// CPU supports and the requested cap). It runs when each family registers at
// load and again whenever SetKernelLevel() moves the cap; tests and
// benchmarks move it and must do so before kernels run on other threads.
#pragma once

#include <atomic>

#if !defined(QZ_HAVE_SSE41_ROWS) || !defined(QZ_HAVE_AVX2_ROWS) || !defined(QZ_HAVE_AVX512_ROWS) || \
    !defined(QZ_HAVE_NEON_ROWS) || !defined(QZ_HAVE_WASM_ROWS)
#error "the build defines QZ_HAVE_<LEVEL>_ROWS for every level (cmake/QZSimd.cmake)"
#endif

// A level's table where its rows are built, else null.
#if QZ_HAVE_SSE41_ROWS
#define QZ_SSE41_TABLE(table) (&(table))
#else
#define QZ_SSE41_TABLE(table) nullptr
#endif
#if QZ_HAVE_AVX2_ROWS
#define QZ_AVX2_TABLE(table) (&(table))
#else
#define QZ_AVX2_TABLE(table) nullptr
#endif
#if QZ_HAVE_AVX512_ROWS
#define QZ_AVX512_TABLE(table) (&(table))
#else
#define QZ_AVX512_TABLE(table) nullptr
#endif
#if QZ_HAVE_NEON_ROWS
#define QZ_NEON_TABLE(table) (&(table))
#else
#define QZ_NEON_TABLE(table) nullptr
#endif
#if QZ_HAVE_WASM_ROWS
#define QZ_WASM_TABLE(table) (&(table))
#else
#define QZ_WASM_TABLE(table) nullptr
#endif

namespace qz {

// Ordered: a cap at some level allows every level below it. The x86 levels
// and NEON never meet on one processor; a cap at an x86 level on AArch64
// leaves the plain rows. WASM sits above SSE4.1, so a WebAssembly family
// without a row of its own keeps its SSE4.1 one (emscripten's SSE headers).
enum class KernelLevel : int { kReference = 0, kSse41 = 1, kAvx2 = 2, kAvx512 = 3, kNeon = 4, kWasm = 5 };
constexpr int kKernelLevels = 6;
// The highest level there is: the default cap.
constexpr KernelLevel kTopKernelLevel = KernelLevel::kWasm;

// Whether this build has the rows of level (the reference always).
constexpr bool KernelLevelBuilt(KernelLevel level) {
    return level == KernelLevel::kReference || (level == KernelLevel::kSse41 && QZ_HAVE_SSE41_ROWS) ||
           (level == KernelLevel::kAvx2 && QZ_HAVE_AVX2_ROWS) ||
           (level == KernelLevel::kAvx512 && QZ_HAVE_AVX512_ROWS) || (level == KernelLevel::kNeon && QZ_HAVE_NEON_ROWS) ||
           (level == KernelLevel::kWasm && QZ_HAVE_WASM_ROWS);
}

// The best level the CPU (and the OS's register saving) supports.
inline KernelLevel DetectKernelLevel() {
#if QZ_HAVE_NEON_ROWS
    return KernelLevel::kNeon;  // part of every AArch64 processor
#elif QZ_HAVE_WASM_ROWS
    return KernelLevel::kWasm;  // WebAssembly SIMD: fixed when the module is built
#elif QZ_HAVE_SSE41_ROWS && !(defined(__x86_64__) || defined(__i386__))
    return KernelLevel::kSse41;  // WebAssembly SIMD: fixed when the module is built
#elif defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();  // may run in a static constructor before libgcc's own
    // These checks include the OS's saving of the wider registers.
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
        __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi"))
        return KernelLevel::kAvx512;
    if (__builtin_cpu_supports("avx2")) return KernelLevel::kAvx2;
    if (__builtin_cpu_supports("sse4.1")) return KernelLevel::kSse41;
#endif
    return KernelLevel::kReference;
}

// Whether level's rows are built and this CPU runs them.
inline bool KernelLevelSupported(KernelLevel level) {
    return KernelLevelBuilt(level) && int(level) <= int(DetectKernelLevel());
}

// The cap: constant-initialised, so usable from any static constructor in any order.
inline KernelLevel& RequestedKernelLevel() {
    static KernelLevel level = kTopKernelLevel;
    return level;
}

inline KernelLevel EffectiveKernelLevel() {
    const KernelLevel detected = DetectKernelLevel();
    const KernelLevel requested = RequestedKernelLevel();
    return int(requested) < int(detected) ? requested : detected;
}

// The tables of one family by level, and the one in use. Constant-initialised
// to the C table, so a kernel called before registration runs the plain rows.
class KernelFamilyBase {
public:
    constexpr KernelFamilyBase(const void* c, const void* sse41, const void* avx2, const void* avx512,
                               const void* neon, const void* wasm)
        : levels_{c, sse41, avx2, avx512, neon, wasm}, active_(c) {}
    KernelFamilyBase(const KernelFamilyBase&) = delete;
    KernelFamilyBase& operator=(const KernelFamilyBase&) = delete;

protected:
    const void* levels_[kKernelLevels];
    // Relaxed atomic: re-pointing the table (tests, benchmarks) is not a data race.
    mutable std::atomic<const void*> active_;
    const KernelFamilyBase* next_ = nullptr;

    friend class KernelRegistration;
    friend void SelectKernels(KernelLevel level);
};

template <class Table>
class KernelFamily : public KernelFamilyBase {
public:
    // A null level: the family has no variant there (or the target lacks
    // the level), and the next level below serves there.
    constexpr KernelFamily(const Table* c, const Table* sse41, const Table* avx2, const Table* avx512 = nullptr,
                           const Table* neon = nullptr, const Table* wasm = nullptr)
        : KernelFamilyBase(c, sse41, avx2, avx512, neon, wasm) {}

    const Table& Active() const { return *static_cast<const Table*>(active_.load(std::memory_order_relaxed)); }
    // True while the plain rows are in use, where a family may take its
    // whole-picture reference path instead of its row machinery.
    bool AtReference() const { return active_.load(std::memory_order_relaxed) == levels_[0]; }
    // The family's own table of exactly this level, or null where it has none.
    const Table* AtLevel(KernelLevel level) const { return static_cast<const Table*>(levels_[int(level)]); }
};

// Links a family into the list SelectKernels() walks, and selects its table.
class KernelRegistration {
public:
    explicit KernelRegistration(KernelFamilyBase& family);
    KernelRegistration(const KernelRegistration&) = delete;
    KernelRegistration& operator=(const KernelRegistration&) = delete;

    static const KernelFamilyBase*& Head() {
        static const KernelFamilyBase* head = nullptr;
        return head;
    }
};

// Points every registered family at its table for level.
inline void SelectKernels(KernelLevel level) {
    for (const KernelFamilyBase* f = KernelRegistration::Head(); f; f = f->next_) {
        const void* table = f->levels_[0];
        for (int l = 1; l <= int(level) && l < kKernelLevels; ++l)
            if (f->levels_[l]) table = f->levels_[l];
        f->active_.store(table, std::memory_order_relaxed);
    }
}

inline KernelRegistration::KernelRegistration(KernelFamilyBase& family) {
    family.next_ = Head();
    Head() = &family;
    SelectKernels(EffectiveKernelLevel());
}

// Caps every kernel family at level (or at what the CPU supports, if lower).
inline void SetKernelLevel(KernelLevel level) {
    RequestedKernelLevel() = level;
    SelectKernels(EffectiveKernelLevel());
}

inline void ForceReferenceKernels() { SetKernelLevel(KernelLevel::kReference); }

// The level of a name users give: "c", "sse41", "avx2", "avx512", "neon" or "wasm".
inline bool KernelLevelNamed(const char* name, KernelLevel* level) {
    static const char* const kNames[kKernelLevels] = {"c", "sse41", "avx2", "avx512", "neon", "wasm"};
    if (name == nullptr) return false;
    for (int l = 0; l < kKernelLevels; ++l) {
        const char* a = name;
        const char* b = kNames[l];
        while (*a != '\0' && *a == *b) ++a, ++b;
        if (*a == '\0' && *b == '\0') {
            *level = KernelLevel(l);
            return true;
        }
    }
    return false;
}

}  // namespace qz
