#pragma once
// The texts that Harbex computes: sizes, free space, percent, target names and the
// export summary line.

#include <cstdint>
#include <ctime>
#include <string>

namespace zelvo::harbex {

// " %.02f TB", " %.02f GB" or " %d MB" of a byte count (1 MB = 2^20 bytes).
std::string FormatSelectedSize(uint64_t bytes);

// "(Free: ... / Total: ...)" in the largest units that the two sizes call for.
std::string FormatFreeSpace(uint64_t freeBytes, uint64_t totalBytes);

// "( %d / 100 )" of `position` out of `total` units, so that completion shows 100.
// Empty when total is 0.
std::string PercentText(int position, int total);

enum class ExportKind { Avi = 1, Package = 2 };

// The export target for a day and start time under `folder` (which ends with '/'):
// "<folder>YYYYMMDDhhmmss/" for AVI files, "<folder>Yhhmmss.exe" (year not padded) for
// the package. Cut to 259 characters.
std::string TargetName(const std::string& folder, ExportKind kind, const std::tm& when);

// The library's estimated size as a byte count: the whole bytes of `size`, 0 for a
// negative or undefined value, the largest count for one beyond 64 bits.
uint64_t ByteCount(double size);

// Seconds after local midnight of a time of day.
int SecondsOfDay(int hour, int minute, int second);

}  // namespace zelvo::harbex
