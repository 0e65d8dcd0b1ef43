#!/usr/bin/env python3
"""Tries a module's control-form plug-in (or, with --stereo, its stereo form
on stereo tracks) in Ardour, headless (ardour7-lua on the dummy audio
backend, driven by ardour_session.lua), against what its bundle states:

- Ardour lists the plug-in under its name, maker and class, with the
  bundle's presets, and reports each control as the bundle states it: label,
  range, default, logarithmic, integer, enumeration, toggled, sample-rate
  relative, scale points, and the unit's display format (what Ardour reports
  is listed too), and the port its own bypass switch drives, the one the
  bundle designates lv2:enabled;
- every preset Ardour loads sets the values the bundle states for it;
- with SYMBOL=VALUE set on the controls, Ardour's bounce of a track playing a
  noise region through the plug-in holds the same samples, bit for bit, as
  lv2apply on that region's file with the same settings;
- the saved session, loaded in a new Ardour process, has the same values on
  the plug-in and bounces the same samples again.

  check_ardour.py LV2_DIR MODULE WORK [--stereo] [SYMBOL=VALUE]...
  check_ardour.py --probe        (only whether Ardour is here and starts)

Exits 77 (skipped) with a notice when ardour7-lua is missing or cannot start
a session on its dummy backend.
"""
import glob
import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
SKIP = 77
RATE = 48000  # the session's rate (ardour_session.lua)
FRAMES = 48000  # the bounced length
CYCLES = 48  # process cycles (of 1024 samples) the settings get before a bounce

LV2 = "http://lv2plug.in/ns/lv2core#"
RDF_TYPE = "http://www.w3.org/1999/02/22-rdf-syntax-ns#type"
RDF_VALUE = "http://www.w3.org/1999/02/22-rdf-syntax-ns#value"
RDFS_LABEL = "http://www.w3.org/2000/01/rdf-schema#label"
DOAP_NAME = "http://usefulinc.com/ns/doap#name"
DOAP_MAINTAINER = "http://usefulinc.com/ns/doap#maintainer"
FOAF_NAME = "http://xmlns.com/foaf/0.1/name"
PPROPS = "http://lv2plug.in/ns/ext/port-props#"
UNITS = "http://lv2plug.in/ns/extensions/units#"
PSET = "http://lv2plug.in/ns/ext/presets#"
# Where the standard's own vocabularies (units, core classes) are installed.
SYSTEM_LV2 = ["/usr/lib/lv2", "/usr/local/lib/lv2"]

errors = []
notices = []


def check(condition, what):
    if not condition:
        errors.append(what)


def skip(why):
    print(f"NOTICE: the Ardour checks are skipped: {why}", file=sys.stderr)
    sys.exit(SKIP)


def f32(value):
    """A number as the float a port holds."""
    return struct.unpack("<f", struct.pack("<f", float(value)))[0]


# --- what the bundle states (its Turtle, read as N-Triples through sordi) ---

TERM = re.compile(r'<([^>]*)>|(_:\S+)|"((?:[^"\\]|\\.)*)"(?:\^\^<[^>]*>|@[\w-]+)?')


class Graph:
    def __init__(self, files):
        self.triples = []
        for number, path in enumerate(files):
            text = subprocess.run(["sordi", path], check=True, capture_output=True, text=True).stdout
            for line in text.splitlines():
                # A blank node's name holds in its own file only.
                terms = [m.group(1) or (m.group(2) and f"{m.group(2)}.{number}") or self.literal(m.group(3))
                         for m in TERM.finditer(line)]
                if len(terms) == 3:
                    self.triples.append(tuple(terms))

    @staticmethod
    def literal(text):
        return Literal(text.encode().decode("unicode_escape") if "\\" in text else text)

    def objects(self, subject, predicate):
        return [o for s, p, o in self.triples if s == subject and p == predicate]

    def subjects(self, predicate, obj):
        return [s for s, p, o in self.triples if p == predicate and o == obj]

    def one(self, subject, predicate):
        found = self.objects(subject, predicate)
        return found[0] if found else None


class Literal(str):
    pass


def vocabulary_files():
    found = []
    for root in SYSTEM_LV2:
        found += glob.glob(os.path.join(root, "units.lv2", "*.ttl"))
        found += glob.glob(os.path.join(root, "core.lv2", "*.ttl"))
    return found


