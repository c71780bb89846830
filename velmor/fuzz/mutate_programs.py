#!/usr/bin/python3
"""Runs the real programs on mutated copies of real files and reports every
run that crashed, tripped a sanitizer, hung or ended without a status.

Usage: mutate_programs.py <build dir> <runs per file> [seed] [jobs]

Build the programs with -DVELMOR_SANITIZE=ON first. The mutants go to a
temporary directory; a failing mutant is kept in ./mutant-findings/ with the
program's output beside it. Not part of the test suite: a manual pass.
"""
import concurrent.futures
import glob
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile

SAMPLES = os.environ.get("VELMOR_SAMPLE_DIR", "/work/shared/data")
PYDICOM = "/usr/lib/python3/dist-packages/pydicom/data/test_files"
PIXEL_TAGS = (b"\xe0\x7f\x10\x00", b"\x7f\xe0\x00\x10")
INTERESTING = [0, 1, 2, 0x7F, 0x80, 0xFF, 0x7FFF, 0x8000, 0xFFFF, 0x7FFFFFFF, 0x80000000,
               0xFFFFFFFE, 0xFFFFFFFF, 0x10000, 0xFFFFFFF0]


def inputs():
    files = glob.glob(os.path.join(SAMPLES, "dicom", "**", "*"), recursive=True)
    files += glob.glob(os.path.join(SAMPLES, "acrnema", "*"))
    files += glob.glob(os.path.join(PYDICOM, "**", "*"), recursive=True)
    return sorted(f for f in files if os.path.isfile(f) and os.path.getsize(f) < 3_000_000
                  and not f.endswith((".json", ".txt", ".gz", ".bz2", ".py", ".pyc")))


def header_end(data):
    ends = [data.find(tag) for tag in PIXEL_TAGS if data.find(tag) > 0]
    return min(ends) + 12 if ends else len(data)


def mutate(data, rng):
    data = bytearray(data)
    limit = max(1, header_end(data))
    for _ in range(rng.randint(1, 4)):
        if not data:
            break
        where = rng.randrange(min(limit, len(data))) if rng.random() < 0.85 else rng.randrange(len(data))
        choice = rng.randrange(7)
        if choice == 0:
            data[where] ^= 1 << rng.randrange(8)
        elif choice == 1:
            data[where] = rng.choice([0, 0xFF, 0x7F, 0x80, rng.randrange(256)])
        elif choice == 2:
            value = rng.choice(INTERESTING)
            order = rng.choice("<>")
            packed = struct.pack(order + "I", value) if value > 0xFFFF or rng.random() < 0.5 \
                else struct.pack(order + "H", value)
            data[where:where + len(packed)] = packed
        elif choice == 3:
            del data[rng.randrange(len(data)):]
        elif choice == 4:
            start = rng.randrange(len(data))
            del data[start:start + rng.randint(1, 64)]
        elif choice == 5:
            start = rng.randrange(len(data))
            chunk = data[start:start + rng.randint(1, 64)]
            data[where:where] = chunk
        else:
            data[where:where + 2] = rng.choice([b"SQ", b"UN", b"OB", b"OW", b"UT", b"XX", b"\0\0"])
    return bytes(data)


def verdict(result, stderr):
    if "ERROR: AddressSanitizer" in stderr or "ERROR: LeakSanitizer" in stderr:
        return "asan"
    if "runtime error:" in stderr:
        return "ubsan"
    if result is None:
        return "hang"
    if result < 0:
        return "signal %d" % result
    return None


def run_one(program, build, path, work):
    env = dict(os.environ)
    env["ASAN_OPTIONS"] = "detect_leaks=1:hard_rss_limit_mb=2048:allocator_may_return_null=0"
    env["UBSAN_OPTIONS"] = "print_stacktrace=1:halt_on_error=1"
    if program == "lorvat":
        cmd = [os.path.join(build, "lorvat", "lorvat"), "-i" + path, "-o" + os.path.join(work, "list.txt")]
    else:
        cmd = [os.path.join(build, "tarvik", "tarvik"), "-i" + path, "-o" + os.path.join(work, "out.hdr")]
    try:
        proc = subprocess.run(cmd, cwd=work, env=env, capture_output=True, timeout=60)
        code, stderr = proc.returncode, proc.stderr.decode("latin-1")
    except subprocess.TimeoutExpired:
        code, stderr = None, ""
    return verdict(code, stderr), stderr


def job(args):
    build, source, index, seed = args
    rng = random.Random("%s:%s:%d" % (seed, source, index))
    with open(source, "rb") as f:
        original = f.read()
    work = tempfile.mkdtemp(prefix="mutant.")
    try:
        mutant = os.path.join(work, "in.dcm")
        with open(mutant, "wb") as f:
            f.write(mutate(original, rng))
        found = []
        for program in ("lorvat", "tarvik"):
            what, stderr = run_one(program, build, mutant, work)
            if what:
                os.makedirs("mutant-findings", exist_ok=True)
                name = "%s-%s-%d" % (program, os.path.basename(source), index)
                shutil.copy(mutant, os.path.join("mutant-findings", name + ".dcm"))
                with open(os.path.join("mutant-findings", name + ".log"), "w") as f:
                    f.write(stderr)
                found.append("%s %s: %s" % (name, what, stderr.splitlines()[-1:] if stderr else ""))
        return found
    finally:
        shutil.rmtree(work, ignore_errors=True)


def main():
    build = sys.argv[1]
    runs = int(sys.argv[2])
    seed = sys.argv[3] if len(sys.argv) > 3 else "0"
    jobs = int(sys.argv[4]) if len(sys.argv) > 4 else 2
    tasks = [(build, f, i, seed) for f in inputs() for i in range(runs)]
    print("%d mutants" % len(tasks), flush=True)
    failures = 0
    with concurrent.futures.ProcessPoolExecutor(jobs) as pool:
        for found in pool.map(job, tasks, chunksize=4):
            for line in found:
                failures += 1
                print(line, flush=True)
    print("%d findings" % failures)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
