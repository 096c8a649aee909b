// The SHA-256 made while a file's blocks are written, against sha256sum of the file.

#include "file_digest.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "zelvo/test/sandbox.h"

namespace zelvo::ostrel {
namespace {

class FileDigestTest : public zelvo::test::SandboxedTest {};

std::string Sha256sum(const std::filesystem::path& file) {
    std::FILE* pipe = ::popen(("sha256sum '" + file.string() + "'").c_str(), "r");
    if (pipe == nullptr) return {};
    char line[200] = {};
    const bool read = std::fgets(line, sizeof line, pipe) != nullptr;
    ::pclose(pipe);
    return read ? std::string(line, 64) : std::string();
}

// Bytes that differ from block to block, so that a block added twice or left out shows.
std::string Content(size_t size) {
    std::string bytes(size, '\0');
    uint32_t x = 2463534242u;
    for (char& c : bytes) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = static_cast<char>(x);
    }
    return bytes;
}

TEST_F(FileDigestTest, FreshAndResumedFilesHashAsSha256sumDoes) {
    struct Case {
        const char* name;
        size_t size;
        size_t kept;   // already in the file when the digest begins (a resume)
        size_t chunk;  // bytes per Add
    };
    for (const Case& c : {Case{"empty", 0, 0, 16384}, Case{"one byte", 1, 0, 16384},
                          Case{"three blocks", 40000, 0, 16384},
                          Case{"resumed after two blocks", 40000, 32768, 16384},
                          Case{"resumed, odd chunks", (1 << 20) + 5, size_t{5} * 16384, 1000},
                          Case{"whole file kept", 50000, 50000, 16384}}) {
        SCOPED_TRACE(c.name);
        const std::string bytes = Content(c.size);
        const auto path = WriteFile("file.avi", bytes.substr(0, c.kept));
        CFileDigest digest;
        ASSERT_TRUE(digest.Begin(path.string(), static_cast<int64_t>(c.kept)));
        for (size_t at = c.kept; at < c.size; at += c.chunk) {
            const size_t n = std::min(c.chunk, c.size - at);
            digest.Add(reinterpret_cast<const uint8_t*>(bytes.data() + at), n);
        }
        WriteFile("file.avi", bytes);
        EXPECT_EQ(digest.Finish(), Sha256sum(path));
        EXPECT_FALSE(digest.Running());
        EXPECT_EQ(digest.Finish(), "");  // once only
    }
}

TEST_F(FileDigestTest, AnAbandonedDigestStartsAfreshAndAMissingKeptPartFails) {
    const std::string bytes = Content(20000);
    const auto path = WriteFile("file.avi", bytes);
    CFileDigest digest;
    ASSERT_TRUE(digest.Begin(path.string(), 0));
    digest.Add(reinterpret_cast<const uint8_t*>("stale"), 5);
    digest.Abandon();
    EXPECT_FALSE(digest.Running());
    ASSERT_TRUE(digest.Begin(path.string(), 0));
    digest.Add(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    EXPECT_EQ(digest.Finish(), Sha256sum(path));

    EXPECT_FALSE(digest.Begin((Sandbox() / "missing.avi").string(), 100));
    EXPECT_FALSE(digest.Running());
    EXPECT_FALSE(digest.Begin(path.string(), 30000));  // more kept than the file holds
}

}  // namespace
}  // namespace zelvo::ostrel
