#include "frame_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zelvo::vantel {
namespace {

std::vector<uint8_t> Frame(const std::string& body) {
    return FrameMessage({{body.data(), static_cast<uint32_t>(body.size())}});
}

std::vector<uint8_t> Stream(const std::vector<std::string>& bodies) {
    std::vector<uint8_t> stream;
    for (const auto& body : bodies) {
        const auto frame = Frame(body);
        stream.insert(stream.end(), frame.begin(), frame.end());
    }
    return stream;
}

// Feeds `stream` cut at `cuts` and returns the messages in order.
std::vector<std::string> Reassemble(const std::vector<uint8_t>& stream,
                                    const std::vector<size_t>& cuts, uint32_t limit,
                                    FrameReader::Status* status) {
    // One reader serves all the pieces, so a header or body left half read by one Feed has to be
    // completed by the next.
    FrameReader reader(limit);
    std::vector<std::string> out;
    size_t at = 0;
    *status = FrameReader::Status::Ok;
    // Cuts are absolute offsets and must ascend, because end - at is unsigned. Cuts {4, 5, 6} give
    // feeds of 4, 1 and 1 bytes, then the rest.
    auto feedTo = [&](size_t end) {
        *status = reader.Feed(stream.data() + at, end - at, [&](const uint8_t* d, uint32_t n) {
            out.emplace_back(reinterpret_cast<const char*>(d), n);
        });
        at = end;
    };
    for (size_t cut : cuts) {
        // Stops at the first failure; another feed would overwrite the status the test wants to
        // see.
        if (*status != FrameReader::Status::Ok) break;
        feedTo(cut);
    }
    if (*status == FrameReader::Status::Ok) feedTo(stream.size());
    return out;
}

TEST(FrameReader, ReassemblesMessagesHoweverTheStreamIsCut) {
    // With 4 header bytes each, the frames start at offsets 0, 4, 9, 61 and 70065, so cut 60
    // leaves one byte of the 48-byte body for the next piece.
    const std::vector<std::string> bodies = {"", "a", std::string(48, 'q'), std::string(70000, 'z'),
                                             "tail"};
    const auto stream = Stream(bodies);
    std::vector<size_t> everyByte;
    for (size_t i = 1; i < stream.size(); ++i) everyByte.push_back(i);
    const struct {
        const char* name;
        std::vector<size_t> cuts;
    } cases[] = {
        {"all at once (merged frames)", {}},
        {"inside the first header", {2}},
        {"header of the second split 1+3", {4, 5, 6}},
        {"inside a large body", {60, 30000, 60000}},
        {"one byte at a time", everyByte},
    };
    for (const auto& c : cases) {
        FrameReader::Status status;
        EXPECT_EQ(Reassemble(stream, c.cuts, 100000, &status), bodies) << c.name;
        EXPECT_EQ(status, FrameReader::Status::Ok) << c.name;
    }
}

TEST(FrameReader, LengthAboveTheLimitStopsTheStream) {
    const auto atLimit = Stream({std::string(48, 'x')});
    const auto overLimit = Stream({std::string(49, 'x'), "after"});
    FrameReader::Status status;
    EXPECT_EQ(Reassemble(atLimit, {}, 48, &status).size(), 1u);
    EXPECT_EQ(status, FrameReader::Status::Ok);
    // Whether the header arrives whole or in pieces, nothing of it is delivered.
    for (const std::vector<size_t>& cuts : {std::vector<size_t>{}, std::vector<size_t>{1, 3}}) {
        EXPECT_TRUE(Reassemble(overLimit, cuts, 48, &status).empty());
        EXPECT_EQ(status, FrameReader::Status::Oversize);
    }
    // A huge announced length is refused before any body is collected.
    const uint8_t huge[] = {0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 3};
    // The four 0xFF bytes announce 4294967295 bytes, far above this limit, while only three more
    // bytes follow.
    FrameReader reader(104857600);
    EXPECT_EQ(reader.Feed(huge, sizeof huge, [](const uint8_t*, uint32_t) { FAIL(); }),
              FrameReader::Status::Oversize);
    // The reader stays failed.
    const auto good = Frame("ok");
    EXPECT_EQ(reader.Feed(good.data(), good.size(), [](const uint8_t*, uint32_t) { FAIL(); }),
              FrameReader::Status::Oversize);
}

TEST(FrameReader, FrameMessageWritesLittleEndianLengthThenParts) {
    const std::string a = "ab", b = "cde";
    const auto frame = FrameMessage({{a.data(), 2}, {b.data(), 3}});
    EXPECT_EQ(frame, (std::vector<uint8_t>{5, 0, 0, 0, 'a', 'b', 'c', 'd', 'e'}));
    // 0x10203 is 66051, a size whose length bytes all differ, so any swapped order would show.
    const std::string big(0x10203, 'x');
    const auto bigFrame = FrameMessage({{big.data(), static_cast<uint32_t>(big.size())}});
    EXPECT_EQ(std::vector<uint8_t>(bigFrame.begin(), bigFrame.begin() + 4),
              (std::vector<uint8_t>{0x03, 0x02, 0x01, 0x00}));
}

}  // namespace
}  // namespace zelvo::vantel
