// CPU-feature dispatch for the pixel kernels.
//
// Each kernel family (scaler, adjust, blend, conversion) keeps a static table of
// function pointers, constant-initialised to its plain reference kernels, and
// registers a select callback once at load:
//
//   static MyKernels g_kernels = kMyReference;
//   static void SelectMy(KernelLevel l) { g_kernels = l >= KernelLevel::kAvx2 ? kMyAvx2 : kMyReference; }
//   static const KernelRegistration g_register(SelectMy);
//
// Registration calls the callback with the effective level, the lower of the
// level the CPU supports and the requested cap. SetKernelLevel() lowers or
// raises the cap and re-points every registered table; tests and benchmarks use
// it (ForceReferenceKernels) and must call it before kernels run on other
// threads. The variants are compiled with function target attributes, so the
// library builds for baseline x86-64 and picks its variants on the CPU it meets.
#pragma once

namespace qz {

enum class KernelLevel : int { kReference = 0, kSse41 = 1, kAvx2 = 2 };

// The best level the CPU (and the OS's register saving) supports.
inline KernelLevel DetectKernelLevel() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();  // may run in a static constructor before libgcc's own
    if (__builtin_cpu_supports("avx2")) return KernelLevel::kAvx2;
    if (__builtin_cpu_supports("sse4.1")) return KernelLevel::kSse41;
#endif
    return KernelLevel::kReference;
}

// Constant-initialised, so usable from any static constructor in any order.
inline KernelLevel& RequestedKernelLevel() {
    static KernelLevel level = KernelLevel::kAvx2;
    return level;
}

inline KernelLevel EffectiveKernelLevel() {
    const KernelLevel detected = DetectKernelLevel();
    const KernelLevel requested = RequestedKernelLevel();
    return int(requested) < int(detected) ? requested : detected;
}

class KernelRegistration {
public:
    using Select = void (*)(KernelLevel);
    explicit KernelRegistration(Select select) : select_(select), next_(Head()) {
        Head() = this;
        select_(EffectiveKernelLevel());
    }
    KernelRegistration(const KernelRegistration&) = delete;
    KernelRegistration& operator=(const KernelRegistration&) = delete;

    static void SelectAll(KernelLevel level) {
        for (const KernelRegistration* r = Head(); r; r = r->next_) r->select_(level);
    }

private:
    static const KernelRegistration*& Head() {
        static const KernelRegistration* head = nullptr;
        return head;
    }
    Select select_;
    const KernelRegistration* next_;
};

// Caps every kernel family at level (or at what the CPU supports, if lower).
inline void SetKernelLevel(KernelLevel level) {
    RequestedKernelLevel() = level;
    KernelRegistration::SelectAll(EffectiveKernelLevel());
}

inline void ForceReferenceKernels() { SetKernelLevel(KernelLevel::kReference); }

}  // namespace qz
