// SPDX-License-Identifier: BSD-2-Clause
// The variant-check harness: every vector level against the C rows, on
// guarded buffers, from a seed that each failure reports, with the first
// differing byte named by plane, row and column.
//
//   TEST(Family, Check) {
//       QZ_REQUIRE_FAST_LEVELS();
//       checkasm::SeededRng rng(7);             // QZ_CHECKASM_SEED=n overrides 7
//       checkasm::GuardedBuffer ref(n, rng);    // random contents, guard pattern around
//       checkasm::GuardedBuffer fast = ref;
//       checkasm::AtLevel(KernelLevel::kReference, [&] { op(ref.data()); });
//       for (KernelLevel level : checkasm::FastLevels()) {
//           checkasm::AtLevel(level, [&] { op(fast.data()); });
//           ASSERT_TRUE(checkasm::SameBytes(ref, fast, layout)) << checkasm::LevelName(level);
//       }
//   }
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "checkasm/levels.h"

namespace checkasm {

// Skips a test that has nothing to compare (reference forced, or no vector unit).
#define QZ_REQUIRE_FAST_LEVELS() \
    if (::checkasm::FastLevels().empty()) GTEST_SKIP() << "reference kernels only (forced or no vector unit)"

// A generator from a fixed seed, or from QZ_CHECKASM_SEED when it is set;
// while it lives, every failure message names the seed.
class SeededRng : public std::mt19937 {
public:
    // The trace points at the line that made the generator.
    explicit SeededRng(uint32_t seed, const char* file = __builtin_FILE(), int line = __builtin_LINE())
        : SeededRng(Chosen(seed), file, line, 0) {}
    uint32_t InitialSeed() const { return seed_; }
    SeededRng(const SeededRng&) = delete;
    SeededRng& operator=(const SeededRng&) = delete;

private:
    SeededRng(uint32_t seed, const char* file, int line, int)
        : std::mt19937(seed), seed_(seed), trace_(file, line, "seed " + std::to_string(seed)) {}
    static uint32_t Chosen(uint32_t seed) {
        const char* v = std::getenv("QZ_CHECKASM_SEED");
        return v != nullptr && *v != '\0' ? uint32_t(std::strtoul(v, nullptr, 0)) : seed;
    }
    uint32_t seed_;
    ::testing::ScopedTrace trace_;
};

// One plane (or any run of rows) inside a buffer, for naming a difference.
struct Plane {
    std::string name;
    size_t offset;    // of its first byte, from the buffer's data()
    size_t rowBytes;  // bytes of a row that belong to the plane
    size_t rows;
    size_t stride;
};
using Layout = std::vector<Plane>;

// size bytes between two runs of guard bytes in a pattern no kernel writes
// by chance; the contents start as fill, or random.
class GuardedBuffer {
public:
    static constexpr size_t kGuard = 64;

    explicit GuardedBuffer(size_t size, uint8_t fill = 0) : size_(size), bytes_(size + 2 * kGuard, fill) {
        for (size_t i = 0; i < kGuard; ++i) bytes_[i] = bytes_[kGuard + size_ + i] = GuardByte(i);
    }
    GuardedBuffer(size_t size, std::mt19937& rng) : GuardedBuffer(size) { FillRandom(rng); }

    uint8_t* data() { return bytes_.data() + kGuard; }
    const uint8_t* data() const { return bytes_.data() + kGuard; }
    size_t size() const { return size_; }
    uint8_t& operator[](size_t i) { return data()[i]; }
    uint8_t operator[](size_t i) const { return data()[i]; }

    void FillRandom(std::mt19937& rng) {
        for (size_t i = 0; i < size_; ++i) data()[i] = uint8_t(rng());
    }
    // Contents without the guards, and the whole buffer with them.
    std::vector<uint8_t> Contents() const { return std::vector<uint8_t>(data(), data() + size_); }
    const std::vector<uint8_t>& raw() const { return bytes_; }

