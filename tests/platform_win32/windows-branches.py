#!/usr/bin/env python3
"""Compiles the client's Windows code for a Windows target, syntax only.

There is no Qt for Windows here, so the client cannot be built for Windows. Instead every
source that has a Windows branch (Q_OS_WIN) or is Windows-only is compiled by the mingw-w64
compiler against this machine's Qt headers: the compiler defines _WIN32, so Qt's headers
define Q_OS_WIN as a Windows build of Qt would, and the Windows branches, the Windows
system headers and the client's Windows layer are all checked. What this cannot check: Qt's
own Windows-only headers and any difference in Qt's configuration for Windows, linking, and
running any of it.

Usage: windows-branches.py <source root> <build dir>
"""
import json
import os
import shlex
import shutil
import subprocess
import sys
import tempfile
import time
from concurrent.futures import ThreadPoolExecutor

COMPILER = "x86_64-w64-mingw32-g++-posix"
# What a Windows build of Qt and of this client defines besides the compiler's own macros.
WINDOWS_DEFINES = ["-DUNICODE", "-D_UNICODE", "-DWIN32", "-D_WIN32_WINNT=0x0A00", "-DMINGW_HAS_SECURE_API=1",
                   "-DWIN32_LEAN_AND_MEAN", "-DNOMINMAX"]
# Headers from the host's system folder that the sources need, given to the cross compiler
# alone (the rest of that folder is the host's C library).
HOST_HEADERS = ["nlohmann", "zip.h", "zipconf.h", "zipconf-x86_64.h"]


def windows_sources(root):
    found = []
    for folder, _, files in os.walk(os.path.join(root, "src")):
        for name in files:
            if not name.endswith(".cpp"):
                continue
            path = os.path.join(folder, name)
            relative = os.path.relpath(path, root)
            windows_only = "/windows/" in relative or os.path.basename(relative).startswith("Windows")
            with open(path, encoding="utf-8") as source:
                text = source.read()
            header = path[:-4] + ".h"
            in_header = False
            if os.path.exists(header):
                with open(header, encoding="utf-8") as h:
                    in_header = "Q_OS_WIN" in h.read()
            if windows_only or "Q_OS_WIN" in text or in_header:
                found.append(path)
    return sorted(found)


def common_flags(root, build):
    """The include folders and definitions of the client's own compiles, once each."""
    with open(os.path.join(build, "compile_commands.json"), encoding="utf-8") as f:
        commands = json.load(f)
    flags = []
    seen = set()
    # The client's sources, and the unity files that the build makes of them.
    own = (os.path.join(root, "src") + os.sep, os.path.join(build, "src") + os.sep)
    for entry in commands:
        if not os.path.join(entry["directory"], entry["file"]).startswith(own):
            continue
        words = shlex.split(entry["command"]) if "command" in entry else entry["arguments"]
        i = 0
        while i < len(words):
            word = words[i]
            if word in ("-I", "-isystem"):
                pair = (word, words[i + 1])
                i += 2
            elif word.startswith("-I") or word.startswith("-D"):
                pair = (word,)
                i += 1
            else:
                i += 1
                continue
            if pair not in seen and "mkspecs" not in pair[-1]:
                seen.add(pair)
                flags.extend(pair)
    return flags


def main():
    if shutil.which(COMPILER) is None:
        print(f"missing {COMPILER} (scripts/setup installs it)", file=sys.stderr)
        return 1
    root = os.path.abspath(sys.argv[1])
    build = os.path.abspath(sys.argv[2])
    sources = windows_sources(root)
    flags = common_flags(root, build)
    shim = tempfile.mkdtemp(prefix="windows-branches-")
    for name in HOST_HEADERS:
        if os.path.exists(os.path.join("/usr/include", name)):
            os.symlink(os.path.join("/usr/include", name), os.path.join(shim, name))
    base = [COMPILER, "-std=c++20", "-fsyntax-only", "-Wall", "-Wextra", "-Wshadow", "-Wold-style-cast",
            "-Wnon-virtual-dtor", "-Woverloaded-virtual", "-Werror"] + WINDOWS_DEFINES + flags + ["-isystem", shim]

    def compile_one(path):
        begin = time.monotonic()
        done = subprocess.run(base + [path], capture_output=True, text=True)
        return path, done.returncode, done.stderr, time.monotonic() - begin

    begin = time.monotonic()
    failed = 0
    jobs = int(os.environ.get("VANTREL_JOBS", "2"))
    with ThreadPoolExecutor(max_workers=jobs) as pool:
        for path, code, errors, took in pool.map(compile_one, sources):
            relative = os.path.relpath(path, root)
            if code == 0:
                print(f"ok: {relative} ({took:.1f} s)")
            else:
                failed += 1
                print(f"FAILED: {relative}\n{errors}")
    print(f"{len(sources) - failed} of {len(sources)} Windows sources compile for a Windows target "
          f"({time.monotonic() - begin:.0f} s)")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
