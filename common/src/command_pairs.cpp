#include "zelvo/command_pairs.h"

#include <algorithm>
#include <cstring>

namespace zelvo {
namespace {

bool IsSeparator(char c) {
    return c == '/' || c == '=' || c == ' ';
}

bool Contains(const std::vector<std::string_view>& keys, std::string_view key) {
    for (const std::string_view k : keys) {
        if (k == key) return true;
    }
    return false;
}

// Where the next key of `keys` begins at or after `from`: "/key=", or a "/key" standing
// alone as a word (a key without a value, which ends the scan); npos when none.
size_t NextPathKey(std::string_view text, size_t from, const std::vector<std::string_view>& keys) {
    size_t best = std::string_view::npos;
    for (const std::string_view k : keys) {
        // Appended, not "/" + std::string(k): that inserts at the front of a temporary,
        // where GCC's -O3 also sees a possible overlap (-Wrestrict).
        std::string marker = "/";
        marker.append(k);
        for (size_t at = text.find(marker, from); at < best; at = text.find(marker, at + 1)) {
            const size_t after = at + marker.size();
            const bool withValue = after < text.size() && text[after] == '=';
            const bool alone =
                (at == 0 || text[at - 1] == ' ') && (after == text.size() || text[after] == ' ');
            if (withValue || alone) {
                best = at;
                break;
            }
        }
    }
    return best;
}

// The pairs as views into `text`, so that callers can also tell where each one stands.
using PairView = std::pair<std::string_view, std::string_view>;
std::vector<PairView> ScanPairs(std::string_view text,
                                const std::vector<std::string_view>& pathKeys) {
    std::vector<PairView> pairs;
    size_t i = 0;
    while (true) {
        while (i < text.size() && IsSeparator(text[i])) ++i;
        const size_t keyStart = i;
        while (i < text.size() && !IsSeparator(text[i])) ++i;
        if (i == keyStart) break;
        const std::string_view key = text.substr(keyStart, i - keyStart);
        std::string_view value;
        if (Contains(pathKeys, key)) {
            // Spaces and the '=' that end the key; the value itself may begin with '/'.
            size_t v = i;
            while (v < text.size() && (text[v] == ' ' || text[v] == '=')) ++v;
            const size_t end = std::min(NextPathKey(text, v, pathKeys), text.size());
            value = text.substr(v, end - v);
            while (!value.empty() && value.back() == ' ') value.remove_suffix(1);
            i = end;
        } else {
            while (i < text.size() && IsSeparator(text[i])) ++i;
            const size_t valueStart = i;
            while (i < text.size() && !IsSeparator(text[i])) ++i;
            value = text.substr(valueStart, i - valueStart);
        }
        if (value.empty()) break;
        pairs.emplace_back(key, value);
    }
    return pairs;
}

}  // namespace

std::vector<CommandPair> SplitCommandPairs(std::string_view text,
                                           const std::vector<std::string_view>& pathKeys) {
    std::vector<CommandPair> pairs;
    for (const auto& [key, value] : ScanPairs(text, pathKeys)) {
        pairs.emplace_back(std::string(key), std::string(value));
    }
    return pairs;
}

std::vector<CommandPair> SplitCommandPairs(std::string_view text) {
    return SplitCommandPairs(text, {});
}

void WipeCommandValues(int argc, char** argv, std::string_view key) {
    const std::string text = JoinCommandLine(argc, argv);
    for (const auto& [k, value] : ScanPairs(text, {})) {
        if (k != key) continue;
        // The joined text puts one space between arguments: walk them to the value.
        size_t at = static_cast<size_t>(value.data() - text.data());
        size_t left = value.size();
        for (int i = 1; i < argc && left > 0; ++i) {
            const size_t length = std::strlen(argv[i]);
            if (at < length) {
                const size_t n = std::min(left, length - at);
                std::memset(argv[i] + at, 'x', n);
                left -= n;
                at = 0;
                continue;
            }
            at -= std::min(at, length + 1);
        }
    }
}

std::string JoinCommandLine(int argc, char** argv) {
    std::string text;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) text += ' ';
        text += argv[i];
    }
    return text;
}

}  // namespace zelvo
