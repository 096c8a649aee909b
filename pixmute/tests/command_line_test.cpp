#include <gtest/gtest.h>

#include "pixmute_app.h"

namespace pixmute {
namespace {

struct CommandCase {
    const char* line;
    const char* path;
    const char* save;
};

class CommandLineTest : public ::testing::TestWithParam<CommandCase> {};

TEST_P(CommandLineTest, ReadsPathAndSave) {
    const CommandCase& c = GetParam();
    CPixmuteApp app("Pixmute");
    std::string error;
    ASSERT_TRUE(app.ParseCommandLine(c.line, &error)) << error;
    EXPECT_EQ(app.Path(), c.path) << c.line;
    EXPECT_EQ(app.Save(), c.save) << c.line;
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
    CPixmuteApp app("Pixmute");
    ASSERT_TRUE(app.ParseCommandLine("/path=a.jpg /save=b.jpg", nullptr));
    ASSERT_TRUE(app.ParseCommandLine("/path", nullptr));
    EXPECT_EQ(app.Path(), "a.jpg");
    EXPECT_EQ(app.Save(), "b.jpg");
}

TEST(CommandLine, ValuesLongerThanTheBufferAreRefusedNotCut) {
    const std::string fits(kMaxCommandValueChars, 'p');
    const std::string tooLong(kMaxCommandValueChars + 1, 'p');
    std::string wideFits;  // 259 characters of three UTF-8 bytes each
    for (size_t i = 0; i < kMaxCommandValueChars; ++i) wideFits += "가";

    CPixmuteApp app("Pixmute");
    std::string error;
    ASSERT_TRUE(app.ParseCommandLine("/path=" + fits + " /save=" + wideFits, &error)) << error;
    EXPECT_EQ(app.Path(), fits);
    EXPECT_EQ(app.Save(), wideFits);

    for (const std::string& line : {"/save=" + tooLong, "/path=x.jpg /save=" + tooLong}) {
        CPixmuteApp fresh("Pixmute");
        error.clear();
        EXPECT_FALSE(fresh.ParseCommandLine(line, &error));
        EXPECT_NE(error.find("\"save\""), std::string::npos) << error;
        EXPECT_EQ(fresh.Path(), "");  // nothing is taken from a refused line
        EXPECT_EQ(fresh.Save(), "");
    }
    // Keys we do not read may be as long as they like.
    EXPECT_TRUE(app.ParseCommandLine("/other=" + tooLong, &error));
}

}  // namespace
}  // namespace pixmute