def bundle_plugins(bundle):
    """The bundle's plug-ins: {uri: {"name", "classes", "ports", "presets", "cv"}}."""
    graph = Graph(sorted(glob.glob(os.path.join(bundle, "*.ttl"))) + vocabulary_files())
    plugins = {}
    for uri in graph.subjects(RDF_TYPE, LV2 + "Plugin"):
        if not graph.objects(uri, LV2 + "binary"):
            continue  # a vocabulary's class, not a plug-in of the bundle
        ports = {}
        for node in graph.objects(uri, LV2 + "port"):
            port = {
                "symbol": graph.one(node, LV2 + "symbol"),
                "name": graph.one(node, LV2 + "name"),
                "types": {t.rsplit("#", 1)[-1] for t in graph.objects(node, RDF_TYPE)},
                "properties": {p.rsplit("#", 1)[-1] for p in graph.objects(node, LV2 + "portProperty")},
                "points": {graph.one(p, RDFS_LABEL): f32(graph.one(p, RDF_VALUE))
                           for p in graph.objects(node, LV2 + "scalePoint")},
            }
            for key in ("minimum", "maximum", "default"):
                value = graph.one(node, LV2 + key)
                port[key] = None if value is None else f32(value)
            port["designation"] = graph.one(node, LV2 + "designation")
            unit = graph.one(node, UNITS + "unit")
            port["unit"] = unit
            port["render"] = unit and graph.one(unit, UNITS + "render")
            ports[int(graph.one(node, LV2 + "index"))] = port
        classes = [c for c in graph.objects(uri, RDF_TYPE) if c != LV2 + "Plugin"]
        audio_in = sum(1 for p in ports.values() if {"AudioPort", "InputPort"} <= p["types"])
        presets = {}
        for preset in graph.subjects(LV2 + "appliesTo", uri):
            if PSET + "Preset" not in graph.objects(preset, RDF_TYPE):
                continue
            presets[preset] = {
                "label": graph.one(preset, RDFS_LABEL),
                "values": {graph.one(p, LV2 + "symbol"): f32(graph.one(p, PSET + "value"))
                           for p in graph.objects(preset, LV2 + "port")},
            }
        # Stated on the plug-in or on the project it belongs to.
        project = graph.one(uri, LV2 + "project")
        maintainer = graph.one(uri, DOAP_MAINTAINER) or (project and graph.one(project, DOAP_MAINTAINER))
        plugins[uri] = {
            "name": graph.one(uri, DOAP_NAME),
            "maker": maintainer and graph.one(maintainer, FOAF_NAME),
            "classes": {c: graph.one(c, RDFS_LABEL) for c in classes},
            "ports": ports,
            "presets": presets,
            "cv": any("CVPort" in p["types"] for p in ports.values()),
            "channels": audio_in,
        }
    return plugins


# --- running Ardour ---

def ardour(args, env, what):
    """Runs ardour_session.lua; returns its "@" lines as lists of fields."""
    command = ["ardour7-lua", os.path.join(HERE, "ardour_session.lua")] + args
    process = subprocess.Popen(command, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                               text=True, errors="replace", start_new_session=True)
    try:
        output, _ = process.communicate(timeout=120)
    except subprocess.TimeoutExpired:
        os.killpg(process.pid, signal.SIGKILL)
        output, _ = process.communicate()
        print(output)
        sys.exit(f"check_ardour: Ardour did not finish the {what} in 120 s")
    lines = [line.split("\t")[1:] for line in output.splitlines() if line.startswith("@\t")]
    kinds = {line[0] for line in lines}
    if "ready" not in kinds:
        print(output)
        reason = next((line[1] for line in lines if line[0] == "nostart"), f"it exited with {process.returncode}")
        skip(f"ardour7-lua could not start a session on the dummy backend ({reason})")
    if "error" in kinds or "done" not in kinds:
        print(output)
        reason = next((line[1] for line in lines if line[0] == "error"), f"it exited with {process.returncode}")
        sys.exit(f"check_ardour: the {what} failed: {reason}")
    return lines


def environment(work, lv2_dir):
    env = dict(os.environ)
    # Ardour's own settings and caches stay in the work folder; it finds the
    # bundles first and the standard's vocabularies as an installed host would.
    env["XDG_CONFIG_HOME"] = os.path.join(work, "config")
    env["XDG_CACHE_HOME"] = os.path.join(work, "cache")
    env["LV2_PATH"] = ":".join([lv2_dir] + [d for d in SYSTEM_LV2 if os.path.isdir(d)])
    return env


