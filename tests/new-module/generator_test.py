#!/usr/bin/env python3
# se-new-module run as a user runs it: every bad invocation is named and
# writes nothing; a good one writes a folder whose parts agree with each
# other (the identifier in the source is the profile's "module", the target
# and generation in CMakeLists.txt, presets that name files that exist); its
# manual page names every option its --help does.
#
#   generator_test.py SE_NEW_MODULE MAN_PAGE [unittest arguments]
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

GENERATOR = None
MAN_PAGE = None


def run(args, cwd):
    return subprocess.run([GENERATOR] + args, cwd=cwd, capture_output=True, text=True,
                          timeout=60)


def listing(folder):
    return sorted(str(p.relative_to(folder)) for p in Path(folder).rglob("*"))


class Scratch(unittest.TestCase):
    def setUp(self):
        self._dir = tempfile.TemporaryDirectory()
        self.dir = Path(self._dir.name)

    def tearDown(self):
        self._dir.cleanup()


# (case, arguments, text that must appear in standard error)
BAD = [
    ("digit first", ["9Lives"], "must start with a letter"),
    ("hyphen", ["My-Module"], "must start with a letter"),
    ("blank", ["My Module"], "must start with a letter"),
    ("empty", [""], "must start with a letter"),
    ("path", ["../Up"], "must start with a letter"),
    ("double underscore", ["My__Module"], "'__'"),
    ("trailing underscore", ["Module_"], "'__'"),
    ("keyword", ["class"], "C++ keyword"),
    ("name of the source", ["Process"], "already uses"),
    ("CMake target", ["Test"], "CMake keeps"),
    ("Windows device", ["Com1"], "Windows refuses"),
    ("too long", ["M" * 65], "longer than 64"),
    ("maker with a quote", ["Good", "--maker", 'a"b'], "maker 'a\"b'"),
    ("maker with a backslash", ["Good", "--maker", "a\\b"], "maker"),
    ("maker ending in a blank", ["Good", "--maker", "acme "], "maker"),
    ("generation 3", ["Good", "--generation", "3"], "invalid choice"),
    ("existing folder", ["Here"], "'Here' already exists"),
    ("existing file", ["Good", "-o", "file.txt"], "already exists"),
    ("dangling link", ["Good", "-o", "dangling"], "already exists"),
    ("missing parent", ["Good", "-o", "nowhere/Good"], "is not a folder"),
    ("output names no folder", ["Good", "-o", "."], "names no new folder"),
]


class BadInvocation(Scratch):
    def test_is_named_and_writes_nothing(self):
        (self.dir / "Here").mkdir()
        (self.dir / "Here" / "mine.txt").write_text("kept\n")
        (self.dir / "file.txt").write_text("kept\n")
        os.symlink("no-such-target", self.dir / "dangling")
        before = listing(self.dir)
        for case, args, message in BAD:
            with self.subTest(case=case):
                result = run(args, self.dir)
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertIn(message, result.stderr)
                self.assertEqual(result.stdout, "")
                self.assertEqual(listing(self.dir), before)
        self.assertEqual((self.dir / "Here" / "mine.txt").read_text(), "kept\n")


