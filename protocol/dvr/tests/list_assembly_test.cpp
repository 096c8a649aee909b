// Putting list replies together: the order a DVR must keep, and what a broken one gets.

#include "list_assembly.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace zelvo::dvr::test {
namespace {

using Part = std::pair<uint8_t, uint8_t>;  // part index, last part index
using R = ListPartResult;

struct AssemblyCase {
    const char* name;
    std::vector<Part> parts;
    std::vector<R> results;
    size_t entries;  // in the list afterwards; each part carries one entry
};

// The numbering fixes only the start (part 0) and the end (index = last index); the
// parts between may be numbered as a DVR likes.
TEST(ListAssembly, AcceptsEveryNumberingThatEndsAndRefusesWhatCannot) {
    const AssemblyCase cases[] = {
        {"single part", {{0, 0}}, {R::Complete}, 1},
        {"three parts", {{0, 2}, {1, 2}, {2, 2}}, {R::InProgress, R::InProgress, R::Complete}, 3},
        {"nothing after the end", {{0, 0}, {0, 0}}, {R::Complete, R::Ignored}, 1},
        {"a restart takes the new list",
         {{0, 2}, {1, 2}, {0, 1}, {1, 1}},
         {R::InProgress, R::InProgress, R::InProgress, R::Complete},
         2},
        {"numbered in steps of two",
         {{0, 4}, {2, 4}, {4, 4}},
         {R::InProgress, R::InProgress, R::Complete},
         3},
        {"a gap before the last",
         {{0, 9}, {1, 9}, {9, 9}},
         {R::InProgress, R::InProgress, R::Complete},
         3},
        {"a part number repeated",
         {{0, 3}, {1, 3}, {1, 3}, {3, 3}},
         {R::InProgress, R::InProgress, R::InProgress, R::Complete},
         4},
        {"numbers going down",
         {{0, 3}, {2, 3}, {1, 3}, {3, 3}},
         {R::InProgress, R::InProgress, R::InProgress, R::Complete},
         4},
        {"each part with its own last index",
         {{0, 3}, {1, 5}, {5, 5}},
         {R::InProgress, R::InProgress, R::Complete},
         3},
        {"a number past the last index",
         {{0, 1}, {2, 1}, {1, 1}},
         {R::InProgress, R::InProgress, R::Complete},
         3},
        {"before the start of its list", {{1, 2}}, {R::Refused}, 0},
        {"refused stays refused", {{2, 3}, {0, 0}}, {R::Refused, R::Ignored}, 0},
    };
    for (const AssemblyCase& c : cases) {
        ListAssembly assembly;
        std::vector<int> list;
        std::vector<R> results;
        for (const auto& [index, last] : c.parts) {
            results.push_back(assembly.Add(list, index, last, std::vector<int>{index}));
        }
        EXPECT_EQ(results, c.results) << c.name;
        EXPECT_EQ(list.size(), c.entries) << c.name;
        if (results.back() == R::Refused) {
            EXPECT_FALSE(assembly.Reason().empty()) << c.name;
        }
    }
}

// One list of more parts than part numbers: refused at the part past the limit, with the
// list emptied.
TEST(ListAssembly, MorePartsThanOneListCanHaveAreRefused) {
    ListAssembly assembly;
    std::vector<int> list;
    EXPECT_EQ(assembly.Add(list, 0, 255, std::vector<int>{0}), R::InProgress);
    for (int part = 1; part < kListPartLimit; ++part) {
        ASSERT_EQ(
            assembly.Add(list, static_cast<uint8_t>(part % 200 + 1), 255, std::vector<int>{part}),
            R::InProgress)
            << part;
    }
    EXPECT_EQ(list.size(), static_cast<size_t>(kListPartLimit));
    EXPECT_EQ(assembly.Add(list, 7, 255, std::vector<int>{1}), R::Refused);
    EXPECT_TRUE(list.empty());
    EXPECT_NE(assembly.Reason().find("more than 256 parts"), std::string::npos)
        << assembly.Reason();
}

// Parts 0..254 of 255 again and again: refused after a bounded number of restarts, and
// the list never holds more than one round of parts.
TEST(ListAssembly, EndlessRestartsAreRefusedWithBoundedSize) {
    ListAssembly assembly;
    std::vector<int> list;
    size_t largest = 0;
    int parts = 0;
    R result = R::InProgress;
    while (result == R::InProgress && parts < 100000) {
        result = assembly.Add(list, static_cast<uint8_t>(parts % 255), 255, std::vector<int>{1});
        largest = std::max(largest, list.size());
        ++parts;
    }
    EXPECT_EQ(result, R::Refused);
    EXPECT_EQ(parts, 255 * (kListRestartLimit + 1) + 1);
    EXPECT_LE(largest, 255u);
    EXPECT_TRUE(list.empty());
    // A new request is awaited afresh.
    assembly.Reset();
    EXPECT_EQ(assembly.Add(list, 0, 0, std::vector<int>{7}), R::Complete);
    EXPECT_EQ(list, std::vector<int>{7});
}

}  // namespace
}  // namespace zelvo::dvr::test
