// modhost info on both built plug-ins: the texts, generation, version and pin
// table a user sees.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "Modhost.h"

namespace tools_test {
namespace {

struct InfoCase {
    const char* plugin;
    std::vector<std::string> lines;  // each must appear as a whole line
};

void PrintTo(const InfoCase& c, std::ostream* out) { *out << c.plugin; }

class Info : public ::testing::TestWithParam<InfoCase> {};

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::string::size_type start = 0;
    while (start < text.size()) {
        const auto end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return lines;
}

TEST_P(Info, ShowsTextsAndPins) {
    const RunResult run = Modhost({"info", PluginFile(GetParam().plugin)});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const std::vector<std::string> lines = Lines(run.out);
    for (const std::string& expected : GetParam().lines) {
        EXPECT_NE(std::find(lines.begin(), lines.end(), expected), lines.end())
            << "missing line: [" << expected << "]\nin:\n"
            << run.out;
    }
}

INSTANTIATE_TEST_SUITE_P(
    BothPlugins, Info,
    ::testing::Values(
        InfoCase{
            "Tavrel",
            {"Name:       Tavrel", "Id:         corvick Tavrel", "About:      TavrelV1.1.1",
             "Generation: 1", "Version:    1001",
             "  pin name            dir   type  default flags choices / range",
             "  0   \"Input\"         in    audio 0",
             "  1   \"Center Freq\"   in    audio 1000          range: 0 to 20000",
             "  2   \"Bandwidth\"     in    audio 3             range: 0 to 20",
             "  3   \"Filter Type\"   in    list  0             choices: LP (0), HP (1), BP (2), "
             "Notch (3), Custom (4)",
             "  8   \"b2\"            in    audio 0", "  9   \"  Output\"      out   audio 0",
             "  10  \"Input Mode\"    param list  0             choices: Hz/Octave (0), SE 0 - "
             "10 volts (1)",
             "  11  \"Filter Stages\" param list  2             choices: 2, 3, 4, 5, 6, 7, 8"}},
        InfoCase{"Sarnic",
                 {"Name:       Sarnic", "Id:         Sarnic 1.1+", "Generation: 2",
                  "  0   \"Input\"     in  audio", "  1   \"Threshold\" in  audio",
                  "  2   \"Output\"    out audio"}}),
    [](const ::testing::TestParamInfo<InfoCase>& info) { return std::string(info.param.plugin); });

}  // namespace
}  // namespace tools_test
