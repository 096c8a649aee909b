// The checked-in seeds: every fuzz target has some, and they are what the builders make
// now, so a changed frame layout cannot leave a fuzzer starting from stale inputs.

#include "seed_corpus.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "zelvo/test/sandbox.h"

namespace zelvo::fuzz {
namespace {
namespace fs = std::filesystem;

const fs::path kFuzzFolder = ZELVO_FUZZ_SOURCE_DIR;

// The targets as fuzz/CMakeLists.txt names them: <library>_<input>_fuzz.cpp builds
// fuzz_<library>_<input>.
std::set<std::string> FuzzTargets() {
    // Maps each target source to its target name, so vantel_frame_reader_fuzz.cpp gives
    // fuzz_vantel_frame_reader.
    std::set<std::string> targets;
    for (const auto& entry : fs::directory_iterator(kFuzzFolder)) {
        const std::string name = entry.path().filename().string();
        const std::string suffix = "_fuzz.cpp";
        // The strict size check keeps the subtraction below from wrapping around on short names,
        // and a file called just _fuzz.cpp gives no target.
        if (name.size() > suffix.size() &&
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
            targets.insert("fuzz_" + name.substr(0, name.size() - suffix.size()));
        }
    }
    return targets;
}

TEST(SeedCorpusTest, EveryTargetHasSeedsAndEverySeedFolderATarget) {
    const std::set<std::string> targets = FuzzTargets();
    // With no targets found, the first loop below would pass without checking anything.
    ASSERT_FALSE(targets.empty()) << kFuzzFolder;
    std::set<std::string> made;
    for (const Seed& seed : SeedCorpus()) made.insert(seed.target);
    for (const std::string& target : targets) {
        EXPECT_TRUE(made.count(target)) << target << " has no seeds in seed_corpus.cpp";
    }
    for (const std::string& target : made) {
        EXPECT_TRUE(targets.count(target)) << "seeds for " << target << ", which is no target";
    }
    // A plain file directly under seeds fails here too, since its name is looked up like a
    // folder's.
    for (const auto& entry : fs::directory_iterator(kFuzzFolder / "seeds")) {
        EXPECT_TRUE(targets.count(entry.path().filename().string()))
            << entry.path() << " belongs to no target";
    }
}

// Goes from the builders to the files only, so extra files in a seed folder, such as kept crash
// inputs, don't fail it.
TEST(SeedCorpusTest, CheckedInSeedsAreWhatTheBuildersMake) {
    std::set<std::string> names;
    for (const Seed& seed : SeedCorpus()) {
        const fs::path file = kFuzzFolder / "seeds" / seed.target / seed.name;
        // Two seeds with the same target and name would share one file, and the writer would leave
        // only the later one's bytes.
        EXPECT_TRUE(names.insert(seed.target + "/" + seed.name).second) << "twice: " << file;
        // A missing file ends the test at once, while a stale one is reported and the loop goes
        // on.
        ASSERT_TRUE(fs::is_regular_file(file))
            << file << " is missing: run zelvo-fuzz-seeds " << (kFuzzFolder / "seeds");
        EXPECT_EQ(test::ReadFile(file), seed.bytes)
            << file << " is stale: run zelvo-fuzz-seeds " << (kFuzzFolder / "seeds");
    }
}

}  // namespace
}  // namespace zelvo::fuzz
