#!/usr/bin/env python3
"""Checks what lv2info reads from a bundle against the module's own
description as modhost gives it (info --json): both forms listed, every pin
a port with its name, its kind, its default, range and choices.

  check_lv2info.py MODHOST MODULE_LIBRARY BUNDLE
"""
import json
import os
import re
import subprocess
import sys

LV2 = "http://lv2plug.in/ns/lv2core#"
errors = []


def check(condition, what):
    if not condition:
        errors.append(what)


def uris(bundle):
    with open(os.path.join(bundle, "manifest.ttl")) as f:
        return re.findall(r"^<([^>]+)>", f.read(), re.M)


def lv2info(uri, bundle):
    env = dict(os.environ, LV2_PATH=os.path.dirname(os.path.abspath(bundle)))
    text = subprocess.run(["lv2info", uri], env=env, check=True, capture_output=True,
                          text=True).stdout
    plugin = {"name": re.search(r"^\tName:\s+(.*)$", text, re.M).group(1), "ports": {}}
    for block in re.split(r"^\tPort ", text, flags=re.M)[1:]:
        index = int(block.split(":", 1)[0])
        port = {"types": set(re.findall(r"(?:Type:)?\s+" + re.escape(LV2) + r"(\w+Port)", block)),
                "properties": set(re.findall(re.escape(LV2) + r"(integer|enumeration)", block)),
                "points": {int(float(v)): t for v, t in re.findall(r'^\t\t\t(\S+) = "(.*)"$', block, re.M)}}
        for key in ("Symbol", "Name", "Minimum", "Maximum", "Default"):
            found = re.search(r"^\t\t" + key + r":\s+(.*)$", block, re.M)
            port[key] = found.group(1) if found else None
        plugin["ports"][index] = port
    return plugin


def number(text):
    """A pin's default in volts; 0 when it gives none or none that reads."""
    try:
        return float((text or "").strip())
    except ValueError:
        return 0.0


def main(modhost, library, bundle):
    module = json.loads(subprocess.run([modhost, "info", "--json", library], check=True,
                                       capture_output=True, text=True).stdout)
    found = uris(bundle)
    check(len(found) == 2, f"{bundle}: {len(found)} plug-ins in the manifest, not 2")
    for form, uri in zip(("control", "cv"), found):
        plugin = lv2info(uri, bundle)
        name = module["name"].strip() + (" CV" if form == "cv" else "")
        check(plugin["name"] == name, f"{uri}: named {plugin['name']!r}, not {name!r}")
        pins = module["pins"]
        check(len(plugin["ports"]) == len(pins), f"{uri}: {len(plugin['ports'])} ports for {len(pins)} pins")
        first_input = True
        for pin in pins:
            port = plugin["ports"].get(pin["pin"])
            where = f"{uri} port {pin['pin']} ({pin['name'].strip()})"
            if port is None:
                errors.append(f"{where}: missing")
                continue
            check(port["Name"] == pin["name"].strip(), f"{where}: named {port['Name']!r}")
            direction = "OutputPort" if pin["direction"] == "out" else "InputPort"
            if pin["type"] == "audio" and (pin["direction"] == "out" or first_input):
                expected = "AudioPort"
                first_input = first_input and pin["direction"] == "out"
            elif pin["type"] == "audio":
                expected = "ControlPort" if form == "control" else "CVPort"
            else:
                expected = "ControlPort"
            check(port["types"] == {expected, direction}, f"{where}: {sorted(port['types'])}, not {expected} {direction}")
            if pin["type"] == "audio" and expected == "ControlPort":
                check(float(port["Default"]) == number(pin["default"]), f"{where}: default {port['Default']}")
                if "range" in pin:
                    check(float(port["Minimum"]) == pin["range"]["low"] and
                          float(port["Maximum"]) == pin["range"]["high"],
                          f"{where}: range {port['Minimum']} to {port['Maximum']}")
                else:
                    check(port["Minimum"] is None and port["Maximum"] is None, f"{where}: a range the pin has not")
            if pin["type"] == "list":
                choices = {c["value"]: c["text"] for c in pin["choices"]}
                check(port["properties"] == {"integer", "enumeration"}, f"{where}: properties {sorted(port['properties'])}")
                check(port["points"] == choices, f"{where}: scale points {port['points']}, not {choices}")
                check(float(port["Minimum"]) == min(choices) and float(port["Maximum"]) == max(choices),
                      f"{where}: range {port['Minimum']} to {port['Maximum']}")
                default = next((v for v, t in choices.items() if t == pin["default"].strip()),
                               int(pin["default"]) if pin["default"].strip().lstrip("-").isdigit() else min(choices))
                check(float(port["Default"]) == default, f"{where}: default {port['Default']}, not {default}")
    for error in errors:
        print("lv2info:", error)
    print(f"{bundle}: {len(found)} plug-ins checked, {len(errors)} errors")
    return 1 if errors else 0


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    sys.exit(main(*sys.argv[1:]))
