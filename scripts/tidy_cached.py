#!/usr/bin/env python3
"""clang-tidy over the given sources, skipping a source whose exact input already passed.

A source's key is the hash of everything clang-tidy sees: the tool's version, the .clang-tidy
file, the compile flags and the preprocessed translation unit (every header it includes, with the
checkout's own path replaced so clones at other paths share the key). A source that passes leaves
its key in the cache folder; one that fails leaves nothing, so it is checked again next time.

Usage: tidy_cached.py <build dir> <jobs> <source>...
"""
import hashlib
import json
import os
import shlex
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

TIDY = "clang-tidy-19"
# The preprocessor of the same clang, so code under `#if defined(__clang__)` counts too.
CLANG = "clang++-19"
NOISE = ("warnings generated", "Suppressed", "Use -header-filter")


def cache_dir():
    base = os.environ.get("XDG_CACHE_HOME") or os.path.join(os.path.expanduser("~"), ".cache")
    path = os.path.join(base, "brisklet", "tidy")
    os.makedirs(path, exist_ok=True)
    return path


def compile_commands(build):
    with open(os.path.join(build, "compile_commands.json"), encoding="utf-8") as f:
        return {os.path.realpath(e["file"]): e for e in json.load(f)}


def preprocess_args(entry):
    """The compile command run by clang, with its output and -c swapped for -E -P."""
    args = shlex.split(entry["command"]) if "command" in entry else list(entry["arguments"])
    out, skip = [], False
    for a in args:
        if skip:
            skip = False
            continue
        if a == "-o":
            skip = True
            continue
        if a == "-c":
            continue
        out.append(a)
    return [CLANG] + out[1:] + ["-E", "-P", "-Wno-unknown-warning-option"]


def source_key(entry, root, salt):
    pre = subprocess.run(preprocess_args(entry), cwd=entry["directory"], capture_output=True)
    if pre.returncode != 0:
        return None  # let clang-tidy report what is wrong
    flags = entry.get("command", " ".join(entry.get("arguments", [])))
    h = hashlib.sha256(salt)
    h.update(flags.replace(root, "@ROOT@").encode())
    h.update(pre.stdout.replace(root.encode(), b"@ROOT@"))
    return h.hexdigest()


def run_tidy(build, source):
    res = subprocess.run([TIDY, "-p", build, "--quiet", source], capture_output=True, text=True)
    noise_free = "\n".join(l for l in res.stderr.splitlines() if not any(n in l for n in NOISE))
    return res.returncode, res.stdout + noise_free


def main():
    build, jobs, sources = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
    root = os.path.realpath(os.getcwd())
    version = subprocess.run([TIDY, "--version"], capture_output=True, text=True).stdout
    with open(".clang-tidy", "rb") as f:
        salt = version.encode() + f.read()
    commands = compile_commands(build)
    cache = cache_dir()

    def check(source):
        entry = commands.get(os.path.realpath(source))
        key = source_key(entry, root, salt) if entry else None
        if key and os.path.exists(os.path.join(cache, key)):
            return source, 0, "", True
        code, text = run_tidy(build, source)
        if code == 0 and key:
            with open(os.path.join(cache, key), "w", encoding="utf-8") as f:
                f.write(source + "\n")
        return source, code, text, False

    failed, cached = [], 0
    with ThreadPoolExecutor(max_workers=max(1, jobs)) as pool:
        for source, code, text, hit in pool.map(check, sources):
            cached += hit
            if text.strip():
                print(text.strip(), file=sys.stderr)
            if code != 0:
                failed.append(source)
    print(f"clang-tidy: {len(sources) - cached} checked, {cached} unchanged since they passed")
    if failed:
        print("clang-tidy failed on: " + " ".join(failed), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
