#include "size_texts.h"

#include <cstdio>

namespace zelvo::harbex {
namespace {

template <typename... Args>
std::string Format(const char* format, Args... args) {
    // snprintf stops after 259 characters and the terminator, so a longer text is cut rather than
    // overrunning the buffer. The arguments go through as C varargs and must match the format in
    // type.
    char buffer[260];
    std::snprintf(buffer, sizeof buffer, format, args...);
    return buffer;
}

// A size in whole MB split into TB, GB and MB (each unit 1024 of the next lower one).
struct SplitMb {
    uint32_t tb, gb, mb;
};
SplitMb Split(uint64_t bytes) {
    const auto m = static_cast<uint32_t>(bytes >> 20);  // kept to 32 bits
    // 1536 MB gives tb 0, gb 1 and mb 512.
    return {m >> 20, (m >> 10) & 1023u, m & 1023u};
}

// Whole part plus the next lower unit as a fraction, in single precision.
double WithFraction(uint32_t whole, uint32_t lower) {
    // With whole below 4096 and lower below 1024, as Split yields them, a float holds the sum
    // exactly: 1 and 512 give 1.5.
    return static_cast<double>(static_cast<float>(whole) + static_cast<float>(lower) / 1024.0f);
}

}  // namespace

std::string FormatSelectedSize(uint64_t bytes) {
    const SplitMb s = Split(bytes);
    if (s.tb != 0) return Format(" %.02f TB", WithFraction(s.tb, s.gb));
    if (s.gb != 0) return Format(" %.02f GB", WithFraction(s.gb, s.mb));
    return Format(" %d MB", static_cast<int>(s.mb));
}

std::string FormatFreeSpace(uint64_t freeBytes, uint64_t totalBytes) {
    const SplitMb f = Split(freeBytes);
    const SplitMb t = Split(totalBytes);
    if (t.tb != 0) {
        if (f.tb != 0) {
            return Format("(Free: %.02f TB / Total: %.02f TB)", WithFraction(f.tb, f.gb),
                          WithFraction(t.tb, t.gb));
        }
        // Free space under 1 GB stays in GB beside a total in TB: 512 MB shows as 0.50 GB.
        return Format("(Free: %.02f GB / Total: %.02f TB)", WithFraction(f.gb, f.mb),
                      WithFraction(t.tb, t.gb));
    }
    if (t.gb != 0) {
        if (f.gb != 0) {
            return Format("(Free: %.02f GB / Total: %.02f GB)", WithFraction(f.gb, f.mb),
                          WithFraction(t.gb, t.mb));
        }
        return Format("(Free: %d MB / Total: %.02f GB)", static_cast<int>(f.mb),
                      WithFraction(t.gb, t.mb));
    }
    return Format("(Free: %d MB / Total: %d MB)", static_cast<int>(f.mb), static_cast<int>(t.mb));
}

std::string PercentText(int position, int total) {
    if (total == 0) return {};
    // Widened first, because position * 100 would overflow an int from 21474837 on. The division
    // drops the fraction: 1 of 3 gives 33.
    const long long percent = static_cast<long long>(position) * 100 / total;
    return Format("( %d / 100 )", static_cast<int>(percent));
}

std::string TargetName(const std::string& folder, ExportKind kind, const std::tm& when) {
    // std::tm counts years from 1900 and months from 0.
    const std::string stamp =
        kind == ExportKind::Avi
            ? Format("%04d%02d%02d%02d%02d%02d/", when.tm_year + 1900, when.tm_mon + 1,
                     when.tm_mday, when.tm_hour, when.tm_min, when.tm_sec)
            : Format("%d%02d%02d%02d%02d%02d.exe", when.tm_year + 1900, when.tm_mon + 1,
                     when.tm_mday, when.tm_hour, when.tm_min, when.tm_sec);
    return (folder + stamp).substr(0, 259);
}

uint64_t ByteCount(double size) {
    if (!(size > 0)) return 0;  // also NaN
    // 2^64: a conversion of this or more would be undefined.
    constexpr double kBeyond = 18446744073709551616.0;
    return size >= kBeyond ? UINT64_MAX : static_cast<uint64_t>(size);
}

int SecondsOfDay(int hour, int minute, int second) {
    return hour * 3600 + minute * 60 + second;
}

}  // namespace zelvo::harbex
