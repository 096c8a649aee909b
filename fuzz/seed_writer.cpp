// zelvo-fuzz-seeds: writes the seed corpus of every fuzz target, made by the builders of
// the formats, to FOLDER/<target>/<name>. Run it on fuzz/seeds after a format changes;
// files that it does not make (crash inputs kept as seeds) are left alone.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "seed_corpus.h"
#include "zelvo/command_line.h"

namespace {

constexpr char kProgram[] = "zelvo-fuzz-seeds";
constexpr char kUsageHead[] =
    "Usage: zelvo-fuzz-seeds FOLDER\n"
    "\n"
    "Writes the seed corpus of every fuzz target to FOLDER/<target>/<name>\n"
    "(in the source tree: fuzz/seeds). Other files in FOLDER are kept.\n"
    "\n"
    "Options:\n";
constexpr char kUsageTail[] =
    "Exit status: 0 written, 1 a file could not be written, 2 usage error.\n";
// Where --help starts the descriptions of the options.
constexpr std::size_t kHelpColumn = 13;

bool WriteSeed(const std::filesystem::path& file, const std::string& bytes) {
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    if (ec) {
        std::fprintf(stderr, "%s: cannot create %s: %s\n", kProgram, file.parent_path().c_str(),
                     ec.message().c_str());
        return false;
    }
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
        std::fprintf(stderr, "%s: cannot write %s\n", kProgram, file.c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const zelvo::OptionTable table({zelvo::HelpOptionRow(), zelvo::VersionOptionRow()},
                                   zelvo::NegativeNumbers::Arguments);
    const std::string usage = kUsageHead + table.Help(kHelpColumn) + kUsageTail;
    zelvo::OptionWords words;
    if (auto status = zelvo::ReadToolCommandLine(table, argc, argv, kProgram, usage, &words))
        return *status;
    const std::vector<std::string>& positional = words.positional;
    if (positional.size() != 1) return zelvo::UsageError(kProgram, "give one FOLDER");
    const std::filesystem::path folder = positional[0];
    int written = 0;
    for (const zelvo::fuzz::Seed& seed : zelvo::fuzz::SeedCorpus()) {
        if (!WriteSeed(folder / seed.target / seed.name, seed.bytes)) return 1;
        ++written;
    }
    std::printf("%s: %d seeds written to %s\n", kProgram, written, folder.c_str());
    return 0;
}
