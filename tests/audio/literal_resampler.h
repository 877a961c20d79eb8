// SPDX-License-Identifier: BSD-2-Clause
// The converter written the plain way (flat FIFO moved on every pop, the work
// block zeroed whole), used as an oracle for the optimised storage.
#pragma once

#include <cstdint>
#include <vector>

namespace qztest {

// Converts interleaved 16-bit samples between mono and stereo and between rates. Push maps a block
// to the target channels behind the two samples kept from the block before, interpolates linearly
// to the target rate and appends to fifo, which Pop drains from the front. Since carry_ and p link
// one block to the next, blocks must be pushed in stream order.
class LiteralResampler {
public:
    LiteralResampler(int sc, int tc, int sr, int tr) : sc_(sc), tc_(tc), sr_(sr), tr_(tr) {}

    void Push(const int16_t* s, int n) {
        if (n <= 0) return;
        if (sc_ == tc_ && sr_ == tr_) {
            fifo.insert(fifo.end(), s, s + n);
            return;
        }
        const long nc = sc_ == tc_ ? n : (sc_ == 1 ? 2L * n : n / 2);
        std::vector<int16_t> work(size_t(nc) + 4, 0);
        work[0] = carry_[0];
        work[1] = carry_[1];
        int16_t* W = work.data() + 2;
        if (sc_ == tc_) {
            for (long i = 0; i < nc; ++i) W[i] = s[i];
        } else if (sc_ == 1) {
            for (long i = 0; i < n; ++i) W[2 * i] = W[2 * i + 1] = s[i];
        } else {
            // Each sample is halved and truncated before the sum, so 7 and 9 give 3 + 4 = 7, not
            // 8.
            for (long i = 0; i < nc && 2 * i + 1 < n; ++i) W[i] = int16_t(s[2 * i + 1] / 2 + s[2 * i] / 2);
        }
        const double r = double(sr_) / double(tr_);
        long m = long((p + double(nc)) / r + 0.5);
        std::vector<int16_t> out;
        if (sr_ == tr_) {
            out.assign(W, W + nc);
        } else if (tc_ == 1) {
            for (long i = 0; i < m; ++i) {
                // With nc = 4 and m = 8, i = 0 gives x = -0.5, k = 0 and f = 0.5, halfway between
                // the carried W[-1] and W[0]. The last i gives k = nc, so W[nc] is read from the
                // zero padding with f = 0.
                const double x = double((i + 1) * nc) / double(m) - 1.0;
                const long k = long(x + 1.0);
                const double f = x - double(k - 1);
                const int a = W[k - 1], d = W[k] - a;
                int v = a + int(d * f);
                v = v < -32767 ? -32767 : (v > 32767 ? 32767 : v);
                out.push_back(int16_t(v));
            }
        } else {
            if (m % 2) m -= 1;
            out.assign(size_t(m), 0);
            for (long i = 0; i < m / 2; ++i) {
                const double x = double((i + 1) * nc) / double(m) - 1.0;
                const long k = long(x + 1.0);
                const double f = x - double(k - 1);
                out[2 * i] = int16_t(W[2 * k - 2] + int((W[2 * k] - W[2 * k - 2]) * f));
                out[2 * i + 1] = int16_t(W[2 * k - 1] + int((W[2 * k + 1] - W[2 * k - 1]) * f));
            }
            if (m > 1 && nc > 1) {
                out[m - 2] = W[nc - 2];
                out[m - 1] = W[nc - 1];
            }
        }
        // What rounding m took or left moves to the next block: mono, r = 2 and blocks of 3 give m
        // = 2 with p = -1, then m = 1 with p = 0.
        if (sr_ != tr_) p = (double(nc) - r * double(m)) + p;
        const int16_t c0 = W[nc - 2], c1 = W[nc - 1];
        carry_[0] = c0;
        carry_[1] = c1;
        fifo.insert(fifo.end(), out.begin(), out.end());
    }

    int Pop(int16_t* d, int n) {
        if (n > int(fifo.size())) n = int(fifo.size());
        if (n < 0) n = 0;
        for (int i = 0; i < n; ++i) d[i] = fifo[size_t(i)];
        fifo.erase(fifo.begin(), fifo.begin() + n);
        return n;
    }

    std::vector<int16_t> fifo;
    double p = 0;

private:
    int sc_, tc_, sr_, tr_;
    int16_t carry_[2] = {0, 0};
};

}  // namespace qztest
