#!/usr/bin/env python3
"""Every value of every pin through lv2apply (-c), the standard's own tool:
each case sets one control port and reads what the module holds from its
Out Values output (tests/modules/EveryPin.h: at sample clock c the value of
the value pin in slot c % 4, as a plain number).

  check_apply_values.py BUNDLES PLUGIN_URI WORK SYMBOL=VALUE=SLOT=HELD...

BUNDLES is the folder lv2apply finds the bundle in (LV2_PATH).
SE_HOST_PRELOAD, if set, is preloaded into lv2apply (a sanitizer's runtime,
for sanitized bundles). Exits 77 where lv2apply is missing.
"""
import os
import shutil
import struct
import subprocess
import sys

FRAMES = 16


def read_wav(path):
    """The channels of a 32-bit float WAV file."""
    data = open(path, "rb").read()
    fmt = data.index(b"fmt ")
    channels = struct.unpack("<H", data[fmt + 10:fmt + 12])[0]
    at = data.index(b"data")
    size = struct.unpack("<I", data[at + 4:at + 8])[0]
    samples = struct.unpack("<%df" % (size // 4), data[at + 8:at + 8 + size])
    return [samples[c::channels] for c in range(channels)]


def main():
    bundles, uri, work = sys.argv[1:4]
    if shutil.which("lv2apply") is None:
        print("check_apply_values: lv2apply is not installed (Debian: lilv-utils)")
        return 77
    os.makedirs(work, exist_ok=True)
    here = os.path.dirname(os.path.abspath(__file__))
    source = os.path.join(work, "in.wav")
    subprocess.run([sys.executable, os.path.join(here, "wavtool.py"), "noise", source,
                    str(FRAMES), "44100"], check=True)
    env = dict(os.environ, LV2_PATH=bundles)
    if os.environ.get("SE_HOST_PRELOAD"):
        env["LD_PRELOAD"] = os.environ["SE_HOST_PRELOAD"]
    failures = 0
    for case in sys.argv[4:]:
        symbol, value, slot, held = case.split("=")
        out = os.path.join(work, f"{symbol}-{value}.wav")
        subprocess.run(["lv2apply", "-i", source, "-o", out, "-c", symbol, value, uri],
                       check=True, env=env)
        values = read_wav(out)[1]  # Out Values, the second audio output
        seen = sorted({values[i] for i in range(int(slot), FRAMES, 4)})
        ok = seen == [float(held)]
        failures += not ok
        print(f"{symbol} = {value}: the module holds {seen}"
              + ("" if ok else f", expected {float(held)}"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
