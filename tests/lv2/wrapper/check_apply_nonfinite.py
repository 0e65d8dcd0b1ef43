#!/usr/bin/env python3
"""The issue's case in lv2apply, a host nobody here wrote, which offers no
worker: one second of noise holding one NaN at sample 1000 through a
bundle's control form (its defaults).

  check_apply_nonfinite.py BUNDLE WORK

The output must hold no NaN or infinity; the samples of the one run that met
the NaN are silence; every sample after it is what lv2apply makes of the
input from there on with a fresh instance, bit for bit. Exit status 77 (a
skip) when lv2apply is not installed.
"""
import math
import os
import shutil
import struct
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.realpath(__file__)), "..", "hosts"))
import wavtool  # noqa: E402

FRAMES, RATE, AT = 44100, 44100, 1000


def samples(path):
    _, data = wavtool.read(path)
    return [v for (v,) in struct.iter_unpack("<f", data)]


def apply(uri, source, target):
    env = dict(os.environ, LV2_PATH=os.path.dirname(BUNDLE))
    subprocess.run(["lv2apply", "-i", source, "-o", target, uri], check=True, env=env,
                   stdout=subprocess.DEVNULL)


if len(sys.argv) != 3:
    sys.exit(__doc__)
if shutil.which("lv2apply") is None:
    print("NOTICE: lv2apply is not installed (Debian: lilv-utils): skipped")
    sys.exit(77)
BUNDLE, work = os.path.realpath(sys.argv[1]), sys.argv[2]
os.makedirs(work, exist_ok=True)
with open(os.path.join(BUNDLE, "manifest.ttl"), encoding="utf-8") as manifest:
    # The first plug-in the manifest names is the control form.
    uri = next(line.strip()[1:-1] for line in manifest if line.startswith("<"))

noise = wavtool.noise(FRAMES)
noise[AT] = math.nan
source, target = os.path.join(work, "in.wav"), os.path.join(work, "out.wav")
wavtool.write(source, RATE, [noise])
apply(uri, source, target)
out = samples(target)

bad = [n for n, v in enumerate(out) if not math.isfinite(v)]
if bad:
    sys.exit(f"{len(bad)} samples not finite, the first at {bad[0]}")
# The silent run around the NaN.
start, end = AT, AT + 1
while start > 0 and out[start - 1] == 0.0:
    start -= 1
while end < FRAMES and out[end] == 0.0:
    end += 1
if out[AT] != 0.0 or end - start > 8192 or end == FRAMES:
    sys.exit(f"silence over samples {start} to {end}, around the NaN at {AT}")
if not any(v != 0.0 for v in out[:start]):
    sys.exit("nothing heard before the NaN")
fresh_source, fresh_target = os.path.join(work, "rest.wav"), os.path.join(work, "rest-out.wav")
wavtool.write(fresh_source, RATE, [noise[end:]])
apply(uri, fresh_source, fresh_target)
fresh = samples(fresh_target)
if struct.pack(f"<{len(fresh)}f", *fresh) != struct.pack(f"<{len(fresh)}f", *out[end:]):
    first = next(n for n, (a, b) in enumerate(zip(out[end:], fresh)) if a != b)
    sys.exit(f"after the silence, sample {end + first} differs from a fresh instance's")
print(f"silence over samples {start} to {end} ({end - start} samples); "
      f"the {FRAMES - end} samples after it are a fresh instance's, bit for bit")