def require_ardour():
    if shutil.which("ardour7-lua") is None:
        skip("ardour7-lua is not installed (Debian's ardour; scripts/install-lv2-hosts installs it)")


def probe():
    require_ardour()
    with tempfile.TemporaryDirectory() as work:
        env = environment(work, work)
        probe_script = os.path.join(work, "probe.lua")
        with open(probe_script, "w") as f:
            f.write('if AudioEngine:set_backend("None (Dummy)", "", "") then\n'
                    f'  create_session("{work}/session", "probe", {RATE})\n'
                    '  if Session then print("@\\tready") close_session() end\nend\n')
        try:
            output = subprocess.run(["ardour7-lua", probe_script], env=env, capture_output=True,
                                    text=True, errors="replace", timeout=60).stdout
        except subprocess.TimeoutExpired:
            skip("ardour7-lua did not start a session on the dummy backend within 60 s")
        if "@\tready" not in output.splitlines():
            print(output)
            skip("ardour7-lua could not start a session on the dummy backend")


# --- the checks ---

def yes(text):
    return text == "true"


def describe(uri, plugin, entry, controls, points, presets):
    """What Ardour reports, for whoever reads the test's output."""
    print(f"Ardour lists {uri}")
    if entry:
        print(f"  as {entry[0]!r}, category {entry[1]!r}, maker {entry[2]!r}, "
              f"{entry[3]} audio in, {entry[4]} audio out")
    print(f"  presets: {', '.join(sorted(presets.values())) or 'none'}")
    print("  port symbol          label            lower      upper    default  log int enum tog sr  format  points")
    for port, c in sorted(controls.items()):
        symbol = plugin["ports"].get(port, {}).get("symbol", "?")
        flags = " ".join(f"{'yes' if yes(c[k]) else 'no':<3}" for k in
                         ("logarithmic", "integer", "enumeration", "toggled", "sr"))
        shown = ", ".join(f"{label}={value:g}" for label, value in sorted(points.get(port, {}).items(),
                                                                         key=lambda item: item[1]))
        print(f"  {port:<4} {symbol:<15} {c['label']:<15} {c['lower']:>8} {c['upper']:>10} {c['normal']:>10}"
              f"  {flags} {c['format'] or '-':<7} {shown}")


def check_controls(uri, plugin, controls, points):
    for index, port in sorted(plugin["ports"].items()):
        if not {"ControlPort", "InputPort"} <= port["types"]:
            continue
        where = f"{uri} port {index} ({port['symbol']})"
        c = controls.get(index)
        if "notOnGUI" in port["properties"]:
            # A port the plug-in never reads (its pin held by the plug-in):
            # nothing a user sets, whatever range the host makes of it.
            notices.append(f"{where}: not on a user's controls (notOnGUI)")
            continue
        if c is None:
            errors.append(f"{where}: not among Ardour's controls")
            continue
        check(yes(c["input"]), f"{where}: Ardour takes it for an output")
        check(c["label"] == port["name"], f"{where}: Ardour labels it {c['label']!r}, the bundle {port['name']!r}")
        relative = "sampleRate" in port["properties"]
        scale = RATE if relative else 1
        if port["minimum"] is None or port["maximum"] is None:
            notices.append(f"{where}: states no full range (lv2:minimum {port['minimum']}, lv2:maximum"
                           f" {port['maximum']}); Ardour takes {c['lower']} to {c['upper']}")
        for key, ours in (("minimum", "lower"), ("maximum", "upper")):
            if port[key] is not None:
                check(f32(c[ours]) == f32(port[key] * scale),
                      f"{where}: Ardour's {ours} {c[ours]}, the bundle's {key} {port[key]:g}"
                      + (f" (x {RATE} Hz)" if relative else ""))
        if port["default"] is None:
            notices.append(f"{where}: no lv2:default stated; Ardour takes {c['normal']}")
        else:
            check(f32(c["normal"]) == f32(port["default"] * scale),
                  f"{where}: Ardour's default {c['normal']}, the bundle's {port['default']:g}")
        for key, stated in (("logarithmic", "logarithmic" in port["properties"]),
                            ("integer", "integer" in port["properties"]),
                            ("enumeration", "enumeration" in port["properties"]),
                            ("toggled", "toggled" in port["properties"]),
                            ("sr", relative)):
            check(yes(c[key]) == stated, f"{where}: Ardour has {key} {c[key]}, the bundle {stated}")
        check(points.get(index, {}) == port["points"],
              f"{where}: Ardour's scale points {points.get(index, {})}, the bundle's {port['points']}")
        if port["render"]:
            # Ardour keeps the unit's rendering, choosing the digits itself.
            def pattern(text):
                return re.sub(r"%[-+ #0-9.]*[a-zA-Z]", "%", text)
            check(pattern(c["format"]) == pattern(port["render"]),
                  f"{where}: Ardour's format {c['format']!r}, the unit's {port['render']!r}")
        elif port["unit"]:
            notices.append(f"{where}: unit {port['unit']} without a rendering; Ardour's format {c['format']!r}")
    for index in controls:
        port = plugin["ports"].get(index)
        check(port is not None and "ControlPort" in port["types"],
              f"{uri}: Ardour lists a control at port {index}, which the bundle has not")