    // The first guard byte that is not what it was, or -1 (before: -1 - k).
    long FirstBrokenGuard() const {
        for (size_t i = 0; i < kGuard; ++i) {
            if (bytes_[kGuard - 1 - i] != GuardByte(kGuard - 1 - i)) return -1 - long(i);
            if (bytes_[kGuard + size_ + i] != GuardByte(i)) return long(i);
        }
        return kIntact;
    }
    bool Intact() const { return FirstBrokenGuard() == kIntact; }

    static constexpr long kIntact = std::numeric_limits<long>::max();  // no guard offset; long is 32-bit on wasm32

private:
    static uint8_t GuardByte(size_t i) { return uint8_t(0xA5 ^ (i * 29)); }

    size_t size_;
    std::vector<uint8_t> bytes_;
};

// Where byte at lies: "plane U, row 3, column 17", or its offset outside every plane.
inline std::string Locate(size_t at, const Layout& layout) {
    std::ostringstream s;
    for (const Plane& p : layout) {
        if (at < p.offset || p.rows == 0) continue;
        const size_t rel = at - p.offset, row = rel / p.stride, column = rel % p.stride;
        if (row < p.rows && column < p.rowBytes) {
            s << "plane " << p.name << ", row " << row << ", column " << column;
            return s.str();
        }
    }
    s << "byte " << at << (layout.empty() ? "" : " (outside the planes)");
    return s.str();
}

// expected and actual byte for byte, with the first difference located.
inline ::testing::AssertionResult SameBytes(const uint8_t* expected, const uint8_t* actual, size_t size,
                                            const Layout& layout = {}) {
    for (size_t i = 0; i < size; ++i)
        if (expected[i] != actual[i])
            return ::testing::AssertionFailure() << "first difference at " << Locate(i, layout) << ": expected "
                                                 << int(expected[i]) << ", got " << int(actual[i]);
    return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult SameBytes(const std::vector<uint8_t>& expected, const std::vector<uint8_t>& actual,
                                            const Layout& layout = {}) {
    if (expected.size() != actual.size())
        return ::testing::AssertionFailure() << "sizes differ: " << expected.size() << " and " << actual.size();
    return SameBytes(expected.data(), actual.data(), expected.size(), layout);
}

// The contents of two guarded buffers, and the guards of both intact.
inline ::testing::AssertionResult SameBytes(const GuardedBuffer& expected, const GuardedBuffer& actual,
                                            const Layout& layout = {}) {
    for (const GuardedBuffer* b : {&expected, &actual}) {
        const long broken = b->FirstBrokenGuard();
        if (broken != GuardedBuffer::kIntact)
            return ::testing::AssertionFailure()
                   << (b == &expected ? "expected" : "actual") << " buffer: guard byte "
                   << (broken < 0 ? -broken : broken + 1) << (broken < 0 ? " before" : " after") << " it written";
    }
    if (expected.size() != actual.size())
        return ::testing::AssertionFailure() << "sizes differ: " << expected.size() << " and " << actual.size();
    return SameBytes(expected.data(), actual.data(), expected.size(), layout);
}

// check(table, cTable) for the family's own table of every fast level (a
// level where the family has no variant of its own has nothing to check).
template <class Table, class Check>
void ForEachVectorTable(const qz::KernelFamily<Table>& family, Check check) {
    const Table& c = *family.AtLevel(KernelLevel::kReference);
    for (KernelLevel level : FastLevels())
        if (const Table* table = family.AtLevel(level)) {
            SCOPED_TRACE(LevelName(level));
            check(*table, c);
        }
}

// A plane of rows x rowBytes at offset with its stride.
inline Plane PlaneAt(std::string name, size_t offset, size_t rowBytes, size_t rows, size_t stride) {
    return Plane{std::move(name), offset, rowBytes, rows, stride};
}

}  // namespace checkasm
