#!/usr/bin/python3
"""Reads the version resource back from a built plug-in DLL.

    CheckVersionResource.py <dll> <product name> [<first module's name>]
    CheckVersionResource.py --print <key> <dll>   (prints one text, e.g. FileVersion)

The resource must carry the product name (the library's, or its one
module's) and the DLL's own file name, the same version in its fixed part
and its texts, a maker and a description, and agree with the first module's
own about text, which the image carries as a constant: that text must begin
with the module's name (the product name unless given) and the version and
name the maker.
Exits 1 with one line per failure.
"""
import os
import re
import sys

import pefile


def version_strings(pe):
    strings = {}
    for info in getattr(pe, "FileInfo", []) or []:
        for entry in info:
            for table in getattr(entry, "StringTable", []) or []:
                for key, value in table.entries.items():
                    strings[key.decode()] = value.decode()
    return strings


def main(path, product, name):
    pe = pefile.PE(path)
    failures = []
    if not hasattr(pe, "VS_FIXEDFILEINFO"):
        print(f"{path}: no version resource")
        return 1
    fixed = pe.VS_FIXEDFILEINFO[0]
    numbers = (fixed.FileVersionMS >> 16, fixed.FileVersionMS & 0xFFFF,
               fixed.FileVersionLS >> 16, fixed.FileVersionLS & 0xFFFF)
    texts = version_strings(pe)

    def expect(key, check, what):
        value = texts.get(key)
        if value is None or not check(value):
            failures.append(f"{key} is {value!r}, expected {what}")

    expect("ProductName", lambda v: v == product, repr(product))
    file_name = os.path.basename(path)
    expect("OriginalFilename", lambda v: v == file_name, repr(file_name))
    for key in ("CompanyName", "FileDescription", "LegalCopyright", "InternalName"):
        expect(key, lambda v: v.strip() != "", "a text")
    version = texts.get("FileVersion", "")
    parts = [int(p) for p in version.split(".") if p.isdigit()]
    if not parts or tuple(parts + [0] * (4 - len(parts)))[:4] != numbers:
        failures.append(f"FileVersion {version!r} differs from the fixed version {numbers}")
    expect("ProductVersion", lambda v: v == version, repr(version))
    if (fixed.ProductVersionMS, fixed.ProductVersionLS) != (fixed.FileVersionMS, fixed.FileVersionLS):
        failures.append("the fixed product and file versions differ")

    # The about text the module hands its host: the name, then the version
    # (after "V" or " v"), and the maker further on.
    image = open(path, "rb").read()
    maker = texts.get("CompanyName", "")
    pattern = re.escape(name.encode()) + rb"(?:V| v)" + re.escape(version.encode()) + rb"\n[^\0]*"
    about = re.search(pattern, image)
    if about is None:
        failures.append(f"no about text beginning {name!r} and version {version!r} in the image")
    elif maker.encode() not in about.group(0):
        failures.append(f"the about text does not name the maker {maker!r}")

    for failure in failures:
        print(f"{os.path.basename(path)}: {failure}")
    if not failures:
        print(f"{os.path.basename(path)}: " + ", ".join(f"{k}={v!r}" for k, v in sorted(texts.items())))
    return 1 if failures else 0


if __name__ == "__main__":
    if len(sys.argv) == 4 and sys.argv[1] == "--print":
        value = version_strings(pefile.PE(sys.argv[3])).get(sys.argv[2])
        if value is None:
            sys.exit(1)
        print(value)
        sys.exit(0)
    if len(sys.argv) not in (3, 4):
        print(__doc__)
        sys.exit(2)
    sys.exit(main(sys.argv[1], sys.argv[2], sys.argv[-1]))
