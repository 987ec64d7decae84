// Runs each golden case folder through the built program as a separate process and compares
// status, printed texts and output files byte for byte (see README.md beside this file).
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "support/TempDir.h"

namespace korvex {
namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
    if (from.empty()) return;
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// The folder holding a case's files, and the work folder it runs in.
struct TGoldenRun {
    fs::path CaseDir;
    fs::path Work;

    std::string Expand(std::string text) const {
        ReplaceAll(text, "$FIX", KORVEX_FIXTURES_DIR);
        ReplaceAll(text, "$EXAMPLES", KORVEX_EXAMPLES_DIR);
        ReplaceAll(text, "$DATA", KORVEX_TEST_DATA_DIR);
        ReplaceAll(text, "$WORK", Work.string());
        return text;
    }
};

void Prepare(const TGoldenRun& run) {
    if (fs::is_directory(run.CaseDir / "in"))
        fs::copy(run.CaseDir / "in", run.Work, fs::copy_options::recursive);
    for (const std::string& line : Lines(ReadAll(run.CaseDir / "setup"))) {
        std::istringstream words(run.Expand(line));
        std::string verb, from, to;
        words >> verb >> from >> to;
        if (verb.empty()) continue;
        ASSERT_EQ(verb, "copy") << line;
        fs::copy_file(from, run.Work / to, fs::copy_options::overwrite_existing);
        fs::permissions(run.Work / to, fs::perms::owner_write, fs::perm_options::add);
    }
}

// Runs the program in the work folder without a display; its texts go to two files there
// under names no case uses.
int RunProgram(const TGoldenRun& run, const std::vector<std::string>& args) {
    std::vector<std::string> argv = {KORVEX_PROGRAM};
    argv.insert(argv.end(), args.begin(), args.end());
    const pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        if (chdir(run.Work.c_str()) != 0) _exit(125);
        const int out = open(".golden-stdout", O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open(".golden-stderr", O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(125);
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) unsetenv(name);
        setenv("HOME", run.Work.c_str(), 1);
        std::vector<char*> cargv;
        for (auto& a : argv) cargv.push_back(a.data());
        cargv.push_back(nullptr);
        execv(cargv[0], cargv.data());
        _exit(126);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Compares two texts and names the first differing line, which is what a reader needs.
void ExpectSameText(const std::string& what, const std::string& expected, const std::string& actual) {
    if (expected == actual) return;
    const auto e = Lines(expected), a = Lines(actual);
    size_t i = 0;
    while (i < e.size() && i < a.size() && e[i] == a[i]) ++i;
    ADD_FAILURE() << what << " differs at line " << i + 1 << "\n  expected: "
                  << (i < e.size() ? e[i] : "<end>") << "\n  actual:   "
                  << (i < a.size() ? a[i] : "<end>") << "\n  (expected " << expected.size()
                  << " bytes, got " << actual.size() << ")";
}

std::vector<std::string> CaseNames() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(KORVEX_GOLDEN_DIR))
        if (entry.is_directory()) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class GoldenCase : public ::testing::TestWithParam<std::string> {};

TEST_P(GoldenCase, RunsAsExpected) {
    test::TTempDir work("golden-" + GetParam());
    TGoldenRun run{fs::path(KORVEX_GOLDEN_DIR) / GetParam(), work.Path()};
    Prepare(run);
    std::vector<std::string> args;
    for (const std::string& line : Lines(ReadAll(run.CaseDir / "args")))
        args.push_back(run.Expand(line));

    const int status = RunProgram(run, args);

    EXPECT_EQ(std::to_string(status), Lines(ReadAll(run.CaseDir / "status")).at(0));
    for (const char* stream : {"stdout", "stderr"}) {
        std::string printed = ReadAll(run.Work / (std::string(".golden-") + stream));
        ReplaceAll(printed, run.Work.string(), "$WORK");
        ExpectSameText(stream, ReadAll(run.CaseDir / stream), printed);
    }
    const fs::path files = run.CaseDir / "files";
    if (fs::is_directory(files)) {
        for (const auto& entry : fs::recursive_directory_iterator(files)) {
            if (!entry.is_regular_file()) continue;
            const fs::path rel = fs::relative(entry.path(), files);
            ASSERT_TRUE(fs::exists(run.Work / rel)) << rel << " was not written";
            ExpectSameText(rel.string(), ReadAll(entry.path()), ReadAll(run.Work / rel));
        }
    }
    for (const std::string& name : Lines(ReadAll(run.CaseDir / "absent"))) {
        if (!name.empty()) {
            EXPECT_FALSE(fs::exists(run.Work / name)) << name << " was written";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Batch, GoldenCase, ::testing::ValuesIn(CaseNames()),
                         [](const ::testing::TestParamInfo<std::string>& param) {
                             return param.param;
                         });

}  // namespace
}  // namespace korvex
