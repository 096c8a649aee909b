#include <gtest/gtest.h>

#include "command_values.h"

namespace zelvo::pixmute {
namespace {

struct CommandCase {
    const char* line;
    const char* path;
    const char* save;
};

class CommandLineTest : public ::testing::TestWithParam<CommandCase> {};

TEST_P(CommandLineTest, ReadsPathAndSave) {
    const CommandCase& c = GetParam();
    CommandValues values;
    std::string error;
    ASSERT_TRUE(ParseCommandValues(c.line, &values, &error)) << error;
    EXPECT_EQ(values.path, c.path) << c.line;
    EXPECT_EQ(values.save, c.save) << c.line;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineTest,
    ::testing::Values(CommandCase{"/path=C:\\img\\a.jpg /save=D:\\out\\a.jpg", "C:\\img\\a.jpg",
                                  "D:\\out\\a.jpg"},
                      CommandCase{"/PATH=C:\\img\\a.jpg /save=b.jpg", "",
                                  "b.jpg"},  // keys keep their case
                      // The two paths run to the next key, spaces and slashes included.
                      CommandCase{"/path=C:\\My Images\\a.jpg", "C:\\My Images\\a.jpg", ""},
                      CommandCase{"/path=/home/me/a.jpg /save=/tmp/out_b.jpg", "/home/me/a.jpg",
                                  "/tmp/out_b.jpg"},
                      CommandCase{"/path=a.jpg /path=b.jpg", "b.jpg", ""},    // the later one wins
                      CommandCase{"/mode=1 /path=a.jpg", "a.jpg", ""},        // other keys skipped
                      CommandCase{"//path==a.jpg  /save=/b", "a.jpg", "/b"},  // runs of separators
                      CommandCase{"/save=s.jpg /path", "", "s.jpg"},  // a key without value ends it
                      CommandCase{"", "", ""}));

TEST(CommandLine, KeyWithoutValueLeavesEarlierValues) {
    CommandValues values;
    ASSERT_TRUE(ParseCommandValues("/path=a.jpg /save=b.jpg", &values, nullptr));
    ASSERT_TRUE(ParseCommandValues("/path", &values, nullptr));
    EXPECT_EQ(values.path, "a.jpg");
    EXPECT_EQ(values.save, "b.jpg");
}

TEST(CommandLine, ValuesLongerThanTheBufferAreRefusedNotCut) {
    const std::string fits(kMaxCommandValueChars, 'p');
    const std::string tooLong(kMaxCommandValueChars + 1, 'p');
    std::string wideFits;  // 259 characters of three UTF-8 bytes each
    for (size_t i = 0; i < kMaxCommandValueChars; ++i) wideFits += "가";

    CommandValues values;
    std::string error;
    ASSERT_TRUE(ParseCommandValues("/path=" + fits + " /save=" + wideFits, &values, &error))
        << error;
    EXPECT_EQ(values.path, fits);
    EXPECT_EQ(values.save, wideFits);

    for (const std::string& line : {"/save=" + tooLong, "/path=x.jpg /save=" + tooLong}) {
        CommandValues fresh;
        error.clear();
        EXPECT_FALSE(ParseCommandValues(line, &fresh, &error));
        EXPECT_NE(error.find("\"save\""), std::string::npos) << error;
        EXPECT_EQ(fresh.path, "");  // nothing is taken from a refused line
        EXPECT_EQ(fresh.save, "");
    }
    // Keys we do not read may be as long as they like.
    EXPECT_TRUE(ParseCommandValues("/other=" + tooLong, &values, &error));
}

}  // namespace
}  // namespace zelvo::pixmute
