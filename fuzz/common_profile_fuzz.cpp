// Profile files as they may come from disk: any bytes, any encoding, read and rewritten.
// After a write, the key reads back as written and every other entry as before.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "zelvo/numbers.h"
#include "zelvo/profile.h"

namespace {

// Takes a length-prefixed piece off the front of the input.
std::string_view Take(std::string_view& in) {
    if (in.empty()) return {};
    const size_t length = static_cast<unsigned char>(in.front()) % 16;
    in.remove_prefix(1);
    const std::string_view piece = in.substr(0, length);
    in.remove_prefix(piece.size());
    return piece;
}

// Text that survives any re-encoding and that the reader keeps as it is.
bool Printable(std::string_view s) {
    for (char c : s) {
        if (c < 0x20 || c > 0x7E) return false;
    }
    return true;
}

bool PlainValue(std::string_view s) {
    for (char c : s) {
        if (c < 0x21 || c > 0x7E || c == '"' || c == '\'') return false;
    }
    return true;
}

// A name as the profile compares it: without surrounding blanks, in lower case.
std::string Folded(std::string_view s) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

struct Probe {
    std::string_view section, key;
};
constexpr Probe kProbes[] = {{"OPTION", "FT Speed"}, {"PORT", "6800"}, {"a", "b"}};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view in(reinterpret_cast<const char*>(data), size);
    const std::string_view section = Take(in);
    const std::string_view key = Take(in);
    const std::string_view value = Take(in);
    const std::string_view file = in;

    std::string read;
    for (std::string_view s : {section, std::string_view("OPTION"), std::string_view("")}) {
        for (std::string_view k : {key, std::string_view("FT Speed"), std::string_view("")}) {
            if (zelvo::ProfileLookup(file, s, k, &read)) {
                (void)zelvo::ParseLeadingInt32(read);
                (void)zelvo::ParseLeadingInt64(read);
            }
        }
    }

    std::string rewritten;
    if (!zelvo::ProfileRewrite(file, section, key, value, &rewritten)) return 0;
    // Printable names and a plain value read back exactly as written.
    if (Printable(section) && Printable(key) && PlainValue(value)) {
        std::string back;
        if (!zelvo::ProfileLookup(rewritten, section, key, &back) || back != value) {
            __builtin_trap();
        }
    }
    // Every other entry reads as before.
    for (const Probe& probe : kProbes) {
        if (Folded(probe.section) == Folded(section) && Folded(probe.key) == Folded(key)) continue;
        std::string before, after;
        const bool had = zelvo::ProfileLookup(file, probe.section, probe.key, &before);
        const bool has = zelvo::ProfileLookup(rewritten, probe.section, probe.key, &after);
        if (had != has || before != after) __builtin_trap();
    }
    return 0;
}
