#pragma once
// The starting corpus of every fuzz target: small valid inputs, each made by the builders
// of the format it stands for (DVR frames, clock messages, libVantel's framing, profile
// files), so that a fuzzer starts from inputs that reach past the first length check.
// zelvo-fuzz-seeds writes them to fuzz/seeds/<target>/<name>; a test checks that the
// checked-in files are what the builders make now.

#include <string>
#include <vector>

namespace zelvo::fuzz {

struct Seed {
    std::string target;  // fuzz_<library>_<input>, the folder under fuzz/seeds
    std::string name;    // file name inside it
    std::string bytes;
};

// Every seed, grouped by target in a fixed order.
std::vector<Seed> SeedCorpus();

}  // namespace zelvo::fuzz
