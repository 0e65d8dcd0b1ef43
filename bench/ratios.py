#!/usr/bin/env python3
"""One table of the performance targets from the benchmark programs' files.

Each argument is a file written by `se_bench --ratios_out=FILE` (one per
build). The rows each build decided are taken as they stand; the rows that
compare two builds (linux-x86 against native) are computed here from both
files' case times. Prints: case, build, measured ratio, target, result.
"""
import argparse
import json
import sys


def load(paths):
    runs = {}
    for path in paths:
        with open(path, encoding="utf-8") as f:
            run = json.load(f)
        runs[run["build"]] = run
    return runs


def met_text(ratio, relation, limit):
    if ratio is None:
        return "not measured"
    ok = ratio <= limit if relation == "<=" else ratio >= limit
    return "met" if ok else "NOT met"


def rows_of(runs):
    rows = []
    for build, run in runs.items():
        for row in run["rows"]:
            if not row["applies"]:
                continue
            rows.append((row["label"], build, row["ratio"], row["relation"], row["limit"]))
    # The cross-build rows are the same in every file: take them once.
    seen = set()
    for run in runs.values():
        for cross in run["cross"]:
            key = (cross["label"], cross["build"], cross["base_build"])
            if key in seen:
                continue
            seen.add(key)
            ratio = None
            over, base = runs.get(cross["build"]), runs.get(cross["base_build"])
            if over and base:
                a = over["cases"].get(cross["case"], {}).get("cpu_ns")
                b = base["cases"].get(cross["case"], {}).get("cpu_ns")
                if a and b:
                    ratio = a / b
            rows.append((cross["label"], cross["build"] + " / " + cross["base_build"], ratio,
                         cross["relation"], cross["limit"]))
    return rows


def limit_text(relation, limit):
    return "%s %g" % (relation, limit)


def ratio_text(ratio):
    return "-" if ratio is None else "%.3g" % ratio


def cpu_line(runs):
    return "; ".join("%s on a CPU %s AVX2" % (build, "with" if run.get("avx2") else "without")
                     for build, run in runs.items())


def print_plain(rows, out):
    header = ("case", "build", "measured", "target", "result")
    table = [header] + [(label, build, ratio_text(ratio),
                         limit_text(rel, limit), met_text(ratio, rel, limit))
                        for label, build, ratio, rel, limit in rows]
    widths = [max(len(r[i]) for r in table) for i in range(len(header))]
    for r in table:
        out.write("  ".join(cell.ljust(w) for cell, w in zip(r, widths)).rstrip() + "\n")


def print_markdown(rows, out):
    out.write("| case | build | measured | target | result |\n|---|---|---|---|---|\n")
    for label, build, ratio, rel, limit in rows:
        out.write("| %s | %s | %s | %s | %s |\n" % (
            label, build, ratio_text(ratio),
            limit_text(rel, limit).replace("<=", "≤").replace(">=", "≥"),
            met_text(ratio, rel, limit)))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("files", nargs="+", help="files written with --ratios_out")
    parser.add_argument("--markdown", action="store_true", help="print a Markdown table")
    args = parser.parse_args()
    runs = load(args.files)
    sys.stdout.write(cpu_line(runs) + "\n\n")
    (print_markdown if args.markdown else print_plain)(rows_of(runs), sys.stdout)


if __name__ == "__main__":
    main()
