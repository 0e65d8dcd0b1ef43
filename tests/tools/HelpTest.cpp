// The command line's own conventions: --version, and one table of exit
// statuses that `modhost --help` and the modhost guide (docs/modhost.md) give
// alike.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Modhost.h"

namespace tools_test {
namespace {

// Runs of blanks and line breaks as one space, and no backticks, so texts
// wrapped or marked up differently compare equal.
std::string Normalized(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '`') continue;
        const bool blank = c == ' ' || c == '\n';
        if (blank && (out.empty() || out.back() == ' ')) continue;
        out += blank ? ' ' : c;
    }
    return out;
}

TEST(Help, PrintsTheVersion) {
    const RunResult run = Modhost({"--version"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out.rfind("modhost ", 0), 0u) << run.out;
}

TEST(Help, GivesTheGuidesTableOfExitStatuses) {
    const RunResult run = Modhost({"--help"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string help = Normalized(run.out);
    std::ifstream guide(MODHOST_GUIDE_PATH);
    ASSERT_TRUE(guide) << MODHOST_GUIDE_PATH;
    std::vector<std::string> rows;
    bool inTable = false;
    for (std::string line; std::getline(guide, line);) {
        if (line.rfind("#", 0) == 0) inTable = line == "### Exit status";
        // "| 3 | bad usage or input: ... |"
        if (inTable && line.size() > 8 && line.compare(0, 2, "| ") == 0 && line[2] >= '0' &&
            line[2] <= '9' && line.compare(3, 3, " | ") == 0) {
            rows.push_back(line.substr(2, 1) + " " + line.substr(6, line.size() - 8));
        }
    }
    ASSERT_EQ(rows.size(), 6u);
    for (const std::string& row : rows) {
        EXPECT_NE(help.find(Normalized(row)), std::string::npos) << "not in --help: " << row;
    }
}

}  // namespace
}  // namespace tools_test
