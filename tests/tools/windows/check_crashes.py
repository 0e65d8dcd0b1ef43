#!/usr/bin/env python3
"""modhost.exe under wine with modules that crash in its own process.

Without child processes on Windows, loading, describing, rendering and
validating all run the module in modhost.exe itself: a crash there must end
it with the status of the table and a message, leaving no temporary file.
"""
import argparse
import os
import subprocess
import sys
import tempfile

# name, environment, arguments ({crashing}, {faulty}, {out} filled in),
# status, words the message holds.
CASES = [
    ("fault while describing", {}, ["info", "{crashing}"], 2,
     "its module, while describing itself, crashed the process (exception 0xC0000005"),
    ("abort while rendering", {"SE_VALIDATE_FAULT": "25"},
     ["render", "{faulty}", "-o", "{out}", "--duration", "2s", "--signal", "noise"], 2,
     "modhost render: the module crashed the process (signal 22, SIGABRT)"),
    ("abort while validating", {"SE_VALIDATE_FAULT": "25"},
     ["validate", "{faulty}", "--strictness", "1", "--seed", "3", "--quiet"], 5,
     "modhost validate: the module crashed the process"),
]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--modhost", required=True)
    parser.add_argument("--crashing", required=True)
    parser.add_argument("--faulty", required=True)
    parser.add_argument("--wine", default="wine")
    options = parser.parse_args()
    failed = 0
    for name, environment, arguments, status, message in CASES:
        with tempfile.TemporaryDirectory(prefix="modhost-crash-") as folder:
            filled = [a.format(crashing=options.crashing, faulty=options.faulty,
                               out=os.path.join(folder, "out.wav")) for a in arguments]
            result = subprocess.run([options.wine, options.modhost] + filled,
                                    env={**os.environ, **environment},
                                    stdin=subprocess.DEVNULL, capture_output=True, timeout=300)
            errors = result.stderr.decode(errors="replace")
            problems = []
            if result.returncode != status:
                problems.append(f"status {result.returncode}, not {status}")
            if message not in errors:
                problems.append(f"no {message!r} on standard error")
            left = os.listdir(folder)
            if left:
                problems.append(f"left behind: {left}")
        print(f"{'FAILED' if problems else 'passed':7} {name}")
        for problem in problems:
            print("        " + problem)
        if problems:
            print("        standard error:\n          " + errors.replace("\n", "\n          "))
        failed += bool(problems)
    print(f"{len(CASES) - failed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
