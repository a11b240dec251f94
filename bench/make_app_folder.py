#!/usr/bin/env python3
"""Writes an application-like folder of about SIZE megabytes for the build
benchmark, the same bytes on every run (one seeded generator):

  30 %  incompressible data: two packed asset archives (random bytes), the
        larger of them a few dozen megabytes, the file that one thread
        alone would compress for most of the build;
  40 %  binaries: libraries and programs of 1 to 16 MB made of recurring
        runs of 4 to 24 bytes (instruction sequences, tables), a few hundred
        of them in use at any place, with random bytes between them, which
        compress about 2:1 as machine code does;
  20 %  text: manuals and licences of pseudo-words of Zipf's frequencies,
        about 3:1;
  10 %  many small files: 1 to 16 KB of settings, scripts and translations,
        spread over nested folders.

    bench/make_app_folder.py FOLDER [SIZE_MB]      (default 150)
"""
import os
import random
import sys

MB = 1000 * 1000


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def binary(rng, runs, size):
    """Runs of recurring bytes with random bytes between them."""
    out = bytearray()
    while len(out) < size:
        base = rng.randrange(0, len(runs) - 256)
        out += b"".join(rng.choices(runs[base:base + 256], k=32))
        out += rng.randbytes(rng.randrange(8, 64))
    return bytes(out[:size])


def text(rng, words, size):
    weights = [1 / (rank + 1) for rank in range(len(words))]
    out = []
    have = 0
    while have < size:
        line = " ".join(rng.choices(words, weights, k=rng.randrange(6, 14))) + ".\n"
        out.append(line)
        have += len(line)
    return "".join(out).encode()[:size]


def main():
    folder = sys.argv[1]
    total = int(float(sys.argv[2]) * MB) if len(sys.argv) > 2 else 150 * MB
    rng = random.Random(20261214)
    runs = [rng.randbytes(rng.randrange(4, 24)) for _ in range(2048)]
    letters = "etaoinshrdlucmfwypvbgkqjxz"
    words = ["".join(rng.choices(letters, k=rng.randrange(2, 9))) for _ in range(3000)]

    incompressible = total * 30 // 100
    write(os.path.join(folder, "data", "assets.pak"), rng.randbytes(incompressible * 3 // 4))
    write(os.path.join(folder, "data", "media.pak"), rng.randbytes(incompressible - incompressible * 3 // 4))

    left = total * 40 // 100
    n = 0
    while left > 0:
        size = min(left, rng.randrange(1 * MB, 16 * MB))
        name = "app.exe" if n == 0 else "lib%02d.dll" % n
        write(os.path.join(folder, "bin", name), binary(rng, runs, size))
        left -= size
        n += 1

    left = total * 20 // 100
    n = 0
    while left > 0:
        size = min(left, rng.randrange(200 * 1000, 4 * MB))
        write(os.path.join(folder, "doc", "manual%02d.txt" % n), text(rng, words, size))
        left -= size
        n += 1

    left = total - total * 90 // 100
    n = 0
    while left > 0:
        size = min(left, rng.randrange(1000, 16 * 1000))
        sub = os.path.join(folder, "share", "part%02d" % (n % 37), "set%d" % (n % 5))
        if n % 3 == 0:
            data = text(rng, words, size)
        else:
            data = binary(rng, runs, size)
        write(os.path.join(sub, "file%05d.dat" % n), data)
        left -= size
        n += 1


if __name__ == "__main__":
    main()
