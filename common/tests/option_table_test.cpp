#include "zelvo/option_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zelvo {
namespace {

// What a small tool took from its command line, written out as one line so that a case
// shows the whole outcome: "level=5 quiet tags=a,b help | in out".
struct Taken {
    int level = -1;
    bool quiet = false;
    bool help = false;
    std::vector<std::string> tags;
};

OptionTable ToolOptions(Taken* t) {
    return OptionTable({
        {"level", "N", "how loud, 0 to 9",
         [t](const std::string& v) -> std::string {
             if (v.size() != 1 || v[0] < '0' || v[0] > '9') return "--level takes 0 to 9";
             t->level = v[0] - '0';
             return {};
         }},
        {"quiet", "", "no output",
         [t](const std::string&) -> std::string {
             t->quiet = true;
             return {};
         }},
        {"tag", "NAME", "a tag (repeatable)",
         [t](const std::string& v) -> std::string {
             t->tags.push_back(v);
             return {};
         },
         true},
        {"help", "", "this text",
         [t](const std::string&) -> std::string {
             t->help = true;
             return {};
         },
         false, "h"},
    });
}

// The outcome of reading and taking `args`, or "error: " and the error.
std::string Outcome(const std::vector<std::string>& args) {
    Taken t;
    const OptionTable table = ToolOptions(&t);
    std::string error;
    const auto words = table.Read(args, &error);
    if (!words || !table.Take(*words, &error)) return "error: " + error;
    std::string text;
    if (t.level >= 0) text += " level=" + std::to_string(t.level);
    if (t.quiet) text += " quiet";
    if (!t.tags.empty()) {
        text += " tags=";
        for (std::size_t i = 0; i < t.tags.size(); ++i) text += (i ? "," : "") + t.tags[i];
    }
    if (t.help) text += " help";
    if (!words->positional.empty()) {
        text += " |";
        for (const std::string& word : words->positional)
            text += " " + (word.empty() ? std::string("''") : word);
    }
    return text.empty() ? text : text.substr(1);
}

struct LineCase {
    const char* name;
    std::vector<std::string> args;
    const char* outcome;
};

class OptionTableLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(OptionTableLineTest, ReadsTheLineAsTheToolsExpect) {
    EXPECT_EQ(Outcome(GetParam().args), GetParam().outcome);
}

const LineCase kLines[] = {
    LineCase{"Empty", {}, ""},
    LineCase{"ValueAsNextWord", {"--level", "3"}, "level=3"},
    LineCase{"ValueAfterEquals", {"--level=3"}, "level=3"},
    LineCase{"SingleDashIsLong", {"-level", "3", "-quiet"}, "level=3 quiet"},
    LineCase{"SingleDashWithEquals", {"-level=4"}, "level=4"},
    // A later word overrides an earlier one, whose value is then not looked at.
    LineCase{"LastValueWins", {"--level", "x", "--level", "5"}, "level=5"},
    LineCase{"RepeatableKeepsEveryValue", {"--tag", "a", "--tag=b", "--tag", "a"}, "tags=a,b,a"},
    LineCase{"RepeatedFlag", {"--quiet", "--quiet"}, "quiet"},
    LineCase{"AliasAndName", {"-h"}, "help"},
    LineCase{"AliasWithTwoDashes", {"--h"}, "help"},
    // The word after an option with a value is its value, dash or not.
    LineCase{"ValueThatLooksLikeAnOption", {"--tag", "--quiet"}, "tags=--quiet"},
    LineCase{"DashDashAsValue", {"--tag", "--", "--quiet"}, "quiet tags=--"},
    LineCase{"EmptyValueAfterEquals", {"--tag="}, "tags="},
    LineCase{"EqualsInTheValue", {"--tag=a=b"}, "tags=a=b"},
    LineCase{"OptionsAroundPositionals", {"in", "--quiet", "out"}, "quiet | in out"},
    LineCase{"EndOfOptions", {"--quiet", "--", "--level", "-h", "--"}, "quiet | --level -h --"},
    LineCase{"LoneDashAndEmptyWord", {"-", ""}, "| - ''"},
    LineCase{"BytesPassUnchanged", {"--tag", "caf\xe9", "\xff/x"}, "tags=caf\xe9 | \xff/x"},
    // Mistakes in the words: the first one is told, naming the option.
    LineCase{"UnknownOption", {"--verbose", "x"}, "error: Unknown option 'verbose'."},
    LineCase{"UnknownSingleDash", {"-verbose=1"}, "error: Unknown option 'verbose'."},
    LineCase{"UnknownThreeDashes", {"---quiet"}, "error: Unknown option '-quiet'."},
    LineCase{"NoNameBeforeEquals", {"--=x"}, "error: Unknown option ''."},
    LineCase{"NoPrefixMatching", {"--lev", "3"}, "error: Unknown option 'lev'."},
    LineCase{"CaseMatters", {"--Quiet"}, "error: Unknown option 'Quiet'."},
    LineCase{"MissingValue", {"--quiet", "--level"}, "error: Missing value after '--level'."},
    LineCase{"MissingValueSingleDash", {"-tag"}, "error: Missing value after '-tag'."},
    LineCase{"ValueGivenToAFlag", {"--quiet=yes"}, "error: Unexpected value after '--quiet'."},
    LineCase{"ValueGivenToAnAlias", {"-h=1"}, "error: Unexpected value after '-h'."},
    LineCase{"FirstMistakeIsTold", {"--what", "--level"}, "error: Unknown option 'what'."},
    // A refused value: the handler's own words.
    LineCase{"RefusedValue", {"--level", "12", "--quiet"}, "error: --level takes 0 to 9"},
};

INSTANTIATE_TEST_SUITE_P(Lines, OptionTableLineTest, ::testing::ValuesIn(kLines),
                         [](const ::testing::TestParamInfo<LineCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(OptionTableTest, TellsWhichOptionsAreGivenBeforeTakingTheirValues) {
    Taken t;
    const OptionTable table = ToolOptions(&t);
    std::string error;
    const auto words = table.Read({"-h", "--level", "12"}, &error);
    ASSERT_TRUE(words) << error;
    EXPECT_TRUE(table.Given(*words, "help"));
    EXPECT_TRUE(table.Given(*words, "level"));
    EXPECT_FALSE(table.Given(*words, "quiet"));
    EXPECT_FALSE(table.Given(*words, "h"));  // by its name only
    EXPECT_FALSE(table.Given(*words, "nothing"));
    // Nothing is taken by Read: a tool may answer --help before it looks at a value.
    EXPECT_FALSE(t.help);
    EXPECT_EQ(t.level, -1);
    EXPECT_FALSE(table.Take(*words, &error));
    EXPECT_EQ(error, "--level takes 0 to 9");
}

TEST(OptionTableTest, NegativeNumbersAreArgumentsOnlyWhereTheTableSaysSo) {
    struct Case {
        NegativeNumbers numbers;
        std::vector<std::string> args;
        const char* positional;  // the positional words, each followed by a space
        const char* error;
    };
    const Case cases[] = {
        {NegativeNumbers::Arguments, {"remove", "-7", "-0x10"}, "remove -7 -0x10 ", ""},
        // The value of an option stays its value, whatever it looks like.
        {NegativeNumbers::Arguments, {"--level", "-5", "-3"}, "-3 ", ""},
        // A dash and a letter is still an option.
        {NegativeNumbers::Arguments, {"-x5"}, "", "Unknown option 'x5'."},
        {NegativeNumbers::Arguments, {"-", "-.5"}, "- ", "Unknown option '.5'."},
        {NegativeNumbers::Options, {"remove", "-7"}, "remove ", "Unknown option '7'."},
    };
    for (const Case& c : cases) {
        const OptionTable table({{"level", "N", "", [](const std::string&) { return ""; }}},
                                c.numbers);
        std::string error;
        const OptionWords words = table.ReadPastMistakes(c.args, &error);
        std::string positional;
        for (const std::string& word : words.positional) positional += word + " ";
        EXPECT_EQ(positional, c.positional) << c.args.front();
        EXPECT_EQ(error, c.error) << c.args.front();
        EXPECT_EQ(table.Read(c.args, &error).has_value(), std::string(c.error).empty());
    }
}

TEST(OptionTableTest, ReadingPastMistakesStillSeesTheOptionsAfterThem) {
    struct Case {
        std::vector<std::string> args;
        bool help;
        const char* error;
    };
    const Case cases[] = {
        {{"--verbose", "--help"}, true, "Unknown option 'verbose'."},
        {{"--quiet=1", "-h", "--what"}, true, "Unexpected value after '--quiet'."},
        {{"-h", "--level"}, true, "Missing value after '--level'."},
        // The word after an option with a value is that value, even past a mistake.
        {{"--what", "--tag", "--help"}, false, "Unknown option 'what'."},
        {{"--", "--what", "--help"}, false, ""},
    };
    for (const Case& c : cases) {
        Taken t;
        const OptionTable table = ToolOptions(&t);
        std::string error = "left from before";
        const OptionWords words = table.ReadPastMistakes(c.args, &error);
        EXPECT_EQ(table.Given(words, "help"), c.help) << c.args.front();
        EXPECT_EQ(error, c.error) << c.args.front();
    }
}

TEST(OptionTableTest, HelpHasAnEntryForEveryOptionFromTheSameTable) {
    Taken t;
    EXPECT_EQ(ToolOptions(&t).Help(14),
              "  --level N   how loud, 0 to 9\n"
              "  --quiet     no output\n"
              "  --tag NAME  a tag (repeatable)\n"
              "  --help      this text\n");
    // A name longer than the column gets two spaces; further lines start at the column.
    EXPECT_EQ(HelpEntry("--a-long-name VALUE", "first line\nsecond line", 10),
              "  --a-long-name VALUE  first line\n"
              "          second line\n");
    EXPECT_EQ(HelpEntry("--x", "", 10), "  --x\n");
    EXPECT_EQ(HelpEntry("--x", "a\n\nb", 8), "  --x   a\n\n        b\n");
}

}  // namespace
}  // namespace zelvo
