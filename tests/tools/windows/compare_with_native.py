#!/usr/bin/env python3
"""modhost.exe under wine against the Linux modhost, on one module's two builds.

Every case of the table below runs the same command line through both: the
Windows program on the DLL, the Linux program on the Linux build of the same
module, each from the module's own folder with the plug-in named as
./NAME.dll or ./NAME.so (so that the paths the answers carry agree). A case
passes when both end with the same status and:
  json     standard output is the same bytes;
  samples  the sound files hold the same samples, bit for bit;
  csv      the CSV files written are the same bytes;
  checks   the reports name the same checks with the same statuses.
--environment NAME=VALUE sets a variable for both sides (a fault of the
faulty test module, say), and --commands limits the cases to some commands.
Exit status 0 when every case passed, 1 when one did not, 77 (a skip) when
the Linux build to compare with is missing.
"""
import argparse
import json
import os
import subprocess
import sys
import tempfile

DURATION = "0.25s"


def first_module(description):
    return description[0] if isinstance(description, list) else description


def inputs(description):
    return [p for p in first_module(description)["pins"]
            if p["direction"] in ("in", "param") and p.get("kind") and p["name"].strip()]


def set_argument(description):
    """A value other than the default for the first value pin there is."""
    for pin in inputs(description):
        name = pin["name"].strip()
        if pin["kind"] == "list" and pin.get("choices"):
            return ["--set", f"{name}={pin['choices'][-1]['text'].strip()}"]
        if pin["kind"] == "switch":
            return ["--set", f"{name}=on"]
        if pin["kind"] == "integer" and pin.get("range"):
            return ["--set", f"{name}={pin['range']['high']:g}"]
    audio = [pin for pin in inputs(description) if pin["kind"] == "audio"]
    for pin in audio:
        if pin.get("range"):
            return ["--set", f"{pin['name'].strip()}={pin['range']['high']:g}"]
    # Else the last audio input held at 2.5 V: a second input, where there is one.
    if audio:
        return ["--set", f"{audio[-1]['name'].strip()}=2.5"]
    return None


def ramp_argument(description):
    """An audio input swept over its range: the first with one, else the
    first from 0 to 5 V."""
    audio = [pin for pin in inputs(description) if pin["kind"] == "audio"]
    audio.sort(key=lambda pin: "range" not in pin)
    if not audio:
        return None
    span = audio[0].get("range", {"low": 0.0, "high": 5.0})
    return ["--ramp", f"{audio[0]['name'].strip()}={span['low']:g}..{span['high']:g}"]


def render(arguments):
    return None if arguments is None else ["-o", "{out}.wav", "--duration", DURATION] + arguments


# The command, how to compare, the arguments after PLUGIN given the Linux
# build's description (None: the module has no pin the case needs); {out}
# stands for a file name of each side's own.
CASES = [
    ("info", "json", lambda d: ["--json"]),
    ("render", "samples", lambda d: render([])),
    ("render", "samples", lambda d: render(set_argument(d))),
    ("render", "samples", lambda d: render(["--signal", "sine:440"])),
    ("render", "samples", lambda d: render(ramp_argument(d))),
    ("response", "csv", lambda d: ["-o", "{out}", "--no-plot", "--points", "24"]),
    ("validate", "checks", lambda d: ["--strictness", "5", "--seed", "7", "--json", "--quiet"]),
]


