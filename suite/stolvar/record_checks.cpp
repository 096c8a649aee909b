/*
 * Decides whether the texts of a record may be stored. CheckRecordTexts looks at name, then user,
 * then address, and stops at the first that fails, leaving its reason in `error`. An address
 * passes if the system parses it as IPv4 or IPv6, or else if IsHostName accepts it label by label.
 * There is no shared state, so the checks can run in any order and from any thread.
 */
#include "record_checks.h"

#include <arpa/inet.h>

#include <cctype>

namespace zelvo::stolvar {
namespace {

bool IsHostLabel(std::string_view label) {
    if (label.empty() || label.size() > 63) return false;
    if (label.front() == '-' || label.back() == '-') return false;
    for (const char c : label) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-') return false;
    }
    return true;
}

// True for empty text too; IsHostName passes only a label that IsHostLabel has accepted, so it is
// not empty.
bool AllDigits(std::string_view text) {
    for (const char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

bool IsHostName(std::string_view name) {
    if (!name.empty() && name.back() == '.') name.remove_suffix(1);
    if (name.empty() || name.size() > 253) return false;
    std::string_view last;
    while (true) {
        const size_t dot = name.find('.');
        last = name.substr(0, dot);
        if (!IsHostLabel(last)) return false;
        if (dot == std::string_view::npos) break;
        name.remove_prefix(dot + 1);
    }
    // A name whose last label is a number would be taken for a (bad) IPv4 address.
    return !AllDigits(last);
}

// `text` for a message: control characters become '?', so that a bad value cannot move
// the terminal's cursor or split the line.
std::string Printable(std::string_view text) {
    std::string shown;
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        shown += u < 0x20 || u == 0x7f ? '?' : c;
    }
    return shown;
}

}  // namespace

bool IsDvrAddress(std::string_view address) {
    if (address.empty() || address.size() > 253) return false;
    const std::string text(address);
    unsigned char binary[16];
    if (::inet_pton(AF_INET, text.c_str(), binary) == 1) return true;
    if (::inet_pton(AF_INET6, text.c_str(), binary) == 1) return true;
    return IsHostName(address);
}

bool HasControlCharacter(std::string_view text) {
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7f) return true;
        // C1 characters are two bytes in UTF-8: C2 85 is refused, while C2 A0 (no-break space)
        // passes.
        if (c == 0xc2 && i + 1 < text.size()) {
            const auto next = static_cast<unsigned char>(text[i + 1]);
            if (next >= 0x80 && next <= 0x9f) return true;
        }
    }
    return false;
}

bool CheckRecordTexts(const ServerRow& row, std::string* error) {
    if (HasControlCharacter(row.name)) {
        *error = "name must not hold control characters (tab, newline, ...)";
        return false;
    }
    if (HasControlCharacter(row.user)) {
        *error = "user must not hold control characters (tab, newline, ...)";
        return false;
    }
    if (!IsDvrAddress(row.address)) {
        *error = "address \"" + Printable(row.address) +
                 "\" is neither an IPv4 or IPv6 address nor a host name";
        return false;
    }
    return true;
}

}  // namespace zelvo::stolvar
