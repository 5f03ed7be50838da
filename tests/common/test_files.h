#pragma once
// Small file helpers shared by the tests that work on real files in a temporary directory.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <sys/stat.h>
#include <vector>

namespace kes::testfiles {

// A fresh directory below the test temp dir, with its final "/"; empty when it cannot be made.
inline std::string MakeTempDir(const std::string& prefix = "kes") {
    std::string t = ::testing::TempDir() + prefix + "_XXXXXX";
    std::vector<char> buf(t.begin(), t.end());
    buf.push_back('\0');
    if (!::mkdtemp(buf.data())) return {};
    return std::string(buf.data()) + "/";
}

// The same without the final "/". Ends the test program when the directory cannot be made:
// a test going on with an empty path would write its files into the root directory.
inline std::string MakeTempPath(const std::string& prefix = "kes") {
    std::string d = MakeTempDir(prefix);
    if (d.empty()) {
        std::fprintf(stderr, "cannot make a temporary directory in %s\n", ::testing::TempDir().c_str());
        std::abort();
    }
    d.pop_back();
    return d;
}

inline void PutFile(const std::string& path, const std::string& bytes = "x") {
    std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string GetFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline bool Exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// A test with a fresh temporary directory of its own in dir (ending in "/"), removed afterwards.
class TempDirTest : public ::testing::Test {
protected:
    explicit TempDirTest(std::string prefix) : Prefix(std::move(prefix)) {}
    void SetUp() override {
        dir = MakeTempDir(Prefix);
        ASSERT_FALSE(dir.empty());
    }
    void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }
    std::string dir;

private:
    std::string Prefix;
};

}  // namespace kes::testfiles
