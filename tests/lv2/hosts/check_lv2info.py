#!/usr/bin/env python3
"""Checks what lv2info reads from a bundle against the module's own
description as modhost gives it (info --json), and what a workstation user
is shown: the three forms listed (control, CV, stereo: the bundles checked
here hold modules of one audio input and output); every pin a port with its
name and kind (in the stereo form the audio ports named for the left
channel, the right's after the pins); the control forms' bypass switch after
the pins, designated lv2:enabled, toggled, on by default; in the
CV form every control with the pin's default and its declared range (or a
signal's whole range, -10 V to 10 V); in the control form every control
with a minimum, a maximum and a default inside them; every list with its
choices (or, in the control form, held at one); a class other than the plain
one, both version numbers (a release's: even, the minor above 0) and a
maintainer with a name.

  check_lv2info.py MODHOST MODULE_LIBRARY BUNDLE
"""
import json
import os
import re
import subprocess
import sys
import tempfile

LV2 = "http://lv2plug.in/ns/lv2core#"
SIGNAL_RANGE = (-10.0, 10.0)
errors = []


def check(condition, what):
    if not condition:
        errors.append(what)


def plugin_uris(bundle):
    """The manifest's plug-ins, in order; its presets are not plug-ins."""
    with open(os.path.join(bundle, "manifest.ttl")) as f:
        return [uri for uri, kind in re.findall(r"^<([^>]+)>\n\s+a ([^;]+);", f.read(), re.M)
                if "lv2:Plugin" in kind]


def lv2info(uri, bundle):
    # The standard's own bundles too, so that lilv knows its classes.
    env = dict(os.environ,
               LV2_PATH=os.path.dirname(os.path.abspath(bundle)) + ":/usr/lib/lv2")
    text = subprocess.run(["lv2info", uri], env=env, check=True, capture_output=True,
                          text=True).stdout
    # What lilv read, as Turtle: the versions, which the listing leaves out.
    with tempfile.TemporaryDirectory() as folder:
        turtle = os.path.join(folder, "plugin.ttl")
        subprocess.run(["lv2info", "-p", turtle, uri], env=env, check=True, capture_output=True)
        with open(turtle) as f:
            described = f.read()
    plugin = {"name": re.search(r"^\tName:\s+(.*)$", text, re.M).group(1),
              "class": re.search(r"^\tClass:\s+(.*)$", text, re.M).group(1),
              "author": (re.search(r"^\tAuthor:\s+(.*)$", text, re.M) or [None, None])[1],
              "presets": re.findall(r"^\t         (\S.*)$",
                                    text.split("Presets:")[1].split("\tPort")[0], re.M)
              if "Presets:" in text else [],
              "turtle": described, "ports": {}}
    for block in re.split(r"^\tPort ", text, flags=re.M)[1:]:
        index = int(block.split(":", 1)[0])
        port = {"types": set(re.findall(r"(?:Type:)?\s+" + re.escape(LV2) + r"(\w+Port)", block)),
                "properties": set(re.findall(r"[#](integer|enumeration|notOnGUI|logarithmic)", block)),
                "points": {int(float(v)): t for v, t in re.findall(r'^\t\t\t(\S+) = "(.*)"$', block, re.M)}}
        for key in ("Symbol", "Name", "Minimum", "Maximum", "Default"):
            found = re.search(r"^\t\t" + key + r":\s+(.*)$", block, re.M)
            port[key] = found.group(1) if found else None
        plugin["ports"][index] = port
    # lv2info lists no range for a CV port: take what lilv read of it.
    for block in re.split(r"\] , \[|lv2:port \[", described):
        index = re.search(r"lv2:index (\d+)", block)
        if index is None or int(index.group(1)) not in plugin["ports"]:
            continue
        port = plugin["ports"][int(index.group(1))]
        for key, name in (("Minimum", "minimum"), ("Maximum", "maximum"), ("Default", "default")):
            found = re.search(r"lv2:" + name + r" (\S+) ;", block)
            if port[key] is None and found:
                port[key] = found.group(1)
    return plugin


def number(text):
    """A pin's default in volts; 0 when it gives none or none that reads."""
    try:
        return float((text or "").strip())
    except ValueError:
        return 0.0


def check_plugin(uri, plugin):
    check(plugin["class"] not in ("Plugin", ""), f"{uri}: class {plugin['class']!r}")
    check(bool(plugin["author"]), f"{uri}: no maintainer named")
    versions = {k: int(v) for k, v in
                re.findall(r"lv2:(minorVersion|microVersion) (\d+)", plugin["turtle"])}
    check(set(versions) == {"minorVersion", "microVersion"}, f"{uri}: versions {versions}")
    check(all(v % 2 == 0 for v in versions.values()) and versions.get("minorVersion", 0) > 0,
          f"{uri}: versions {versions} are not a release's")


