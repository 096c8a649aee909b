// libScriboPartial.so: a logging library that exports only _ScriboInit and _ScriboExA,
// for the test that a binding skips what a library lacks. It counts the calls.
#include <cstdarg>

namespace {
int g_inits = 0;
int g_narrowLines = 0;
}  // namespace

extern "C" {

__attribute__((visibility("default"))) void _ScriboInit() {
    ++g_inits;
}

__attribute__((visibility("default"))) void _ScriboExA(const char*, int, int, const char*,
                                                       va_list) {
    ++g_narrowLines;
}

__attribute__((visibility("default"))) void ScriboPartialCounts(int* inits, int* narrowLines) {
    *inits = g_inits;
    *narrowLines = g_narrowLines;
}

}  // extern "C"