class Written(Scratch):
    def generate(self, name, *args):
        result = run([name, *args], self.dir)
        self.assertEqual(result.returncode, 0, result.stderr)
        return self.dir / name

    def test_every_part_agrees_in_both_generations(self):
        for generation in (1, 2):
            with self.subTest(generation=generation):
                name = "Level%d" % generation
                folder = self.generate(name, "-g", str(generation), "-m", "Acme Audio")
                self.assertEqual(
                    listing(folder),
                    sorted([".gitignore", "CMakeLists.txt", "CMakePresets.json",
                            name + ".cpp", name + ".profile"]))
                texts = {p.name: p.read_text() for p in folder.iterdir()}
                for file, text in texts.items():
                    self.assertIsNone(re.search(r"@[A-Z_]+@", text), file)

                profile = json.loads(texts[name + ".profile"])
                identifier = profile["module"]
                self.assertRegex(identifier, r"^Acme Audio %s [0-9a-f]{8}$" % name)
                self.assertIn('"%s"' % identifier, texts[name + ".cpp"])
                self.assertEqual(profile["version"]["name"], name)
                self.assertEqual(profile["version"]["maker"], "Acme Audio")
                self.assertRegex(profile["version"]["version"], r"^\d+\.\d+(\.\d+)?$")
                pins = re.findall(r'Describe\(info, &\w+, \w+, "([^"]+)"', texts[name + ".cpp"])
                self.assertEqual(pins, ["Input", "Level", "Output"])
                for pin in profile["signals"] + [c["pin"] for c in profile["controls"]]:
                    self.assertIn(pin, pins)

                self.assertIn("se_add_module(%s GENERATION %d SOURCES %s.cpp PROFILE %s.profile)"
                              % (name, generation, name, name), texts["CMakeLists.txt"])
                self.assertIn("find_package(se_sdk CONFIG REQUIRED)", texts["CMakeLists.txt"])
                entry = "se_sdk::CreateModule" if generation == 1 else "namespace se_sdk2"
                self.assertIn(entry, texts[name + ".cpp"])

                presets = json.loads(texts["CMakePresets.json"])
                configure = {p["name"]: p for p in presets["configurePresets"]}
                self.assertEqual(sorted(configure), ["mingw", "native"])
                self.assertTrue(Path(configure["mingw"]["toolchainFile"]).is_file())
                for kind in ("buildPresets", "testPresets", "workflowPresets"):
                    self.assertEqual(sorted(p["name"] for p in presets[kind]),
                                     ["mingw", "native"], kind)

    def test_each_module_gets_its_own_identifier(self):
        first = json.loads((self.generate("Same") / "Same.profile").read_text())["module"]
        (self.dir / "Same").rename(self.dir / "Before")
        second = json.loads((self.generate("Same") / "Same.profile").read_text())["module"]
        self.assertNotEqual(first, second)

    def test_the_folder_may_be_named_apart_from_the_module(self):
        (self.dir / "modules").mkdir()
        result = run(["Vca2", "-o", "modules/amp"], self.dir)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertTrue((self.dir / "modules" / "amp" / "Vca2.cpp").is_file())
        self.assertEqual(listing(self.dir / "modules"),
                         sorted(["amp"] + ["amp/" + f for f in (
                             ".gitignore", "CMakeLists.txt", "CMakePresets.json", "Vca2.cpp",
                             "Vca2.profile")]))
        mode = (self.dir / "modules" / "amp").stat().st_mode & 0o777
        self.assertEqual(mode, 0o777 & ~current_umask())

    def test_help_names_the_options(self):
        result = run(["--help"], self.dir)
        self.assertEqual(result.returncode, 0)
        for option in ("--generation", "--maker", "--output", "NAME"):
            self.assertIn(option, result.stdout)
        self.assertEqual(listing(self.dir), [])


class ManualPage(unittest.TestCase):
    def test_names_every_option_of_the_help_and_renders_cleanly(self):
        page = Path(MAN_PAGE).read_text()
        help_text = subprocess.run([GENERATOR, "--help"], capture_output=True, text=True,
                                   check=True).stdout
        options = set(re.findall(r"--[a-z][a-z-]+", help_text))
        self.assertGreaterEqual(options, {"--generation", "--maker", "--output", "--help"})
        for option in options:
            self.assertIn(option.replace("-", "\\-"), page, option)
        if shutil.which("man") is None:
            self.skipTest("man is not installed (Debian's man-db)")
        rendered = subprocess.run(["man", "--warnings", "-l", MAN_PAGE], capture_output=True,
                                  text=True, env={**os.environ, "MANWIDTH": "80"})
        self.assertEqual(rendered.returncode, 0, rendered.stderr)
        self.assertEqual(rendered.stderr, "")
        self.assertIn("se-new-module", rendered.stdout)


def current_umask():
    mask = os.umask(0)
    os.umask(mask)
    return mask


if __name__ == "__main__":
    GENERATOR = os.path.abspath(sys.argv[1])
    MAN_PAGE = os.path.abspath(sys.argv[2])
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:], verbosity=2)
