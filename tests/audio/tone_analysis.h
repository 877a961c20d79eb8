// SPDX-License-Identifier: BSD-2-Clause
// A small analysis of converted audio: least-squares fits of sinusoids at
// known frequencies, and the spectrum of what is left.
#pragma once

#include <cmath>
#include <complex>
#include <cstdint>
#include <vector>

namespace qztest {

constexpr double kPi = 3.14159265358979323846;

// A sinusoid a x cos(w n) + b x sin(w n) (+ dc) fitted to x[from .. to).
struct ToneFit {
    double a = 0, b = 0, dc = 0;
    double Amplitude() const { return std::hypot(a, b); }
    // The phase of the fitted cos(w n + phase).
    double Phase() const { return std::atan2(-b, a); }
};

inline ToneFit FitTone(const std::vector<double>& x, size_t from, size_t to, double cyclesPerSample) {
    // Normal equations of [cos, sin, 1].
    double m[3][4] = {};
    const double w = 2 * kPi * cyclesPerSample;
    for (size_t n = from; n < to; ++n) {
        const double v[3] = {std::cos(w * double(n)), std::sin(w * double(n)), 1.0};
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) m[i][j] += v[i] * v[j];
            m[i][3] += v[i] * x[n];
        }
    }
    for (int c = 0; c < 3; ++c)
        for (int r = c + 1; r < 3; ++r) {
            const double f = m[r][c] / m[c][c];
            for (int k = c; k < 4; ++k) m[r][k] -= f * m[c][k];
        }
    double s[3];
    for (int r = 2; r >= 0; --r) {
        double v = m[r][3];
        for (int k = r + 1; k < 3; ++k) v -= m[r][k] * s[k];
        s[r] = v / m[r][r];
    }
    return {s[0], s[1], s[2]};
}

// Amplitudes of sinusoids at several frequencies fitted together (with a
// dc term), so that a strong tone does not leak into a weak one's estimate.
inline std::vector<double> FitAmplitudes(const std::vector<double>& x, size_t from, size_t to,
                                         const std::vector<double>& cyclesPerSample) {
    const size_t k = 2 * cyclesPerSample.size() + 1;
    std::vector<std::vector<double>> m(k, std::vector<double>(k + 1, 0.0));
    std::vector<double> v(k);
    for (size_t n = from; n < to; ++n) {
        for (size_t i = 0; i < cyclesPerSample.size(); ++i) {
            const double w = 2 * kPi * cyclesPerSample[i] * double(n);
            v[2 * i] = std::cos(w);
            v[2 * i + 1] = std::sin(w);
        }
        v[k - 1] = 1.0;
        for (size_t i = 0; i < k; ++i) {
            for (size_t j = 0; j < k; ++j) m[i][j] += v[i] * v[j];
            m[i][k] += v[i] * x[n];
        }
    }
    for (size_t c = 0; c < k; ++c)
        for (size_t r = c + 1; r < k; ++r) {
            const double f = m[r][c] / m[c][c];
            for (size_t j = c; j <= k; ++j) m[r][j] -= f * m[c][j];
        }
    std::vector<double> s(k);
    for (size_t r = k; r-- > 0;) {
        double t = m[r][k];
        for (size_t j = r + 1; j < k; ++j) t -= m[r][j] * s[j];
        s[r] = t / m[r][r];
    }
    std::vector<double> amplitudes;
    for (size_t i = 0; i < cyclesPerSample.size(); ++i) amplitudes.push_back(std::hypot(s[2 * i], s[2 * i + 1]));
    return amplitudes;
}

// Signal to everything else (THD+N), in dB, over x[from .. to).
inline double ToneSnr(const std::vector<double>& x, size_t from, size_t to, double cyclesPerSample,
                      ToneFit* fitOut = nullptr) {
    const ToneFit f = FitTone(x, from, to, cyclesPerSample);
    const double w = 2 * kPi * cyclesPerSample;
    double noise = 0;
    for (size_t n = from; n < to; ++n) {
        const double e = x[n] - (f.a * std::cos(w * double(n)) + f.b * std::sin(w * double(n)) + f.dc);
        noise += e * e;
    }
    noise /= double(to - from);
    if (fitOut) *fitOut = f;
    const double signal = f.Amplitude() * f.Amplitude() / 2;
    return 10 * std::log10(signal / std::max(noise, 1e-30));
}

inline double Dbfs(double amplitude) { return 20 * std::log10(std::max(amplitude, 1e-12) / 32768.0); }

// The strongest sinusoid in x[from .. from + 2^k) (Hann window), in dBFS.
inline double PeakDbfs(const std::vector<double>& x, size_t from, size_t size) {
    std::vector<std::complex<double>> a(size);
    double gain = 0;
    for (size_t n = 0; n < size; ++n) {
        const double w = 0.5 - 0.5 * std::cos(2 * kPi * double(n) / double(size));
        a[n] = x[from + n] * w;
        gain += w;
    }
    // Radix-2 FFT in place.
    for (size_t i = 1, j = 0; i < size; ++i) {
        size_t bit = size >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    for (size_t len = 2; len <= size; len <<= 1) {
        const std::complex<double> step = std::polar(1.0, -2 * kPi / double(len));
        for (size_t i = 0; i < size; i += len) {
            std::complex<double> t = 1;
            for (size_t k = 0; k < len / 2; ++k, t *= step) {
                const std::complex<double> u = a[i + k], v = a[i + k + len / 2] * t;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
            }
        }
    }
    double peak = 0;
    for (size_t k = 1; k < size / 2; ++k) peak = std::max(peak, std::abs(a[k]) * 2 / gain);
    return Dbfs(peak);
}

}  // namespace qztest
