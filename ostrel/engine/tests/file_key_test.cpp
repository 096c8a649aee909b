// The key of a file item: what the search writes reads back whole, and nothing else does.

#include "file_key.h"

#include <gtest/gtest.h>

#include <string>

namespace zelvo::ostrel {
namespace {

TEST(FileKeyTest, WritesTheTimeChannelAndIndexAndReadsThemBack) {
    const struct {
        FileKey key;
        const char* text;
    } cases[] = {
        {{{9, 5, 7}, 1, 0}, "09_05_07#1-0"},
        {{{0, 0, 0}, 32, 7679}, "00_00_00#32-7679"},
        {{{23, 59, 59}, 4, 2147483647}, "23_59_59#4-2147483647"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.key.Format(), c.text);
        const auto read = FileKey::Parse(c.text);
        ASSERT_TRUE(read) << c.text;
        EXPECT_EQ(*read, c.key) << c.text;
    }
}

class FileKeyRefusal : public ::testing::TestWithParam<const char*> {};

TEST_P(FileKeyRefusal, IsNoKey) {
    EXPECT_FALSE(FileKey::Parse(GetParam())) << GetParam();
}

INSTANTIATE_TEST_SUITE_P(BadKeys, FileKeyRefusal,
                         ::testing::Values(
                             // no '#' or no '-'
                             "", "09_05_07", "09_05_07-1-0", "09_05_07#1", "09_05_07#10",
                             // a time that is not HH_MM_SS, or not a time of day
                             "9_05_07#1-0", "09:05:07#1-0", "09_5_07#1-0", "0a_05_07#1-0",
                             "24_00_00#1-0", "12_60_00#1-0", "12_00_60#1-0", "12_00_00_#1-0",
                             // a channel that names none of the 32
                             "09_05_07#0-0", "09_05_07#33-0", "09_05_07#-1-0", "09_05_07#+1-0",
                             "09_05_07#01-0", "09_05_07#-0",
                             // an index that is no count or does not fit
                             "09_05_07#1-", "09_05_07#1--1", "09_05_07#1-+1", "09_05_07#1-007",
                             "09_05_07#1-2147483648", "09_05_07#1-99999999999999999999",
                             // characters after the index
                             "09_05_07#1-0 ", "09_05_07#1-0x", "09_05_07#1-0-1", "09_05_07#1-0#2"));

}  // namespace
}  // namespace zelvo::ostrel
