/*
 * Turns a file item's start time, channel and list position into one line of text and reads such
 * text back. Parse checks the fixed separators first, then the time, then the two numbers, and
 * returns nullopt at the first mismatch, so a caller never gets a half-filled key.
 */
#include "file_key.h"

#include <charconv>
#include <cstdio>

namespace zelvo::ostrel {

using namespace dvr;

namespace {

// A decimal number without sign or leading zeros that fills `text`.
std::optional<int> ParseCount(std::string_view text) {
    // "0" passes, "07" does not.
    if (text.empty() || (text.size() > 1 && text.front() == '0')) return std::nullopt;
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character that is no digit, so "3x" fails the end test; a
    // number too large for an int comes back as an error.
    if (error != std::errc() || end != text.data() + text.size() || value < 0) return std::nullopt;
    return value;
}

// Two decimal digits.
std::optional<uint8_t> ParseField(std::string_view text) {
    if (text.size() != 2 || text[0] < '0' || text[0] > '9' || text[1] < '0' || text[1] > '9')
        return std::nullopt;
    return static_cast<uint8_t>((text[0] - '0') * 10 + (text[1] - '0'));
}

}  // namespace

std::string FileTimeText(const DvrTime& time) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d_%02d_%02d", time.hour, time.minute, time.second);
    return text;
}

std::string FileKey::Format() const {
    return FileTimeText(start) + "#" + std::to_string(channel) + "-" + std::to_string(index);
}

std::optional<FileKey> FileKey::Parse(std::string_view text) {
    constexpr size_t kTimeChars = 8;  // "HH_MM_SS"
    // The length is tested first, so that positions 2, 5 and 8 are sure to exist.
    if (text.size() <= kTimeChars || text[2] != '_' || text[5] != '_' || text[kTimeChars] != '#')
        return std::nullopt;
    const auto hour = ParseField(text.substr(0, 2));
    const auto minute = ParseField(text.substr(3, 2));
    const auto second = ParseField(text.substr(6, 2));
    if (!hour || !minute || !second) return std::nullopt;
    FileKey key;
    key.start = DvrTime{*hour, *minute, *second};
    // Two digits can still spell an hour of 99; the range is left to IsValid().
    if (!key.start.IsValid()) return std::nullopt;

    const std::string_view numbers = text.substr(kTimeChars + 1);
    const size_t dash = numbers.find('-');
    if (dash == std::string_view::npos) return std::nullopt;
    const auto channel = ParseCount(numbers.substr(0, dash));
    const auto index = ParseCount(numbers.substr(dash + 1));
    if (!channel || !index || *channel < 1 || *channel > kMaxChannels) return std::nullopt;
    key.channel = *channel;
    key.index = *index;
    return key;
}

}  // namespace zelvo::ostrel