def check_presets(uri, plugin, bundle):
    """Every preset's values lie inside the ranges of the ports they set."""
    path = os.path.join(bundle, "presets.ttl")
    if not os.path.exists(path):
        return
    with open(path) as f:
        text = f.read()
    by_symbol = {port["Symbol"]: port for port in plugin["ports"].values()}
    for preset, body in re.findall(r"^<" + re.escape(uri) + r"#([^>]+)>(.*?) \.\n", text, re.M | re.S):
        check("rdfs:label" in body, f"{uri}#{preset}: no label")
        for symbol, value in re.findall(r'lv2:symbol "([^"]+)" ;\s+pset:value (\S+)', body):
            port = by_symbol.get(symbol)
            where = f"{uri}#{preset} {symbol}"
            if port is None or port["Minimum"] is None:
                errors.append(f"{where}: no such control port with a range")
                continue
            check(float(port["Minimum"]) <= float(value) <= float(port["Maximum"]),
                  f"{where}: {value} outside {port['Minimum']} to {port['Maximum']}")


def main(modhost, library, bundle):
    module = json.loads(subprocess.run([modhost, "info", "--json", library], check=True,
                                       capture_output=True, text=True).stdout)
    found = plugin_uris(bundle)
    check(len(found) == 3, f"{bundle}: {len(found)} plug-ins in the manifest, not 3")
    for form, uri in zip(("control", "cv", "stereo"), found):
        plugin = lv2info(uri, bundle)
        check_plugin(uri, plugin)
        print(f"{uri}: class {plugin['class']}, maintainer {plugin['author']}, "
              f"presets {plugin['presets']}")
        name = module["name"].strip() + {"control": "", "cv": " CV", "stereo": " Stereo"}[form]
        check(plugin["name"] == name, f"{uri}: named {plugin['name']!r}, not {name!r}")
        pins = module["pins"]
        extra = {"control": 1, "cv": 0, "stereo": 3}[form]
        check(len(plugin["ports"]) == len(pins) + extra,
              f"{uri}: {len(plugin['ports'])} ports for {len(pins)} pins")
        if form != "cv":
            switch = plugin["ports"].get(len(pins), {})
            check(switch.get("types") == {"ControlPort", "InputPort"} and
                  switch.get("Default") is not None and float(switch["Default"]) == 1.0,
                  f"{uri}: port {len(pins)} is no bypass switch on by default: {switch}")
            check(re.search(r"lv2:designation lv2:enabled ;\s+lv2:index " + str(len(pins)) + r" ;",
                            plugin["turtle"]) is not None, f"{uri}: no port designated lv2:enabled")
        if form == "stereo":
            for index, kind in ((len(pins) + 1, "InputPort"), (len(pins) + 2, "OutputPort")):
                port = plugin["ports"].get(index, {})
                check(port.get("types") == {"AudioPort", kind} and port.get("Name", "").endswith(" R"),
                      f"{uri}: port {index} is no right channel's audio {kind}: {port}")
        first_input = True
        for pin in pins:
            port = plugin["ports"].get(pin["pin"])
            where = f"{uri} port {pin['pin']} ({pin['name'].strip()})"
            if port is None:
                errors.append(f"{where}: missing")
                continue
            direction = "OutputPort" if pin["direction"] == "out" else "InputPort"
            audio = pin["type"] == "audio" and (pin["direction"] == "out" or first_input)
            if audio:
                expected = "AudioPort"
                first_input = first_input and pin["direction"] == "out"
            elif pin["type"] == "audio":
                expected = "CVPort" if form == "cv" else "ControlPort"
            else:
                expected = "ControlPort"
            shown = pin["name"].strip() + (" L" if audio and form == "stereo" else "")
            check(port["Name"] == shown, f"{where}: named {port['Name']!r}")
            check(port["types"] == {expected, direction}, f"{where}: {sorted(port['types'])}, not {expected} {direction}")
            if expected in ("ControlPort", "CVPort"):
                present = all(port[k] is not None for k in ("Minimum", "Maximum", "Default"))
                check(present, f"{where}: minimum, maximum or default missing")
                if present:
                    low, high, default = (float(port[k]) for k in ("Minimum", "Maximum", "Default"))
                    check(low <= default <= high, f"{where}: default {default} outside {low} to {high}")
            if pin["type"] == "audio" and expected == "CVPort":
                low, high = ((pin["range"]["low"], pin["range"]["high"]) if "range" in pin
                             else SIGNAL_RANGE)
                check((float(port["Minimum"]), float(port["Maximum"])) == (low, high),
                      f"{where}: range {port['Minimum']} to {port['Maximum']}, not {low} to {high}")
                check(float(port["Default"]) == min(max(number(pin["default"]), low), high),
                      f"{where}: default {port['Default']}")
            if pin["type"] == "list":
                choices = {c["value"]: c["text"] for c in pin["choices"]}
                check({"integer", "enumeration"} <= port["properties"], f"{where}: properties {sorted(port['properties'])}")
                if "notOnGUI" in port["properties"] and form != "cv":
                    # Held at one choice by the control form.
                    check(len(port["points"]) == 1 and port["points"].items() <= choices.items(),
                          f"{where}: held at {port['points']}, not one of {choices}")
                    continue
                check(port["points"] == choices, f"{where}: scale points {port['points']}, not {choices}")
                check(float(port["Minimum"]) == min(choices) and float(port["Maximum"]) == max(choices),
                      f"{where}: range {port['Minimum']} to {port['Maximum']}")
        if form != "cv":
            check_presets(uri, plugin, bundle)
    for error in errors:
        print("lv2info:", error)
    print(f"{bundle}: {len(found)} plug-ins checked, {len(errors)} errors")
    return 1 if errors else 0


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    sys.exit(main(*sys.argv[1:]))
