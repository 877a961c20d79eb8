// SPDX-License-Identifier: BSD-2-Clause
// Files, paths and byte builders for the snapshot tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace snaptest {

namespace fs = std::filesystem;

// A fresh directory per test, removed afterwards.
class TempDir {
public:
    TempDir() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string("qz_snapshot_") + info->test_suite_name() + "_" + info->name();
        for (char& c : name)
            if (c == '/') c = '_';
        dir_ = fs::temp_directory_path() / name;
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    fs::path operator/(const std::string& file) const { return dir_ / file; }
    const fs::path& path() const { return dir_; }

private:
    fs::path dir_;
};

inline std::vector<uint8_t> ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Little-endian byte builder for expected files.
struct Bytes {
    std::vector<uint8_t> v;
    Bytes& u8(uint8_t x) {
        v.push_back(x);
        return *this;
    }
    Bytes& u16(uint32_t x) { return u8(uint8_t(x)).u8(uint8_t(x >> 8)); }
    Bytes& u32(uint32_t x) { return u16(x).u16(x >> 16); }
    Bytes& fill(size_t n, uint8_t x) {
        v.insert(v.end(), n, x);
        return *this;
    }
    Bytes& append(const uint8_t* p, size_t n) {
        v.insert(v.end(), p, p + n);
        return *this;
    }
};

// The file and info headers of a BMP as the writer lays them out.
inline Bytes BmpHeaders(int32_t w, int32_t h, int bits, uint32_t imageSize, uint32_t tableSize) {
    Bytes b;
    const uint32_t headerSize = 40 + tableSize;
    b.u8('B').u8('M').u32(14 + headerSize + imageSize).u16(0).u16(0).u32(14 + headerSize);
    b.u32(40).u32(uint32_t(w)).u32(uint32_t(h)).u16(1).u16(uint32_t(bits)).u32(0).u32(imageSize);
    b.u32(0).u32(0).u32(0).u32(0);
    b.fill(tableSize, 0);
    return b;
}

}  // namespace snaptest
