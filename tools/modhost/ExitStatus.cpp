/*
 * Wraps each exit status's meaning into the --help table, greedily filling lines up to 80 columns.
 */
#include "tools/modhost/ExitStatus.h"

#include <sstream>

namespace tools {
namespace {

constexpr std::size_t kWidth = 80;
constexpr const char* kIndent = "     ";  // under the meaning, past "  N  "

}  // namespace

std::string ExitStatusHelp() {
    std::string text = "Exit status:\n";
    for (const ExitStatus& row : kExitStatuses) {
        std::string line = "  " + std::to_string(row.status) + "  ";
        const std::size_t start = line.size();
        std::istringstream words(row.meaning);
        for (std::string word; words >> word;) {
            // A word that would pass column 80 starts a new line indented under the meaning, while
            // the first word always stays on the status line, however long it is.
            if (line.size() > start && line.size() + 1 + word.size() > kWidth) {
                text += line + '\n';
                line = kIndent;
            } else if (line.size() > start) {
                line += ' ';
            }
            line += word;
        }
        text += line + '\n';
    }
    return text;
}

}  // namespace tools