def same(a, b, what):
    result = subprocess.run([sys.executable, os.path.join(HERE, "wavtool.py"), "same", a, b],
                            capture_output=True, text=True)
    text = (result.stdout + result.stderr).strip()
    check(result.returncode == 0, f"{what}: {text}")
    if result.returncode == 0:
        print(f"{what}: {text}")


def main(lv2_dir, module, work, settings):
    lv2_dir = os.path.abspath(lv2_dir)
    bundle = os.path.join(lv2_dir, module + ".lv2")
    plugins = bundle_plugins(bundle)
    channels = 1
    if settings[:1] == ["--stereo"]:
        channels = 2
        settings = settings[1:]
    forms = [uri for uri, p in plugins.items() if not p["cv"] and p["channels"] == channels]
    if len(forms) != 1:
        sys.exit(f"check_ardour: {bundle}: {len(forms)} plug-ins of {channels} audio inputs without"
                 " CV ports, not 1")
    uri = forms[0]
    plugin = plugins[uri]
    symbols = {p["symbol"]: i for i, p in plugin["ports"].items()}
    set_ports = {}
    for setting in settings:
        symbol, value = setting.split("=", 1)
        if symbol not in symbols:
            sys.exit(f"check_ardour: no port {symbol} in {uri}")
        set_ports[symbols[symbol]] = value

    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    env = environment(work, lv2_dir)
    session = os.path.join(work, "session")
    common = [session, "check", uri, str(FRAMES), str(CYCLES), str(channels)]
    created = ardour(["create"] + common + [f"{p}={v}" for p, v in set_ports.items()], env,
                     "session's creation")

    listed = {line[1] for line in created if line[0] == "listed"}
    entry = next((line[1:] for line in created if line[0] == "plugin"), None)
    for other, p in plugins.items():
        if other in listed:
            check(not p["cv"], f"{other}: Ardour lists a form with CV ports, which it cannot connect")
        elif p["cv"]:
            notices.append(f"{other}: not listed by Ardour, which has no CV ports (expected)")
        else:
            errors.append(f"{other}: not listed by Ardour")
    if entry:
        check(entry[0] == plugin["name"], f"{uri}: Ardour names it {entry[0]!r}, the bundle {plugin['name']!r}")
        if plugin["maker"]:
            check(entry[2] == plugin["maker"], f"{uri}: Ardour's maker {entry[2]!r}, the bundle's {plugin['maker']!r}")
        else:
            notices.append(f"{uri}: no doap:maintainer with a foaf:name stated; Ardour's maker {entry[2]!r}")
        labels = [label for label in plugin["classes"].values() if label]
        if labels:
            check(any(entry[1] in (label, re.sub(" Plugin$", "", label)) for label in labels),
                  f"{uri}: Ardour's category {entry[1]!r}, the bundle's classes {labels}")
        check((entry[3], entry[4]) == (str(channels), str(channels)),
              f"{uri}: {entry[3]} audio in, {entry[4]} out, not {channels} and {channels}")

    controls, points, presets, preset_values = {}, {}, {}, {}
    for line in created:
        if line[0] == "control":
            controls[int(line[1])] = dict(zip(("input", "label", "lower", "upper", "normal", "logarithmic",
                                               "integer", "enumeration", "toggled", "sr", "format"),
                                              line[2:] + [""] * (13 - len(line))))
        elif line[0] == "point":
            points.setdefault(int(line[1]), {})[line[2]] = f32(line[3])
        elif line[0] == "preset":
            presets[line[1]] = line[2]
        elif line[0] == "presetvalue":
            preset_values.setdefault(line[1], {})[int(line[2])] = f32(line[3])
    describe(uri, plugin, entry, controls, points, presets)
    check_controls(uri, plugin, controls, points)
    switch = [str(i) for i, p in plugin["ports"].items() if p["designation"] == LV2 + "enabled"]
    bypass = next((line[1] for line in created if line[0] == "bypass"), "unknown")
    print(f"  Ardour's bypass switch drives port {bypass}")
    check(bypass == "unknown" or [bypass] == switch,
          f"{uri}: Ardour's bypass switch drives port {bypass}, the bundle designates {switch}")

    stated = {p: v["label"] for p, v in plugin["presets"].items()}
    check(presets == stated, f"{uri}: Ardour's presets {presets}, the bundle's {stated}")
    for preset, values in plugin["presets"].items():
        for symbol, value in values["values"].items():
            got = preset_values.get(preset, {}).get(symbols.get(symbol))
            check(got == value, f"{uri}: preset {values['label']!r} gives {symbol} {got}, not {value:g}")

    # Every control at its setting, or at its default.
    expected = {p: f32(set_ports[p]) if p in set_ports else f32(c["normal"]) for p, c in controls.items()}
    for line in created:
        if line[0] == "set" and line[3] != "true":
            port = int(line[1])
            c = controls.get(port, {})
            errors.append(f"{uri}: Ardour refused {plugin['ports'][port]['symbol']}={line[2]}"
                          f" (its range {c.get('lower')} to {c.get('upper')})")

    def check_values(lines, when):
        values = {int(line[1]): f32(line[2]) for line in lines if line[0] == "value"}
        for port, value in sorted(expected.items()):
            check(values.get(port) == value, f"{uri} {when}: {plugin['ports'][port]['symbol']} is"
                                             f" {values.get(port)}, not {value:g}")

    check_values(created, "as set")
    input_files = [line[1] for line in created if line[0] == "input"]
    output_files = [line[1] for line in created if line[0] == "output"]
    check(len(input_files) == channels and len(output_files) == channels,
          f"{uri}: {len(input_files)} input and {len(output_files)} output files, not {channels}")

    # lv2apply on the same input, a channel per input file.
    wavtool = [sys.executable, os.path.join(HERE, "wavtool.py")]
    input_file = input_files[0]
    if channels > 1:
        input_file = os.path.join(work, "input.wav")
        subprocess.run(wavtool + ["merge", input_file, str(RATE)] + input_files, check=True)
    reference = os.path.join(work, "lv2apply.wav")
    apply_env = dict(os.environ, LV2_PATH=lv2_dir)
    command = ["lv2apply", "-i", input_file, "-o", reference]
    for setting in settings:
        command += ["-c"] + setting.split("=", 1)
    subprocess.run(command + [uri], env=apply_env, check=True)
    references = [reference]
    if channels > 1:
        references = [os.path.join(work, f"lv2apply-{c}.wav") for c in range(channels)]
        subprocess.run(wavtool + ["split", reference, str(RATE)] + references, check=True)
    for c, (ours, theirs) in enumerate(zip(references, output_files)):
        same(ours, theirs, f"{module}: Ardour's bounce against lv2apply, channel {c + 1}")

    reloaded = ardour(["reload"] + common, env, "session's reload")
    check(any(line[0] == "reloaded" and line[1] == uri for line in reloaded),
          f"{uri}: the reloaded session holds another plug-in")
    check_values(reloaded, "after the reload")
    again = [line[1] for line in reloaded if line[0] == "output"]
    for c, (first, second) in enumerate(zip(output_files, again)):
        same(first, second, f"{module}: the reloaded session's bounce against the first, channel {c + 1}")

    for notice in notices:
        print("note:", notice)
    for error in errors:
        print("check_ardour:", error)
    print(f"{module} in Ardour: {len(errors)} errors")
    return 1 if errors else 0


if __name__ == "__main__":
    if sys.argv[1:] == ["--probe"]:
        probe()
        sys.exit(0)
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    require_ardour()
    sys.exit(main(sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:]))
