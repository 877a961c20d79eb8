// SPDX-License-Identifier: BSD-2-Clause
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "QZ_Resource.h"
#include "platform/resource.h"
#include "watermark/png_resource.h"

namespace {

using qz::platform::FindResource;
using qz::platform::Resource;

const unsigned char kA[] = {1, 2, 3};
const unsigned char kB[] = {4, 5, 6, 7};

TEST(ResourceRegistry, FindsWhatWasRegisteredWithItsSize) {
    ASSERT_EQ(QZRegisterResource(nullptr, L"TEST", L"FIND", kA, sizeof kA), 1);
    Resource r;
    ASSERT_TRUE(FindResource(nullptr, L"TEST", L"FIND", &r));
    EXPECT_EQ(r.data, kA);
    EXPECT_EQ(r.size, sizeof kA);
    EXPECT_FALSE(FindResource(nullptr, L"OTHER", L"FIND", &r));
    EXPECT_FALSE(FindResource(nullptr, L"TEST", L"FIND2", &r));
}

TEST(ResourceRegistry, NamesAreCaseSensitiveAndIdentifiersCompareByValue) {
    QZRegisterResource(nullptr, L"TEST", L"Case", kA, sizeof kA);
    QZRegisterResource(nullptr, L"TEST", QZ_MAKEINTRESOURCE(7), kB, sizeof kB);
    Resource r;
    EXPECT_FALSE(FindResource(nullptr, L"TEST", L"CASE", &r));
    EXPECT_FALSE(FindResource(nullptr, L"test", L"Case", &r));
    ASSERT_TRUE(FindResource(nullptr, L"TEST", QZ_MAKEINTRESOURCE(7), &r));
    EXPECT_EQ(r.data, kB);
    EXPECT_FALSE(FindResource(nullptr, L"TEST", QZ_MAKEINTRESOURCE(8), &r));
    EXPECT_FALSE(FindResource(nullptr, L"TEST", L"7", &r));
    // A name string read through another pointer still matches.
    const std::wstring copy = L"Case";
    EXPECT_TRUE(FindResource(nullptr, L"TEST", copy.c_str(), &r));
}

TEST(ResourceRegistry, NullModuleAndTheProgramHandleAreTheSameModule) {
    void* program = dlopen(nullptr, RTLD_NOW);
    ASSERT_NE(program, nullptr);
    QZRegisterResource(program, L"TEST", L"MAIN", kA, sizeof kA);
    Resource r;
    EXPECT_TRUE(FindResource(nullptr, L"TEST", L"MAIN", &r));
    QZRegisterResource(nullptr, L"TEST", L"MAIN2", kA, sizeof kA);
    EXPECT_TRUE(FindResource(program, L"TEST", L"MAIN2", &r));

    // Another module's resources are its own.
    int token = 0;
    void* plugin = &token;
    QZRegisterResource(plugin, L"TEST", L"PLUGIN", kB, sizeof kB);
    EXPECT_TRUE(FindResource(plugin, L"TEST", L"PLUGIN", &r));
    EXPECT_FALSE(FindResource(nullptr, L"TEST", L"PLUGIN", &r));
    EXPECT_FALSE(FindResource(plugin, L"TEST", L"MAIN", &r));
    dlclose(program);
}

TEST(ResourceRegistry, RegisteringAgainReplacesAndNullDataRemoves) {
    QZRegisterResource(nullptr, L"TEST", L"SWAP", kA, sizeof kA);
    QZRegisterResource(nullptr, L"TEST", L"SWAP", kB, sizeof kB);
    Resource r;
    ASSERT_TRUE(FindResource(nullptr, L"TEST", L"SWAP", &r));
    EXPECT_EQ(r.data, kB);
    EXPECT_EQ(r.size, sizeof kB);
    QZRegisterResource(nullptr, L"TEST", L"SWAP", nullptr, 0);
    EXPECT_FALSE(FindResource(nullptr, L"TEST", L"SWAP", &r));
}

TEST(ResourceRegistry, NullTypeOrNameIsRefused) {
    EXPECT_EQ(QZRegisterResource(nullptr, nullptr, L"X", kA, sizeof kA), 0);
    EXPECT_EQ(QZRegisterResource(nullptr, L"TEST", nullptr, kA, sizeof kA), 0);
    Resource r;
    EXPECT_FALSE(FindResource(nullptr, L"TEST", nullptr, &r));
    EXPECT_FALSE(FindResource(nullptr, nullptr, L"X", &r));
}

class PngResource : public testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/qz_png_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        path_ = dir_ + "/out.png";
        for (size_t i = 0; i < data_.size(); ++i) data_[i] = uint8_t(i * 7 + 3);
    }
    void TearDown() override {
        std::remove(path_.c_str());
        std::remove(dir_.c_str());
        QZRegisterResource(nullptr, L"PNG", L"PICTURE", nullptr, 0);
    }
    std::wstring WidePath() const { return std::wstring(path_.begin(), path_.end()); }
    std::vector<uint8_t> ReadFile() const {
        std::ifstream in(path_, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }
    bool FileExists() const { return std::ifstream(path_).good(); }

    std::string dir_, path_;
    std::vector<uint8_t> data_ = std::vector<uint8_t>(qz::kPngResourceBytes + 100);
};

