/*
 * Defines the performance targets as ratios of two measures taken from one program run's Results,
 * checks them for a build, and reports them as a console table and as JSON. Each Measure pairs a
 * display text with a function that looks cases up in Results and yields no value when a case is
 * missing or its time is not a positive finite number. Targets() and CrossTargets() build their
 * rows once, on first call. Evaluate turns each Target into a RowOutcome. PrintTable and
 * WriteRatios both read those outcomes. Cross targets compare two builds, so here they are only
 * listed, never measured.
 */
#include "bench/Targets.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iomanip>
#include <sstream>

#include "bench/CaseNames.h"

namespace bench {
namespace {

const char* kNative = "native";
const char* kLinuxX86 = "linux-x86";

// The negated comparison also rejects NaN, since any comparison with NaN is false. Zero maps to
// nothing, so a case without samples reads as missing in a per-sample measure.
std::optional<double> Positive(double value) {
    if (!(value > 0.0) || !std::isfinite(value)) return std::nullopt;
    return value;
}

// In the default float format the precision counts significant digits: 0.854321 with 3 gives
// "0.854".
std::string Number(double value, int digits) {
    std::ostringstream text;
    text << std::setprecision(digits) << value;
    return text.str();
}

// A JSON string literal.
std::string Quoted(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// JSON has no NaN or infinity, so those and absent values become null; %.6g keeps six significant
// digits, e.g. 1234567 becomes 1.23457e+06.
std::string JsonNumber(const std::optional<double>& value) {
    if (!value || !std::isfinite(*value)) return "null";
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", *value);
    return text;
}

// Any relation other than AtMost prints as ">=".
std::string RelationWord(Relation relation) { return relation == Relation::AtMost ? "<=" : ">="; }

}  // namespace

// The lambda captures the name by value, so the Measure does not depend on the caller's string.
Measure CpuTime(const std::string& name) {
    return {name, [name](const Results& results) -> std::optional<double> {
                const CaseResult* r = results.Find(name);
                return r != nullptr ? Positive(r->cpuNs) : std::nullopt;
            }};
}

// Used for the open cases, which report manual time rather than CPU time.
Measure RealTime(const std::string& name) {
    return {name + " (wall)", [name](const Results& results) -> std::optional<double> {
                const CaseResult* r = results.Find(name);
                return r != nullptr ? Positive(r->realNs) : std::nullopt;
            }};
}

Measure PerSample(const std::string& name) {
    return {name + " per sample", [name](const Results& results) -> std::optional<double> {
                const CaseResult* r = results.Find(name);
                return r != nullptr ? Positive(r->nsPerSample) : std::nullopt;
            }};
}

// Divides the CPU time per iteration by the channel count: 900 ns over 2 channels gives 450. A
// zero count yields infinity or NaN, which Positive rejects.
Measure PerChannel(const std::string& name, int channels) {
    return {name + " / " + std::to_string(channels),
            [name, channels](const Results& results) -> std::optional<double> {
                const CaseResult* r = results.Find(name);
                return r != nullptr ? Positive(r->cpuNs / channels) : std::nullopt;
            }};
}

// Names that are missing or not positive are skipped; with 300 and 250 ns the result is 250, and
// with none present it is empty.
Measure Fastest(const std::vector<std::string>& names) {
    std::string text = "fastest of";
    for (const std::string& name : names) text += " " + name;
    return {text, [names](const Results& results) -> std::optional<double> {
                std::optional<double> best;
                for (const std::string& name : names) {
                    const CaseResult* r = results.Find(name);
                    if (r == nullptr || !Positive(r->cpuNs)) continue;
                    if (!best || r->cpuNs < *best) best = r->cpuNs;
                }
                return best;
            }};
}

// Both cases must exist, but neither passes through Positive. With 1200 and 1000 ns and 4
// additions this gives 50 ns each; a result of 950 clamps to 0.
Measure PerAddition(const std::string& with, const std::string& without, int count) {
    const std::string text = "(" + with + " - " + without + ") / " + std::to_string(count);
    return {text, [with, without, count](const Results& results) -> std::optional<double> {
                const CaseResult* a = results.Find(with);
                const CaseResult* b = results.Find(without);
                if (a == nullptr || b == nullptr) return std::nullopt;
                // A difference lost in the noise counts as free, not as missing.
                return std::max(a->cpuNs - b->cpuNs, 0.0) / count;
            }};
}

const std::vector<Target>& Targets() {
    using namespace names;
    // The static local is built once, on first use. Evaluate keeps pointers to its elements, which
    // stay valid because the vector is never changed afterwards.
    static const std::vector<Target> targets = [] {
        std::vector<Target> rows;
        // Each limit bounds Tavrel's time as a fraction of DF1's. At 8 stages a Tavrel case of 700
        // ns against 1000 ns (0.70) meets the target.
        const std::pair<int, double> cascade[] = {{8, 0.70}, {4, 0.85}, {2, 0.90}};
        for (const auto& [stages, limit] : cascade) {
            // Only a native limit is given, so on any other build this row does not apply.
            rows.push_back({"Tavrel cascade, " + std::to_string(stages) +
                                " stages, 1024-sample block / stage-major float DF1",
                            CpuTime(FilterHzConstant(stages, 1024)),
                            CpuTime(Df1(stages, 1024)),
                            {{kNative, limit}}});
        }
        // Per sample, a 64-sample block may cost at most 15% more than a 1024-sample one.
        for (const int stages : {8, 4, 2}) {
            rows.push_back({"Tavrel cascade, " + std::to_string(stages) +
                                " stages, per sample: 64-sample / 1024-sample blocks",
                            PerSample(FilterHzConstant(stages, 64)),
                            PerSample(FilterHzConstant(stages, 1024)),
                            {{kNative, 1.15}, {kLinuxX86, 1.15}}});
        }
        // AtLeast reverses the test: the trig design must take at least 4 times (native) or 15
        // times (linux-x86) as long as the table design.
        rows.push_back({"DesignCoefficients: trig design / table design",
                        CpuTime(kTrigDesign),
                        CpuTime(kDesign),
                        {{kNative, 4.0}, {kLinuxX86, 15.0}},
                        Relation::AtLeast});
        rows.push_back({"ProcessGate, 1024 in L1, SSE2 / memcpy of the output",
                        CpuTime(GateSse2(1024)),
                        CpuTime(Memcpy(1024)),
                        {{kNative, 2.6}, {kLinuxX86, 2.6}}});
        // The reference is whichever select loop ran faster, and a limit of 1.0 requires the SSE2
        // gate to be no slower than it.
        rows.push_back({"ProcessGate, 1024 in L1, SSE2 / best auto-vectorised select",
                        CpuTime(GateSse2(1024)),
                        Fastest({SelectTernary(1024), SelectMask(1024)}),
                        {{kNative, 1.0}, {kLinuxX86, 1.0}}});
        // The final true marks the row as needing AVX2, so Evaluate applies it only when the build
        // reports a CPU with AVX2.
        rows.push_back({"ProcessGate, 1024 in L1, on a CPU with AVX2 / memcpy of the output",
                        CpuTime(Gate(1024, 0)),
                        CpuTime(Memcpy(1024)),
                        {{kNative, 1.6}, {kLinuxX86, 1.6}},
                        Relation::AtMost,
                        true});
        // Cost per event with 4 pin changes, over the cost of a whole block with no events. For a
        // 1000 ns block each event may cost at most 60 ns.
        rows.push_back({"one timed event / one 64-sample block at 8 stages",
                        PerAddition(FilterEvents("pin_change", 4), FilterEvents("none", 0), 4),
                        CpuTime(FilterEvents("none", 0)),
                        {{kNative, 0.06}}});
        // The emulator's handling of a block with no events may add at most 2% over calling the
        // routine directly.
        rows.push_back({"block with no events / the routine called directly",
                        CpuTime(FilterEvents("none", 0)),
                        CpuTime(kFilterRoutineDirect),
                        {{kNative, 1.02}, {kLinuxX86, 1.02}}});
        // What the LV2 wrapper costs beside the emulator driving the plug-in
        // (the bundles are built for native only).
        for (const int stages : {8, 4, 2}) {
            // Each stage count gets two rows: 64-sample runs allow 5% extra and 16-sample runs
            // allow 15%.
            for (const auto& [block, limit] : {std::pair{64, 1.05}, std::pair{16, 1.15}}) {
                rows.push_back({"Tavrel through LV2 / through the emulator, " +
                                    std::to_string(stages) + " stages, " + std::to_string(block) +
                                    "-sample runs",
                                CpuTime(Lv2HzConstant(stages, block)),
                                CpuTime(PluginHzConstant(stages, block)),
                                {{kNative, limit}}});
            }
        }
        // The stereo form's cost per channel beside the control form's.
        for (const int block : {1024, 256, 64}) {
            // The stereo time is halved so that it compares one channel against the mono form.
            rows.push_back({"Tavrel stereo per channel / Tavrel mono, 2 stages, " +
                                std::to_string(block) + "-sample runs",
                            PerChannel(Lv2StereoConstant(2, block), 2),
                            CpuTime(Lv2HzConstant(2, block)),
                            {{kNative, 1.02}}});
        }
        // What the check for non-finite runs costs a run that meets none.
        for (const int block : {1024, 256, 64, 16}) {
            // The check may add at most 1% at each run length.
            rows.push_back({"Tavrel through LV2, 2 stages, " + std::to_string(block) +
                                "-sample runs: with / without the non-finite check",
                            CpuTime(Lv2HzConstant(2, block)),
                            CpuTime(Lv2HzUnguarded(2, block)),
                            {{kNative, 1.01}}});
        }
        // Both cases report manual time, so the wall figure is read. The tenth open must take at
        // most 5% of the first.
        rows.push_back({"a later Open (tenth instance, same rate) / the first Open",
                        RealTime(kOpenTenth),
                        RealTime(kOpenFirst),
                        {{kNative, 0.05}, {kLinuxX86, 0.05}}});
        return rows;
    }();
    return targets;
}

// Each row names one case, the build whose time is divided and the base build; the ratio needs
// results from both builds.
const std::vector<CrossTarget>& CrossTargets() {
    static const std::vector<CrossTarget> targets = [] {
        std::vector<CrossTarget> rows;
        for (const int stages : {8, 4, 2}) {
            rows.push_back({"Tavrel cascade, " + std::to_string(stages) +
                                " stages, 1024-sample block: linux-x86 (SSE2) / native",
                            names::FilterHzConstant(stages, 1024), kLinuxX86, kNative, 1.15});
        }
        return rows;
    }();
    return targets;
}

// The boundary counts as met: a ratio of exactly 1.15 against ≤ 1.15 passes.
bool Meets(double ratio, double limit, Relation relation) {
    return relation == Relation::AtMost ? ratio <= limit : ratio >= limit;
}

std::string RelationText(Relation relation, double limit) {
    return RelationWord(relation) + " " + Number(limit, 3);
}

// A row applies only when its limits name this build and any AVX2 need is met; otherwise its limit
// stays 0. Both measures are evaluated either way, so the JSON shows them. A ratio needs both, and
// met needs applies and a ratio.
std::vector<RowOutcome> Evaluate(const Results& results, const BuildInfo& build) {
    std::vector<RowOutcome> rows;
    for (const Target& target : Targets()) {
        RowOutcome row{&target, std::nullopt, std::nullopt, std::nullopt, 0.0, false, false};
        const auto limit = target.limits.find(build.name);
        row.applies = limit != target.limits.end() && (!target.needsAvx2 || build.hasAvx2);
        if (limit != target.limits.end()) row.limit = limit->second;
        row.measured = target.measured.evaluate(results);
        row.reference = target.reference.evaluate(results);
        if (row.measured && row.reference) row.ratio = *row.measured / *row.reference;
        row.met = row.applies && row.ratio && Meets(*row.ratio, row.limit, target.relation);
        rows.push_back(row);
    }
    return rows;
}

// The first column is as wide as the longest row or cross label, and never narrower than "case".
// Rows that do not apply are left out. A row without a ratio prints "-" and "not measured".
void PrintTable(std::ostream& out, const std::vector<RowOutcome>& rows, const BuildInfo& build) {
    std::size_t width = 4;
    for (const RowOutcome& row : rows) width = std::max(width, row.target->label.size());
    for (const CrossTarget& cross : CrossTargets()) width = std::max(width, cross.label.size());
    out << "\nTargets on " << build.name << (build.hasAvx2 ? " (CPU with AVX2)" : "") << ":\n";
    out << std::left << std::setw(static_cast<int>(width)) << "case"
        << "  " << std::setw(9) << "measured"
        << "  " << std::setw(8) << "target"
        << "  result\n";
    for (const RowOutcome& row : rows) {
        if (!row.applies) continue;
        out << std::left << std::setw(static_cast<int>(width)) << row.target->label << "  "
            << std::setw(9) << (row.ratio ? Number(*row.ratio, 3) : std::string("-")) << "  "
            << std::setw(8) << RelationText(row.target->relation, row.limit) << "  "
            << (!row.ratio ? "not measured"
                : row.met  ? "met"
                           : "NOT met")
            << "\n";
    }
    for (const CrossTarget& cross : CrossTargets()) {
        // Only cross targets in which this build is either side are shown, with no value.
        if (cross.build != build.name && cross.baseBuild != build.name) continue;
        out << std::left << std::setw(static_cast<int>(width)) << cross.label << "  "
            << std::setw(9) << "-"
            << "  " << std::setw(8) << RelationText(cross.relation, cross.limit)
            << "  needs both builds (scripts/bench)\n";
    }
}

// The JSON is written by hand: each entry is preceded by a newline, or a comma and newline after
// the first. Cases come out in name order, since All() is a std::map.
void WriteRatios(std::ostream& out, const Results& results, const std::vector<RowOutcome>& rows,
                 const BuildInfo& build) {
    out << "{\n  \"build\": " << Quoted(build.name)
        << ",\n  \"avx2\": " << (build.hasAvx2 ? "true" : "false") << ",\n  \"cases\": {";
    bool first = true;
    for (const auto& [name, r] : results.All()) {
        out << (first ? "\n" : ",\n") << "    " << Quoted(name)
            << ": {\"cpu_ns\": " << JsonNumber(r.cpuNs) << ", \"real_ns\": " << JsonNumber(r.realNs)
            << ", \"ns_per_sample\": "
            << JsonNumber(r.nsPerSample > 0.0 ? std::optional<double>(r.nsPerSample) : std::nullopt)
            << ", \"fastest_of_repetitions\": " << (r.fastestOfRepetitions ? "true" : "false")
            << "}";
        first = false;
    }
    out << "\n  },\n  \"rows\": [";
    first = true;
    for (const RowOutcome& row : rows) {
        const Target& t = *row.target;
        out << (first ? "\n" : ",\n") << "    {\"label\": " << Quoted(t.label)
            << ", \"measured\": " << Quoted(t.measured.text)
            << ", \"reference\": " << Quoted(t.reference.text)
            << ", \"measured_ns\": " << JsonNumber(row.measured)
            << ", \"reference_ns\": " << JsonNumber(row.reference)
            << ", \"ratio\": " << JsonNumber(row.ratio)
            << ", \"relation\": " << Quoted(RelationWord(t.relation))
            << ", \"limit\": " << (row.applies ? JsonNumber(row.limit) : "null")
            << ", \"applies\": " << (row.applies ? "true" : "false")
            << ", \"met\": " << (row.met ? "true" : "false") << "}";
        first = false;
    }
    out << "\n  ],\n  \"cross\": [";
    first = true;
    // Unlike PrintTable, every cross target is written, whichever build this is.
    for (const CrossTarget& cross : CrossTargets()) {
        out << (first ? "\n" : ",\n") << "    {\"label\": " << Quoted(cross.label)
            << ", \"case\": " << Quoted(cross.caseName) << ", \"build\": " << Quoted(cross.build)
            << ", \"base_build\": " << Quoted(cross.baseBuild)
            << ", \"relation\": " << Quoted(RelationWord(cross.relation))
            << ", \"limit\": " << JsonNumber(cross.limit) << "}";
        first = false;
    }
    out << "\n  ]\n}\n";
}

}  // namespace bench
