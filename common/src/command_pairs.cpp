#include "zelvo/command_pairs.h"

namespace zelvo {
namespace {

bool IsSeparator(char c) {
    return c == '/' || c == '=' || c == ' ';
}

}  // namespace

std::vector<CommandPair> SplitCommandPairs(std::string_view text) {
    std::vector<std::string_view> tokens;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && IsSeparator(text[i])) ++i;
        const size_t start = i;
        while (i < text.size() && !IsSeparator(text[i])) ++i;
        if (i > start) tokens.push_back(text.substr(start, i - start));
    }
    std::vector<CommandPair> pairs;
    for (size_t k = 0; k + 1 < tokens.size(); k += 2) {
        pairs.emplace_back(std::string(tokens[k]), std::string(tokens[k + 1]));
    }
    return pairs;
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
