#!/usr/bin/env python3
"""Sound files for the hosts' checks, with the standard library only.

  wavtool.py noise OUT FRAMES RATE
      mono 32-bit float noise, the same every time
  wavtool.py cv OUT_VOLTS OUT_SAMPLES FRAMES RATE LOW HIGH CYCLES
      two channels: the noise, and a sine from LOW to HIGH volts over CYCLES
      cycles; OUT_VOLTS holds the second channel in volts (what a CV port
      takes), OUT_SAMPLES as the pin's samples (volts / 10, as a pin fed
      from a file takes it)
  wavtool.py same A B
      whether two float files hold the same samples, bit for bit, and not
      only silence (which any two renders that failed alike would share)
  wavtool.py sound A
      whether a float file holds finite samples, not all silent
  wavtool.py merge OUT RATE IN...
      the float files IN (one channel each) as the channels of OUT
  wavtool.py split IN RATE OUT...
      each channel of the float file IN as a file of its own
"""
import math
import random
import struct
import sys


def to_float(value):
    return struct.unpack("<f", struct.pack("<f", value))[0]


def write(path, rate, channels):
    frames = len(channels[0])
    data = bytearray()
    for i in range(frames):
        for channel in channels:
            data += struct.pack("<f", channel[i])
    fmt = struct.pack("<HHIIHH", 3, len(channels), rate, rate * 4 * len(channels),
                      4 * len(channels), 32)
    with open(path, "wb") as out:
        out.write(b"RIFF" + struct.pack("<I", 4 + 8 + len(fmt) + 8 + len(data)) + b"WAVE")
        out.write(b"fmt " + struct.pack("<I", len(fmt)) + fmt)
        out.write(b"data" + struct.pack("<I", len(data)) + bytes(data))


def read(path):
    with open(path, "rb") as f:
        blob = f.read()
    if blob[:4] != b"RIFF" or blob[8:12] != b"WAVE":
        sys.exit(f"{path}: not a WAV file")
    at, channels, bits, tag, data = 12, None, None, None, None
    while at + 8 <= len(blob):
        name, size = blob[at:at + 4], struct.unpack("<I", blob[at + 4:at + 8])[0]
        body = blob[at + 8:at + 8 + size]
        if name == b"fmt ":
            tag, channels = struct.unpack("<HH", body[:4])
            bits = struct.unpack("<H", body[14:16])[0]
            if tag == 0xFFFE:
                tag = struct.unpack("<H", body[24:26])[0]
        elif name == b"data":
            data = body
        at += 8 + size + (size & 1)
    if tag != 3 or bits != 32 or data is None:
        sys.exit(f"{path}: not 32-bit float samples")
    return channels, data


def noise(frames):
    generator = random.Random(20261213)
    return [to_float(generator.uniform(-0.8, 0.8)) for _ in range(frames)]


def main(argv):
    if len(argv) == 5 and argv[1] == "noise":
        write(argv[2], int(argv[4]), [noise(int(argv[3]))])
    elif len(argv) == 9 and argv[1] == "cv":
        frames, rate = int(argv[4]), int(argv[5])
        low, high, cycles = float(argv[6]), float(argv[7]), float(argv[8])
        volts = [to_float(low + (high - low) * 0.5 * (1 - math.cos(2 * math.pi * cycles * i / frames)))
                 for i in range(frames)]
        samples = [to_float(v / 10.0) for v in volts]
        write(argv[2], rate, [noise(frames), volts])
        write(argv[3], rate, [noise(frames), samples])
    elif len(argv) == 4 and argv[1] == "same":
        (ca, a), (cb, b) = read(argv[2]), read(argv[3])
        if ca != cb or len(a) != len(b):
            sys.exit(f"differ: {ca} channels, {len(a)} bytes against {cb} channels, {len(b)} bytes")
        if a != b:
            first = next(i for i in range(0, len(a), 4) if a[i:i + 4] != b[i:i + 4])
            x, y = struct.unpack("<f", a[first:first + 4])[0], struct.unpack("<f", b[first:first + 4])[0]
            sys.exit(f"differ first at sample {first // 4 // ca}, channel {first // 4 % ca + 1}: {x!r} against {y!r}")
        peak = max(abs(v) for (v,) in struct.iter_unpack("<f", a))
        if not peak > 0:
            sys.exit("both silent")
        print(f"{len(a) // 4 // ca} frames alike, peak {peak:.4g}")
    elif len(argv) >= 5 and argv[1] in ("merge", "split"):
        rate, files = int(argv[3]), argv[4:]
        if argv[1] == "merge":
            channels = []
            for path in files:
                count, data = read(path)
                if count != 1:
                    sys.exit(f"{path}: {count} channels, not 1")
                channels.append([v for (v,) in struct.iter_unpack("<f", data)])
            write(argv[2], rate, channels)
        else:
            count, data = read(argv[2])
            if count != len(files):
                sys.exit(f"{argv[2]}: {count} channels for {len(files)} files")
            samples = [v for (v,) in struct.iter_unpack("<f", data)]
            for c, path in enumerate(files):
                write(path, rate, [samples[c::count]])
    elif len(argv) == 3 and argv[1] == "sound":
        _, a = read(argv[2])
        samples = [v for (v,) in struct.iter_unpack("<f", a)]
        if not all(math.isfinite(v) for v in samples):
            sys.exit("samples that are not finite")
        peak = max(abs(v) for v in samples)
        if not peak > 0:
            sys.exit("silent")
        print(f"{len(samples)} samples, peak {peak:.4g}")
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv)