def wav_samples(path):
    """(channels, rate, bits, format tag, data bytes) of a WAV file."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise ValueError(f"{path}: no WAV file")
    at, fmt, samples = 12, None, None
    while at + 8 <= len(data):
        tag, size = data[at:at + 4], int.from_bytes(data[at + 4:at + 8], "little")
        body = data[at + 8:at + 8 + size]
        if tag == b"fmt ":
            fmt = (int.from_bytes(body[2:4], "little"), int.from_bytes(body[4:8], "little"),
                   int.from_bytes(body[14:16], "little"), int.from_bytes(body[0:2], "little"))
        elif tag == b"data":
            samples = body
        at += 8 + size + (size & 1)
    return fmt, samples


def check_statuses(report_text):
    reports = json.loads(report_text)
    if isinstance(reports, dict):
        reports = [reports]
    return [{c["name"]: c["status"] for c in r["checks"]} for r in reports]


class Side:
    def __init__(self, name, command, module, environment):
        self.name = name
        self.environment = environment
        self.command = command
        self.folder = os.path.dirname(os.path.abspath(module))
        self.plugin = "./" + os.path.basename(module)

    def run(self, command, arguments, output=None):
        args = self.command + [command, self.plugin] + [
            a.replace("{out}", output) if output else a for a in arguments]
        result = subprocess.run(args, cwd=self.folder, stdin=subprocess.DEVNULL,
                                env={**os.environ, **self.environment},
                                capture_output=True, timeout=600)
        return result


def compare(command, how, arguments, linux, windows, scratch):
    outputs = {}
    results = {}
    for side in (linux, windows):
        output = os.path.join(scratch, side.name)
        results[side.name] = side.run(command, arguments, output)
        outputs[side.name] = output
    a, b = results["linux"], results["windows"]
    problems = []
    if how == "checks":
        try:
            left, right = check_statuses(a.stdout), check_statuses(b.stdout)
        except (ValueError, KeyError) as error:
            return [f"no report to compare ({error}); stderr:\n{a.stderr.decode()}{b.stderr.decode()}"]
        if len(left) != len(right):
            return [f"{len(left)} reports against {len(right)}"]
        for number, (l, r) in enumerate(zip(left, right)):
            for check in sorted(set(l) | set(r)):
                if l.get(check) != r.get(check):
                    problems.append(f"report {number}: {check}: {l.get(check)} on Linux, "
                                    f"{r.get(check)} on Windows")
        if not problems and a.returncode != b.returncode:
            problems.append(f"status {a.returncode} on Linux, {b.returncode} on Windows")
        return problems
    if a.returncode != b.returncode:
        return [f"status {a.returncode} on Linux, {b.returncode} on Windows; stderr:\n"
                f"{a.stderr.decode()}{b.stderr.decode()}"]
    if how == "json" and a.stdout != b.stdout:
        problems.append("the JSON differs:\n" + "".join(
            f"  {x!r}\n  {y!r}\n" for x, y in zip(a.stdout.decode().splitlines(),
                                                  b.stdout.decode().splitlines()) if x != y))
    if how == "samples" and a.returncode == 0:
        (fa, sa), (fb, sb) = (wav_samples(outputs["linux"] + ".wav"),
                              wav_samples(outputs["windows"] + ".wav"))
        if fa != fb:
            problems.append(f"format {fa} on Linux, {fb} on Windows")
        elif sa != sb:
            first = next(i for i in range(min(len(sa), len(sb))) if sa[i] != sb[i]) \
                if len(sa) == len(sb) else min(len(sa), len(sb))
            problems.append(f"the samples differ from byte {first} of {len(sa)} "
                            f"(against {len(sb)} bytes)")
    if how == "csv" and a.returncode == 0:
        with open(outputs["linux"] + ".csv", "rb") as left, \
                open(outputs["windows"] + ".csv", "rb") as right:
            if left.read() != right.read():
                problems.append("the CSV files differ")
    return problems


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--windows-modhost", required=True)
    parser.add_argument("--windows-module", required=True)
    parser.add_argument("--linux-modhost", required=True)
    parser.add_argument("--linux-module", required=True)
    parser.add_argument("--wine", default="wine")
    parser.add_argument("--environment", action="append", default=[], metavar="NAME=VALUE")
    parser.add_argument("--commands", nargs="+", metavar="COMMAND",
                        help="only the cases of these commands")
    options = parser.parse_args()
    environment = dict(item.split("=", 1) for item in options.environment)
    for path in (options.linux_modhost, options.linux_module):
        if not os.path.exists(path):
            print(f"NOTICE: {path} is not built (the Linux build to compare with): not compared")
            return 77
    linux = Side("linux", [os.path.abspath(options.linux_modhost)], options.linux_module,
                 environment)
    windows = Side("windows", [options.wine, os.path.abspath(options.windows_modhost)],
                   options.windows_module, environment)
    described = linux.run("info", ["--json"])
    if described.returncode != 0:
        print(f"the Linux modhost cannot describe {options.linux_module}:\n"
              f"{described.stderr.decode()}")
        return 1
    description = json.loads(described.stdout)
    failed = compared = 0
    with tempfile.TemporaryDirectory(prefix="modhost-windows-") as scratch:
        for command, how, make_arguments in CASES:
            if options.commands and command not in options.commands:
                continue
            arguments = make_arguments(description)
            if arguments is None:
                print(f"n/a     {command}: the module has no pin the case needs")
                continue
            problems = compare(command, how, arguments, linux, windows, scratch)
            compared += 1
            shown = " ".join(arguments)
            print(f"{'FAILED' if problems else 'same':7} {command} {shown}".rstrip())
            for problem in problems:
                print("        " + problem.replace("\n", "\n        "))
            failed += bool(problems)
    print(f"{compared - failed} same, {failed} different")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