TEST_F(PngResource, WritesTheFirst16088BytesReplacingAnExistingFile) {
    std::ofstream(path_, std::ios::binary) << std::string(20000, 'x');
    QZRegisterResource(nullptr, L"PNG", L"PICTURE", data_.data(), data_.size());
    EXPECT_EQ(qz::WritePngResourceToFile(nullptr, L"PICTURE", WidePath().c_str()), 1);
    const std::vector<uint8_t> written = ReadFile();
    ASSERT_EQ(written.size(), 16088u);
    EXPECT_TRUE(std::equal(written.begin(), written.end(), data_.begin()));
}

TEST_F(PngResource, ExactLengthIsEnough) {
    QZRegisterResource(nullptr, L"PNG", L"PICTURE", data_.data(), qz::kPngResourceBytes);
    EXPECT_EQ(qz::WritePngResourceToFile(nullptr, L"PICTURE", WidePath().c_str()), 1);
    EXPECT_EQ(ReadFile().size(), 16088u);
}

TEST_F(PngResource, RefusesMissingShortOrWronglyTypedResources) {
    EXPECT_EQ(qz::WritePngResourceToFile(nullptr, L"PICTURE", WidePath().c_str()), 0);
    QZRegisterResource(nullptr, L"Y41A", L"PICTURE", data_.data(), data_.size());
    EXPECT_EQ(qz::WritePngResourceToFile(nullptr, L"PICTURE", WidePath().c_str()), 0);
    QZRegisterResource(nullptr, L"Y41A", L"PICTURE", nullptr, 0);
    QZRegisterResource(nullptr, L"PNG", L"PICTURE", data_.data(), qz::kPngResourceBytes - 1);
    EXPECT_EQ(qz::WritePngResourceToFile(nullptr, L"PICTURE", WidePath().c_str()), 0);
    EXPECT_FALSE(FileExists());
}

TEST_F(PngResource, UnwritablePathGivesZero) {
    QZRegisterResource(nullptr, L"PNG", L"PICTURE", data_.data(), data_.size());
    const std::wstring missingDir = std::wstring(dir_.begin(), dir_.end()) + L"/no/such/dir/out.png";
    EXPECT_EQ(qz::WritePngResourceToFile(nullptr, L"PICTURE", missingDir.c_str()), 0);
    EXPECT_EQ(qz::WritePngResourceToFile(nullptr, L"PICTURE", nullptr), 0);
    EXPECT_EQ(qz::WritePngResourceToFile(nullptr, L"PICTURE", L""), 0);
}

}  // namespace
