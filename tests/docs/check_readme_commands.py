#!/usr/bin/env python3
"""The commands the README shows a newcomer are the ones the tests run.

Usage: check_readme_commands.py SOURCE_DIR

The README's first code block holds the demo and the test command, each a
script of this repository that exists and is executable, and CI (.ci/run)
runs that test command. A later code block installs the native build into a
temporary prefix the way the install tests do. Prints each mismatch and exits
1 when there is one.
"""
import os
import re
import sys
from pathlib import Path

FENCED = re.compile(r"^```[^\n]*\n(.*?)^```", re.S | re.M)
# The install tests' own command, with their build and prefix variables.
TESTS_INSTALL = re.compile(r'cmake --install "\$build" --prefix "\$prefix"')
README_INSTALL = re.compile(r'^cmake --install build/native --prefix "\$\(mktemp -d\)"$', re.M)


def commands(block):
    """Each line's command, its comment dropped."""
    return [line.split("#", 1)[0].strip() for line in block.splitlines() if line.strip()]


def problems_in(root):
    problems = []
    blocks = FENCED.findall((root / "README.md").read_text(encoding="utf-8"))
    if not blocks:
        return ["README.md has no code block"]
    first = commands(blocks[0])
    for script in ("scripts/demo", "scripts/test"):
        if script not in first:
            problems.append(f"README.md's first code block does not run {script}: {first}")
        path = root / script
        if not path.is_file() or not os.access(path, os.X_OK):
            problems.append(f"{script}, shown in README.md, is not an executable file")
    ci = root / ".ci" / "run"
    runs_tests = re.compile(r"^(?:exec\s+)?scripts/test(?:\s|$)")
    if not ci.is_file() or not any(runs_tests.match(c) for c in commands(ci.read_text(encoding="utf-8"))):
        problems.append(".ci/run does not run scripts/test, the README's test command")
    if not any(README_INSTALL.search(block) for block in blocks):
        problems.append('README.md shows no install into a temporary prefix '
                        '(cmake --install build/native --prefix "$(mktemp -d)")')
    install_tests = [p for p in (root / "tests" / "install").iterdir()
                     if p.is_file() and TESTS_INSTALL.search(p.read_text(encoding="utf-8", errors="replace"))]
    if not install_tests:
        problems.append("no test in tests/install installs with cmake --install BUILD --prefix PREFIX "
                        "any more: README.md's install command is no longer the tested one")
    return problems


def main(argv):
    if len(argv) != 2:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    problems = problems_in(Path(argv[1]).resolve())
    for problem in problems:
        print(problem)
    if not problems:
        print("README.md's commands are the tested ones")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
