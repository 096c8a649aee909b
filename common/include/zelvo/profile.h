#pragma once
// Private-profile (INI) files with the rules the suite's files were written for:
// sections and keys compared without case, first occurrence wins, a missing file,
// section or key gives the default, a present empty value is empty, integers are
// read by their leading digits. Writes keep every other line and replace the file
// atomically. Files are read as UTF-8 (with or without BOM) or UTF-16LE with BOM.

#include <filesystem>
#include <string>
#include <string_view>

namespace zelvo {

// The value of `key` in `section`, or `def` when the file, section or key is missing.
// The value is trimmed of surrounding blanks; a value in matching quotes loses them.
std::string ProfileReadString(const std::filesystem::path& file, std::string_view section,
                              std::string_view key, std::string_view def);

// The value read as a decimal integer by its leading digits (optional sign), like the
// platform's reader: "12abc" is 12, "abc" is 0; `def` only when the key is missing.
int ProfileReadInt(const std::filesystem::path& file, std::string_view section,
                   std::string_view key, int def);

// Sets `key` in `section` to `value`, creating the file and section when missing, and
// keeping comments, order and every other line. Returns false when the file could
// not be read or written, or the names cannot be written (see ProfileRewrite); the old
// file is then left as it was. A line break in `value` is written as a space.
bool ProfileWriteString(const std::filesystem::path& file, std::string_view section,
                        std::string_view key, std::string_view value);

// The writing step without the file: `fileBytes` with `key` in `section` set to `value`,
// in the encoding of `fileBytes`. False (and `out` untouched) when the section or key
// cannot be written: empty key, a line break or NUL in a name, '=' in a key, a key that
// starts with '[' or ';', or ']' in a section name.
bool ProfileRewrite(std::string_view fileBytes, std::string_view section, std::string_view key,
                    std::string_view value, std::string* out);

// Parsing step shared by the reader and the fuzz target: the value of `key` in
// `section` of an already loaded file text, or false when absent.
bool ProfileLookup(std::string_view fileBytes, std::string_view section, std::string_view key,
                   std::string* value);

}  // namespace zelvo
