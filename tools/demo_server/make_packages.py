#!/usr/bin/python3
"""Makes the sample packages that the demo server offers: one zip file of a
few megabytes for every name in packages.txt, with a read-me and a payload of
reproducible pseudo-random bytes (so that the zip does not shrink it)."""

import argparse
import pathlib
import random
import sys
import zipfile

HERE = pathlib.Path(__file__).resolve().parent


def package_names():
    lines = (HERE / "packages.txt").read_text(encoding="utf-8").splitlines()
    return [line.strip() for line in lines if line.strip() and not line.lstrip().startswith("#")]


def make_package(path, index):
    generator = random.Random(path.name)
    size = (2 * 1024 + 256 * index) * 1024  # 2 MB and up, a little more for each package
    temporary = path.with_suffix(".part")
    with zipfile.ZipFile(temporary, "w") as archive:
        archive.writestr("README.txt", f"Tarvel sample package {path.stem}\r\n", zipfile.ZIP_DEFLATED)
        archive.writestr(f"{path.stem}/setup.bin", generator.randbytes(size), zipfile.ZIP_STORED)
    temporary.replace(path)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("folder", type=pathlib.Path, help="where to put the packages")
    args = parser.parse_args()
    args.folder.mkdir(parents=True, exist_ok=True)
    for index, name in enumerate(package_names()):
        path = args.folder / name
        if path.is_file() and zipfile.is_zipfile(path):
            continue
        make_package(path, index)
        print(f"made {path} ({path.stat().st_size // 1024} KB)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
