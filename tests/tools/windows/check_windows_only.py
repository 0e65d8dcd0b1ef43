#!/usr/bin/env python3
"""What modhost.exe does its own way, under wine.

Rendering, and validating with --in-process, run the module in modhost.exe
itself: a crash there must end it with the status of the table and a
message, leaving no temporary file. Loading, describing and each check of
validate run in a child process, as on Linux, whose crash is named by its
exception or, for abort, its signal.
A module given by name is found beside modhost.exe, as the release zip has
them, and in the folders of MODHOST_PATH, separated by semicolons. Sound
files are WAV alone, and the others are refused saying where they are not.
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile

# name, environment, arguments ({crashing}, {faulty}, {out}, {module} and
# {elsewhere} filled in), status, words standard output or error holds.
# {out} is a WAV file's name; nothing may be left beside it.
CASES = [
    ("a module by name beside modhost.exe", {}, ["info", "Copied"], 0, "Name:"),
    ("a module by name in MODHOST_PATH", {"MODHOST_PATH": r"C:\nowhere;;{elsewhere}"},
     ["info", "{module}"], 0, "Name:"),
    ("a module by name found nowhere", {}, ["info", "Absent"], 1,
     "no Absent.dll in"),
    ("a FLAC file to write", {}, ["render", "Copied", "-o", "{out}.flac", "--duration", "1s"], 3,
     "FLAC and AIFF need the Linux build"),
    ("an AIFF format to write", {},
     ["render", "Copied", "-o", "{out}", "--format", "aiff", "--duration", "1s"], 3,
     "FLAC and AIFF need the Linux build"),
    ("fault while describing", {}, ["info", "{crashing}"], 2,
     "its module, while describing itself, crashed the process (exception 0xC0000005"),
    ("abort while rendering", {"SE_VALIDATE_FAULT": "25"},
     ["render", "{faulty}", "-o", "{out}", "--duration", "2s", "--signal", "noise"], 2,
     "modhost render: the module crashed the process (signal 22, SIGABRT)"),
    ("abort while validating, in modhost's process", {"SE_VALIDATE_FAULT": "25"},
     ["validate", "{faulty}", "--strictness", "1", "--seed", "3", "--quiet", "--in-process"], 5,
     "modhost validate: the module crashed the process"),
    # Each check in a process of its own, as on Linux: the abort fails its
    # check, the run goes on.
    ("abort while validating", {"SE_VALIDATE_FAULT": "25"},
     ["validate", "{faulty}", "--strictness", "1", "--seed", "3", "--quiet",
      "--only", "sleep-honoured"], 5,
     "the module ended the process with signal 22 (SIGABRT)"),
]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--modhost", required=True)
    parser.add_argument("--crashing", required=True)
    parser.add_argument("--faulty", required=True)
    parser.add_argument("--module", required=True, help="a module that works")
    parser.add_argument("--wine", default="wine")
    options = parser.parse_args()
    failed = 0
    module = os.path.splitext(os.path.basename(options.module))[0]
    for name, environment, arguments, status, message in CASES:
        with tempfile.TemporaryDirectory(prefix="modhost-windows-") as scratch:
            # modhost.exe with a module beside it, run from another folder.
            beside = os.path.join(scratch, "program")
            folder = os.path.join(scratch, "out")
            for made in (beside, folder):
                os.mkdir(made)
            shutil.copy(options.modhost, beside)
            shutil.copy(options.module, os.path.join(beside, "Copied.dll"))
            fill = dict(crashing=options.crashing, faulty=options.faulty, module=module,
                        out=os.path.join(folder, "out.wav"),
                        elsewhere=os.path.dirname(os.path.abspath(options.module)))
            filled = [a.format(**fill) for a in arguments]
            result = subprocess.run(
                [options.wine, os.path.join(beside, os.path.basename(options.modhost))] + filled,
                env={**os.environ, **{k: v.format(**fill) for k, v in environment.items()}},
                cwd=folder, stdin=subprocess.DEVNULL, capture_output=True, timeout=300)
            errors = result.stderr.decode(errors="replace")
            said = result.stdout.decode(errors="replace") + errors
            problems = []
            if result.returncode != status:
                problems.append(f"status {result.returncode}, not {status}")
            if message not in said:
                problems.append(f"no {message!r} in what it said")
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
