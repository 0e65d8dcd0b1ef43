// The performance targets: each row a ratio of two measures from the same
// run, its limit per build, and whether it was met. Rows that compare two
// builds (linux-x86 against native) need both runs and are listed apart,
// for the script that reads both runs' files.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "bench/Results.h"

namespace bench {

// The build this program was compiled for: "native", "linux-x86" or "win32".
struct BuildInfo {
    std::string name;
    bool hasAvx2 = false;  // the CPU running the program
};

// A figure taken from the results: nanoseconds, or a ratio's side.
struct Measure {
    std::string text;  // how it is formed, for the table and the file
    std::function<std::optional<double>(const Results&)> evaluate;
};

Measure CpuTime(const std::string& name);
Measure RealTime(const std::string& name);
Measure PerSample(const std::string& name);
// CPU time of `name` shared out over `channels`: a multichannel case's cost
// per channel.
Measure PerChannel(const std::string& name, int channels);
// The fastest of several cases (the best of a set of equivalent kernels).
Measure Fastest(const std::vector<std::string>& names);
// (CPU time of `with` − CPU time of `without`) / count: the cost of each of
// `count` additions that `with` makes to `without`.
Measure PerAddition(const std::string& with, const std::string& without, int count);

enum class Relation { AtMost, AtLeast };

struct Target {
    std::string label;
    Measure measured;
    Measure reference;
    std::map<std::string, double> limits;  // by build name; the row applies to these builds
    Relation relation = Relation::AtMost;
    bool needsAvx2 = false;
};

// A row comparing the same case across two builds: its time on `build`
// against its time on `baseBuild`.
struct CrossTarget {
    std::string label;
    std::string caseName;
    std::string build;
    std::string baseBuild;
    double limit = 0.0;
    Relation relation = Relation::AtMost;
};

const std::vector<Target>& Targets();
const std::vector<CrossTarget>& CrossTargets();

struct RowOutcome {
    const Target* target;
    std::optional<double> measured;
    std::optional<double> reference;
    std::optional<double> ratio;  // measured / reference
    double limit;
    bool applies;  // false: another build's row, or AVX2 missing
    bool met;
};

std::vector<RowOutcome> Evaluate(const Results& results, const BuildInfo& build);
bool Meets(double ratio, double limit, Relation relation);
std::string RelationText(Relation relation, double limit);

// The table of rows that apply to `build`, for the console.
void PrintTable(std::ostream& out, const std::vector<RowOutcome>& rows, const BuildInfo& build);
// Every case's figures, every row and the cross-build rows, as JSON.
void WriteRatios(std::ostream& out, const Results& results, const std::vector<RowOutcome>& rows,
                 const BuildInfo& build);

}  // namespace bench
