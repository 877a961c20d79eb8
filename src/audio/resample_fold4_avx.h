// SPDX-License-Identifier: BSD-2-Clause
// The four-sum fold of the AVX2 and AVX-512 filter rows, written once so that
// both levels add in the same order. Included by resample_avx2.cpp and
// resample_avx512.cpp inside their own anonymous namespace, after
// <immintrin.h>: each object keeps its own copy, compiled for its level. Not a
// header to include anywhere else.

// Four sums at once from their eight-lane halves s8 (lane j = acc[j] + acc[j + 8]):
// the same additions as Fold, laid side by side.
inline void Fold4(__m256 s0, __m256 s1, __m256 s2, __m256 s3, float* out) {
    const __m256 s4a = _mm256_add_ps(_mm256_permute2f128_ps(s0, s1, 0x20), _mm256_permute2f128_ps(s0, s1, 0x31));
    const __m256 s4b = _mm256_add_ps(_mm256_permute2f128_ps(s2, s3, 0x20), _mm256_permute2f128_ps(s2, s3, 0x31));
    // Lanes 0 1 onto 2 3: sums 0 and 2 in the low half, 1 and 3 in the high half.
    const __m256 t2 = _mm256_add_ps(_mm256_shuffle_ps(s4a, s4b, _MM_SHUFFLE(1, 0, 1, 0)),
                                    _mm256_shuffle_ps(s4a, s4b, _MM_SHUFFLE(3, 2, 3, 2)));
    const __m256 t1 = _mm256_add_ps(_mm256_shuffle_ps(t2, t2, _MM_SHUFFLE(2, 0, 2, 0)),
                                    _mm256_shuffle_ps(t2, t2, _MM_SHUFFLE(3, 1, 3, 1)));
    // [s0 s2 . . | s1 s3 . .] to [s0 s1 s2 s3].
    _mm_storeu_ps(out, _mm_unpacklo_ps(_mm256_castps256_ps128(t1), _mm256_extractf128_ps(t1, 1)));
}
