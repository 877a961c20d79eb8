// SSE4.1 row kernels of the plane scaler, compiled for SSE4.1 by function
// attribute only; they run only after the CPU check.
#include <immintrin.h>

#include "scale/plane_fast.h"

namespace qz {
namespace {

#define QZ_SSE41 __attribute__((target("sse4.1")))

QZ_SSE41 void HFilterShuffle(const uint8_t* row, const ColumnTable& t, const int16_t* w, int16_t* out) {
    const __m128i signs = _mm_set1_epi16(0x10F0);  // bytes (-16, +16)
    const __m128i low8 = _mm_set1_epi16(0x00FF);
    for (int g = 0; g < t.padded / 8; ++g) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + t.base[g]));
        const __m128i mask = _mm_load_si128(reinterpret_cast<const __m128i*>(t.mask + 16 * g));
        const __m128i pairs = _mm_shuffle_epi8(bytes, mask);
        const __m128i diff16 = _mm_maddubs_epi16(pairs, signs);
        const __m128i weight = _mm_load_si128(reinterpret_cast<const __m128i*>(w + 8 * g));
        const __m128i h = _mm_add_epi16(_mm_and_si128(pairs, low8), _mm_mulhi_epi16(diff16, weight));
        _mm_store_si128(reinterpret_cast<__m128i*>(out + 8 * g), h);
    }
}

QZ_SSE41 void HFilterShuffle2(const uint8_t* row, const ColumnTable& t, const int16_t* w, int16_t* out) {
    const __m128i signs = _mm_set1_epi16(0x10F0);
    const __m128i low8 = _mm_set1_epi16(0x00FF);
    for (int g = 0; g < t.padded / 16; ++g)
        for (int h = 0; h < 2; ++h) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + t.base[4 * g + h]));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + t.base[4 * g + 2 + h]));
            const __m128i ma = _mm_load_si128(reinterpret_cast<const __m128i*>(t.mask + 64 * g + 16 * h));
            const __m128i mb = _mm_load_si128(reinterpret_cast<const __m128i*>(t.mask + 64 * g + 32 + 16 * h));
            const __m128i pairs = _mm_or_si128(_mm_shuffle_epi8(a, ma), _mm_shuffle_epi8(b, mb));
            const __m128i diff16 = _mm_maddubs_epi16(pairs, signs);
            const __m128i weight = _mm_load_si128(reinterpret_cast<const __m128i*>(w + 16 * g + 8 * h));
            const __m128i v = _mm_add_epi16(_mm_and_si128(pairs, low8), _mm_mulhi_epi16(diff16, weight));
            _mm_store_si128(reinterpret_cast<__m128i*>(out + 16 * g + 8 * h), v);
        }
}

QZ_SSE41 inline __m128i Blend8(const int16_t* h0, const int16_t* h1, __m128i wy) {
    const __m128i a = _mm_load_si128(reinterpret_cast<const __m128i*>(h0));
    const __m128i b = _mm_load_si128(reinterpret_cast<const __m128i*>(h1));
    return _mm_add_epi16(a, _mm_mulhi_epi16(_mm_slli_epi16(_mm_sub_epi16(b, a), 4), wy));
}

QZ_SSE41 void VBlend(const int16_t* h0, const int16_t* h1, int wy, uint8_t* out, int count) {
    const __m128i w = _mm_set1_epi16(int16_t(wy));
    int c = 0;
    for (; c + 16 <= count; c += 16) {
        const __m128i bytes = _mm_packus_epi16(Blend8(h0 + c, h1 + c, w), Blend8(h0 + c + 8, h1 + c + 8, w));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + c), bytes);
    }
    for (; c < count; ++c) out[c] = uint8_t(h0[c] + (((h1[c] - h0[c]) * 16 * wy) >> 16));
}

}  // namespace

// No gather at this level: wide steps use the portable horizontal filter.
PlaneRowKernels PlaneRowKernelsSse41() {
    PlaneRowKernels k;
    k.shuffle = HFilterShuffle;
    k.shuffle2 = HFilterShuffle2;
    k.vblend = VBlend;
    return k;
}

}  // namespace qz
