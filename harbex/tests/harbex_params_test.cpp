#include "harbex_params.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "zelvo/test/sandbox.h"

namespace zelvo::harbex {
namespace {

struct CommandCase {
    const char* name;
    const char* line;
    std::string ip;
    int port;
    int tch;
    bool setup;
    std::string user;
};

class CommandLineTest : public ::testing::TestWithParam<CommandCase> {};

TEST_P(CommandLineTest, ParsesPairs) {
    const CommandCase& c = GetParam();
    const HarbexParams p = ParseCommandLine(c.line);
    EXPECT_EQ(p.ip, c.ip);
    EXPECT_EQ(p.port, c.port);
    EXPECT_EQ(p.tch, c.tch);
    EXPECT_EQ(p.setup, c.setup);
    EXPECT_EQ(p.user, c.user);
}

// Slashes, equals signs and spaces all separate tokens, which are then taken in pairs. "/user=ad
// min /port=9000 /tch=4" gives (user, ad), (min, port), (9000, tch) and a lone 4, so port and tch
// stay 0. A run of separators counts as one, so "/port= 77" yields 77. "/tch=x8" yields 0 because
// the value does not start with a number. For setup the presence of the key counts, not its value.
INSTANTIATE_TEST_SUITE_P(
    Harbex, CommandLineTest,
    ::testing::Values(
        CommandCase{"slashes", "/ip=10.1.2.3 /port=9000 /tch=16", "10.1.2.3", 9000, 16, false, ""},
        CommandCase{"spaces", "ip 10.1.2.3 port 9000 tch 16", "10.1.2.3", 9000, 16, false, ""},
        // "ad min" is cut at the space: "min" becomes a key and shifts the pairs after it.
        CommandCase{"value with space", "/user=ad min /port=9000 /tch=4", "localhost", 0, 0, false,
                    "ad"},
        CommandCase{"trailing key", "/port=9000 /tch", "localhost", 9000, 0, false, ""},
        CommandCase{"keys keep case", "/IP=10.9.9.9 /port=1", "localhost", 1, 0, false, ""},
        CommandCase{"setup 0 still on", "/setup=0", "localhost", 0, 0, true, ""},
        CommandCase{"later wins", "port=1 port=2", "localhost", 2, 0, false, ""},
        CommandCase{"avi skipped", "/avi=1 /tch=x8 /port= 77", "localhost", 77, 0, false, ""}),
    [](const auto& info) {
        std::string name = info.param.name;
        // Test names may hold only letters, digits and underscores, so "value with space" becomes
        // "value_with_space". The cast is needed because isalnum is undefined for negative char
        // values.
        for (char& ch : name) {
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        }
        return name;
    });

TEST(HarbexCommandLine, NumbersSaturateAndWiden) {
    const HarbexParams p = ParseCommandLine(
        "port=99999999999 tch=-5 st=-100 et=4294967296 dateIndex=65538 passwd=s3cret");
    EXPECT_EQ(p.port, INT32_MAX);
    EXPECT_EQ(p.tch, -5);
    EXPECT_EQ(p.st, -100);       // a signed 32-bit value widened with its sign
    EXPECT_EQ(p.et, INT32_MAX);  // beyond the 32-bit range: saturated
    EXPECT_EQ(p.dateIndex, 2);   // the low 16 bits
    EXPECT_EQ(p.passwd, "s3cret");
    // The number of channel boxes is clamped to 0 to 32: -5 gives 0, 40 gives 32, and 16 passes
    // unchanged.
    EXPECT_EQ(ChannelBoxCount(p.tch), 0);
    EXPECT_EQ(ChannelBoxCount(40), 32);
    EXPECT_EQ(ChannelBoxCount(16), 16);
}

// The default span is computed in local time: each case fixes the zone.
class HarbexDefaultSpan : public ::testing::Test {
  protected:
    void SetUp() override {
        // The value is copied into a string because the pointer from getenv may become invalid
        // once setenv changes the variable.
        if (const char* tz = std::getenv("TZ")) m_oldTz = tz;
        ::setenv("TZ", "Europe/Berlin", 1);
        ::tzset();
    }
    void TearDown() override {
        // An empty optional means TZ was not set at all. That differs from an empty value, so the
        // variable is removed rather than set to "".
        if (m_oldTz) {
            ::setenv("TZ", m_oldTz->c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }
    std::optional<std::string> m_oldTz;
};

TEST_F(HarbexDefaultSpan, NoSpanIsToday) {
    HarbexParams p = ParseCommandLine("st=0");
    // 2015-01-27 09:05:00 in Berlin (UTC+1) is 08:05:00 UTC.
    CompleteDefaultSpan(p, 1422345900);
    // Local midnight in Berlin is 23:00 UTC of the day before. The end lies 86399 seconds later,
    // which makes the span inclusive of its last second.
    EXPECT_EQ(p.st, 1422313200);  // 2015-01-27 00:00:00 local
    EXPECT_EQ(p.et, 1422399599);  // 2015-01-27 23:59:59 local
}

TEST_F(HarbexDefaultSpan, StartAloneEndsAtEndOfItsDay) {
    HarbexParams p = ParseCommandLine("st=1437980700");  // 2015-07-27 09:05:00 local (UTC+2)
    // A current time of 0 lies in 1970, so the expected end can only come from the day of st. From
    // 09:05:00 to 23:59:59 is 53699 seconds, and 1437980700 + 53699 = 1438034399.
    CompleteDefaultSpan(p, 0);
    EXPECT_EQ(p.st, 1437980700);
    EXPECT_EQ(p.et, 1438034399);  // 2015-07-27 23:59:59 local, daylight saving applied
}

TEST_F(HarbexDefaultSpan, GivenEndIsKept) {
    HarbexParams p = ParseCommandLine("st=1437980700 et=1437984300");
    CompleteDefaultSpan(p, 0);
    EXPECT_EQ(p.et, 1437984300);
}

TEST(HarbexTextsPath, FolderAboveProgramFolder) {
    // The path is cut at its second slash from the end, which removes the program and its folder.
    // If there is no such slash, or the cut would leave nothing as with "/bin/Harbex", the whole
    // path is used as the folder.
    EXPECT_EQ(TextsFilePath("/opt/zelvo/bin/Harbex"), "/opt/zelvo/playback.string.ini");
    EXPECT_EQ(TextsFilePath("/bin/Harbex"), "/bin/Harbex/playback.string.ini");  // one '/' met
    EXPECT_EQ(TextsFilePath("Harbex"), "Harbex/playback.string.ini");
    EXPECT_EQ(TextsFilePath("a/b/Harbex"), "a/playback.string.ini");
}

TEST(HarbexPassword, ReadFromInputAsOneLine) {
    const struct {
        std::string input;
        bool read;
        std::string password;
    } cases[] = {
        {"s3cret\nsecond line\n", true, "s3cret"},
        {"with spaces / and = signs\r\n", true, "with spaces / and = signs"},
        {"no line end", true, "no line end"},
        {"\n", true, ""},
        {"", false, "unchanged"},
    };
    for (const auto& c : cases) {
        // The stream reads straight from this buffer, so the copy has to be writable and must live
        // until fclose.
        std::string buffer = c.input;
        // A zero-length stream may be refused by fmemopen, so the empty case opens one byte, the
        // string's terminator, and consumes it below.
        std::FILE* in = ::fmemopen(buffer.data(), buffer.size() + (buffer.empty() ? 1 : 0), "r");
        ASSERT_NE(in, nullptr);
        if (buffer.empty()) std::fgetc(in);  // an empty stream: already at its end
        // The preset value shows that a failed read leaves the password alone, whereas an empty
        // line succeeds and clears it.
        std::string password = "unchanged";
        EXPECT_EQ(ReadPassword(in, &password), c.read) << c.input;
        EXPECT_EQ(password, c.password) << c.input;
        std::fclose(in);
    }
}

}  // namespace
}  // namespace zelvo::harbex
