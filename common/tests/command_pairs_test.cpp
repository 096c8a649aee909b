#include "zelvo/command_pairs.h"

#include <gtest/gtest.h>

namespace zelvo {
namespace {

using Pairs = std::vector<CommandPair>;

struct PairsCase {
    const char* text;
    Pairs expected;
};

class SplitCommandPairsTest : public ::testing::TestWithParam<PairsCase> {};

TEST_P(SplitCommandPairsTest, SplitsAsTheProgramsExpect) {
    EXPECT_EQ(SplitCommandPairs(GetParam().text), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    EdgeCases, SplitCommandPairsTest,
    ::testing::Values(
        // Export tool: slash/equals form and the same pairs with spaces.
        PairsCase{"/ip=10.1.2.3 /port=9000 /tch=16",
                  {{"ip", "10.1.2.3"}, {"port", "9000"}, {"tch", "16"}}},
        PairsCase{"ip 10.1.2.3 port 9000", {{"ip", "10.1.2.3"}, {"port", "9000"}}},
        // A value with a separator is cut; its remainder shifts the pairing.
        PairsCase{"/name=My DVR/ip=1.2.3.4", {{"name", "My"}, {"DVR", "ip"}}},
        // A trailing key without a value is dropped.
        PairsCase{"/ip=1.2.3.4 /port", {{"ip", "1.2.3.4"}}},
        // Keys keep their case; matching is the caller's.
        PairsCase{"/IP=1.2.3.4", {{"IP", "1.2.3.4"}}},
        // Image tool: both keys; a path with a space.
        PairsCase{"/path=C:\\img\\a.jpg /save=D:\\out\\a.jpg",
                  {{"path", "C:\\img\\a.jpg"}, {"save", "D:\\out\\a.jpg"}}},
        PairsCase{"/path", {}},
        // Time client: /show=true, show true, /flag /show=true, /show alone.
        PairsCase{"/show=true", {{"show", "true"}}}, PairsCase{"show true", {{"show", "true"}}},
        PairsCase{"/flag /show=true", {{"flag", "show"}}}, PairsCase{"/show", {}},
        // Runs of separators never make empty tokens.
        PairsCase{"//a==b  //c=d//", {{"a", "b"}, {"c", "d"}}}, PairsCase{"", {}},
        PairsCase{" / = ", {}},
        // Pairs without any slash or equals sign; an odd token count drops the last.
        PairsCase{"setup 0 st 100 x", {{"setup", "0"}, {"st", "100"}}},
        // A later pair for the same key comes later; the caller lets it override.
        PairsCase{"/show=a /show=b", {{"show", "a"}, {"show", "b"}}},
        // Only '/', '=' and space separate: tabs and other blanks belong to the token.
        PairsCase{"/a=b\tc /d=e\r", {{"a", "b\tc"}, {"d", "e\r"}}},
        // Quotes are not special: a quoted path with a space is still cut at the space.
        PairsCase{"/path=\"C:\\My Images\\a.jpg\"", {{"path", "\"C:\\My"}}},
        // Backslashes and colons are ordinary characters; so are 8-bit bytes.
        PairsCase{"/ip=::1 /path=\\\\server\\share",
                  {{"ip", "::1"}, {"path", "\\\\server\\share"}}},
        PairsCase{"/name=\xED\x95\x9C\xEA\xB8\x80", {{"name", "\xED\x95\x9C\xEA\xB8\x80"}}}));

TEST(SplitCommandPairs, PathWithSpaceLeavesTheRemainderAsAKeyWithoutValue) {
    // "Images\a.jpg" has no value token behind it, so the scan ends with one pair.
    const Pairs pairs = SplitCommandPairs("/path=C:\\My Images\\a.jpg");
    ASSERT_EQ(pairs.size(), 1u);
    EXPECT_EQ(pairs[0], (CommandPair{"path", "C:\\My"}));
}

TEST(SplitCommandPairs, NulBytesAreOrdinaryCharacters) {
    const Pairs pairs = SplitCommandPairs(std::string_view("/a=b\0c", 6));
    ASSERT_EQ(pairs.size(), 1u);
    EXPECT_EQ(pairs[0].second, std::string("b\0c", 3));
}

TEST(JoinCommandLine, JoinsArgumentsWithSpaces) {
    char prog[] = "prog", a[] = "/ip=1", b[] = "port", c[] = "2";
    char* argv[] = {prog, a, b, c};
    EXPECT_EQ(JoinCommandLine(4, argv), "/ip=1 port 2");
    EXPECT_EQ(JoinCommandLine(1, argv), "");
}

TEST(JoinCommandLine, AnArgumentWithASpaceIsCutLikeOnThePlatform) {
    // The shell has already removed the quotes; the joined text is cut at the space.
    char prog[] = "Pixmute", path[] = "/path=C:\\My Images\\a.jpg", save[] = "/save=b.jpg";
    char* argv[] = {prog, path, save};
    EXPECT_EQ(SplitCommandPairs(JoinCommandLine(3, argv)),
              (Pairs{{"path", "C:\\My"}, {"Images\\a.jpg", "save"}}));
}

TEST(SplitCommandPairs, PathKeysTakeTheirValuesWhole) {
    const std::vector<std::string_view> keys = {"path", "save"};
    const struct {
        const char* text;
        Pairs expected;
    } cases[] = {
        {"/path=/home/me/a.jpg", {{"path", "/home/me/a.jpg"}}},
        {"/path=/home/me/a.jpg /save=/tmp/out/b.jpg",
         {{"path", "/home/me/a.jpg"}, {"save", "/tmp/out/b.jpg"}}},
        {"/save=/tmp/b.jpg/path=/x/a.jpg", {{"save", "/tmp/b.jpg"}, {"path", "/x/a.jpg"}}},
        // The backslash form keeps working.
        {"/path=\\home\\me\\a.jpg", {{"path", "\\home\\me\\a.jpg"}}},
        // Spaces and '=' inside the value belong to it; trailing spaces do not.
        {"/path=/home/me/My Images/a=b.jpg  ", {{"path", "/home/me/My Images/a=b.jpg"}}},
        // "/key=" of an unknown key is part of the path.
        {"/path=/srv/x/id=3/a.jpg", {{"path", "/srv/x/id=3/a.jpg"}}},
        // Other keys still split as before.
        {"/other=1 /path=/a.jpg", {{"other", "1"}, {"path", "/a.jpg"}}},
        // Without a value the scan ends.
        {"/path=", {}},
        {"/path= /save=/b.jpg", {}},
        {"path /a.jpg", {{"path", "/a.jpg"}}},
        // A key standing alone ends the value before it, and the scan.
        {"/save=/tmp/s.jpg /path", {{"save", "/tmp/s.jpg"}}},
    };
    for (const auto& c : cases) EXPECT_EQ(SplitCommandPairs(c.text, keys), c.expected) << c.text;
}

TEST(WipeCommandValues, OverwritesTheValuesInArgvOnly) {
    const struct {
        std::vector<std::string> args;
        std::vector<std::string> wiped;
    } cases[] = {
        {{"/ip=1.2.3.4", "/passwd=TopSecret9"}, {"/ip=1.2.3.4", "/passwd=xxxxxxxxxx"}},
        {{"passwd", "s3cret", "/user=admin"}, {"passwd", "xxxxxx", "/user=admin"}},
        {{"/passwd=a", "/passwd=bb"}, {"/passwd=x", "/passwd=xx"}},
        // The value is the token, as the tool reads it: it ends at '/', '=' or space.
        {{"/passwd=ab/cd"}, {"/passwd=xx/cd"}},
        {{"/user=passwd", "/tch=4"}, {"/user=passwd", "/tch=4"}},  // a value, not the key
        {{"/passwd"}, {"/passwd"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> storage = c.args;
        std::vector<char*> argv = {const_cast<char*>("Harbex")};
        for (std::string& a : storage) argv.push_back(a.data());
        const std::string before = JoinCommandLine(static_cast<int>(argv.size()), argv.data());
        WipeCommandValues(static_cast<int>(argv.size()), argv.data(), "passwd");
        EXPECT_EQ(storage, c.wiped) << before;
    }
}

}  // namespace
}  // namespace zelvo
