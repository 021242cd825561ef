// The regression corpus, replayed: every seed and every input that ever
// made a fuzzer fail goes through the same entry point as in the fuzzer
// (fuzz/fuzz_entries.h), built here with the normal compiler, so that every
// test run checks that none of them fails again.
#include "fuzz/fuzz_entries.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

namespace fuzz {
// Test names and failure lines show the target's name, not its bytes.
inline void PrintTo(const Target& target, std::ostream* out) { *out << target.name; }
}  // namespace fuzz

namespace {

std::filesystem::path corpus_folder(const char* target)
{
    return std::filesystem::path(PAVO_SOURCE_DIR) / "tests" / "corpus" / target;
}

std::vector<std::filesystem::path> corpus_files(const char* target)
{
    std::vector<std::filesystem::path> files;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(corpus_folder(target), ignored))
        if (entry.is_regular_file()) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

fuzz::Bytes contents(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return fuzz::Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct CorpusReplay : ::testing::TestWithParam<fuzz::Target> {};

TEST_P(CorpusReplay, EveryInputPasses)
{
    const fuzz::Target& target = GetParam();
    const std::vector<std::filesystem::path> files = corpus_files(target.name);
    // Seeds of every target are kept; an empty folder means the corpus is missing.
    ASSERT_FALSE(files.empty()) << "no corpus in " << corpus_folder(target.name);
    for (const std::filesystem::path& file : files) {
        const fuzz::Bytes data = contents(file);
        std::string problem;
        try {
            problem = target.entry(data.data(), data.size());
        } catch (const MachineFault& fault) {
            problem = std::string("the machine stopped: ") + fault.what();
        }
        EXPECT_EQ(problem, "") << target.name << "/" << file.filename().string();
    }
}

INSTANTIATE_TEST_SUITE_P(Corpus, CorpusReplay, ::testing::ValuesIn(fuzz::TARGETS),
                         [](const ::testing::TestParamInfo<fuzz::Target>& info) { return std::string(info.param.name); });

}  // namespace
