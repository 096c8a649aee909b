#pragma once
// What zelvo-servers checks in a record before it stores it, beyond the field sizes:
// the address must be one the backup client can connect to, and the texts that `list`
// prints must stay on their line and in their column.

#include <string>
#include <string_view>

#include "stolvar/server_store.h"

namespace zelvo::stolvar {

// A dotted IPv4 address (four decimal parts of 0-255), an IPv6 address, or a host name
// (labels of letters, digits and '-', 1 to 63 characters each, none starting or ending
// with '-', 253 characters at most, one trailing dot allowed, and a last label that is
// not all digits: "999.1.1.1" is neither an address nor a name).
bool IsDvrAddress(std::string_view address);

// Whether `text` holds a control character: C0 (tab and newline included), DEL or C1
// (U+0080 to U+009F in UTF-8).
bool HasControlCharacter(std::string_view text);

// The checks above for a row to be added; false with `error` naming the field.
bool CheckRecordTexts(const ServerRow& row, std::string* error);

}  // namespace zelvo::stolvar
