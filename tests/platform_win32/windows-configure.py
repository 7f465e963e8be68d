#!/usr/bin/env python3
"""Configures the project for a Windows target and compiles the client's Windows code from it.

There is no Windows build of Qt or of the other libraries here, so the client cannot be built
for Windows. Instead the project is configured with CMake for a Windows target, with the
MinGW-w64 toolchain (helper/cmake/MingwToolchain.cmake) and the stand-in package files of
cmake/windows-standins (imported targets that carry this machine's headers): every `if(WIN32)`
branch and every Windows-only link expression of the CMake files is taken as a Windows build
takes it, and the configure fails on a wrong source name or target there. Then:

- VantrelClient must be configured as a program of the Windows GUI subsystem;
- every client source with a Windows branch, and every Windows-only one, is compiled syntax
  only by the command that configure wrote for it: its definitions, include folders and the
  project's own warnings, as errors.

Headers that the build generates with a program of its own (the message accessor) are taken
from this machine's build, whose generator runs here. What this cannot check: Qt's own
Windows-only headers and any difference in Qt's configuration for Windows, linking, and
running any of it.

Usage: windows-configure.py <source root> <build dir>
"""
import json
import os
import re
import shlex
import shutil
import subprocess
import sys
import time
from concurrent.futures import ThreadPoolExecutor

COMPILER = "x86_64-w64-mingw32-g++-posix"
WINDOWS_MARK = re.compile(r"\bQ_OS_WIN\b|\b_WIN32\b|\bQ_OS_WINDOWS\b")


def configure(root, work):
    query = os.path.join(work, ".cmake", "api", "v1", "query", "codemodel-v2")
    os.makedirs(os.path.dirname(query), exist_ok=True)
    open(query, "w").close()
    # Settled from the settings every time: a cache left from an earlier run would keep its values.
    cache = os.path.join(work, "CMakeCache.txt")
    if os.path.exists(cache):
        os.remove(cache)
    command = ["cmake", "-G", "Ninja", "-S", root, "-B", work,
               "-C", os.path.join(root, "cmake", "windows-standins", "Settings.cmake"),
               "-DCMAKE_TOOLCHAIN_FILE=" + os.path.join(root, "helper", "cmake", "MingwToolchain.cmake")]
    done = subprocess.run(command, capture_output=True, text=True)
    if done.returncode != 0:
        print(f"FAILED: the configure for a Windows target\n{done.stdout}\n{done.stderr}")
        return False
    return True


def targets(work):
    reply = os.path.join(work, ".cmake", "api", "v1", "reply")
    index = max(name for name in os.listdir(reply) if name.startswith("index-"))
    with open(os.path.join(reply, index), encoding="utf-8") as f:
        codemodel = json.load(f)["reply"]["codemodel-v2"]["jsonFile"]
    with open(os.path.join(reply, codemodel), encoding="utf-8") as f:
        configuration = json.load(f)["configurations"][0]
    found = {}
    for entry in configuration["targets"]:
        with open(os.path.join(reply, entry["jsonFile"]), encoding="utf-8") as f:
            found[entry["name"]] = json.load(f)
    return found


def is_gui_program(target):
    """The GUI subsystem, as the MinGW-w64 linker is told it."""
    fragments = target.get("link", {}).get("commandFragments", [])
    return target.get("type") == "EXECUTABLE" and any(
        "-mwindows" in shlex.split(fragment["fragment"]) for fragment in fragments)


def windows_code(path):
    relative = path.replace(os.sep, "/")
    if "/windows/" in relative or "/win32/" in relative or os.path.basename(path).startswith("Windows"):
        return True
    for candidate in (path, os.path.splitext(path)[0] + ".h"):
        if os.path.exists(candidate):
            with open(candidate, encoding="utf-8") as source:
                if WINDOWS_MARK.search(source.read()):
                    return True
    return False


def syntax_only(words):
    out = []
    skip = False
    for word in words:
        if skip:
            skip = False
        elif word == "-o":
            skip = True
        elif word != "-c":
            out.append(word)
    return out[:-1] + ["-fsyntax-only", out[-1]]


def take_generated_headers(words, work, host_build):
    """Headers a build program writes into an include folder of the Windows build: the same
    folder of this machine's build holds them."""
    for word in words:
        folder = word[2:] if word.startswith("-I") else None
        if not folder or not folder.startswith(work + os.sep):
            continue
        host = os.path.join(host_build, os.path.relpath(folder, work))
        for base, _, files in os.walk(host):
            for name in files:
                if not name.endswith(".h"):
                    continue
                target = os.path.join(folder, os.path.relpath(os.path.join(base, name), host))
                if not os.path.exists(target):
                    os.makedirs(os.path.dirname(target), exist_ok=True)
                    shutil.copy2(os.path.join(base, name), target)


def main():
    if shutil.which(COMPILER) is None:
        print(f"missing {COMPILER} (scripts/setup installs it)", file=sys.stderr)
        return 1
    root = os.path.abspath(sys.argv[1])
    host_build = os.path.abspath(sys.argv[2])
    work = os.path.join(host_build, "windows-configure")
    begin = time.monotonic()
    if not configure(root, work):
        return 1
    print(f"ok: configured for a Windows target ({time.monotonic() - begin:.1f} s)")

    failed = 0
    client = targets(work).get("VantrelClient")
    if client is None or not is_gui_program(client):
        failed += 1
        print("FAILED: VantrelClient is not configured as a Windows GUI program (WIN32_EXECUTABLE)")
    else:
        print("ok: VantrelClient is a Windows GUI program")

    with open(os.path.join(work, "compile_commands.json"), encoding="utf-8") as f:
        commands = json.load(f)
    sources = os.path.join(root, "src") + os.sep
    chosen = []
    for entry in commands:
        path = os.path.join(entry["directory"], entry["file"])
        if path.startswith(sources) and windows_code(path):
            words = syntax_only(shlex.split(entry["command"]))
            take_generated_headers(words, work, host_build)
            chosen.append((path, entry["directory"], words))

    def compile_one(item):
        path, directory, words = item
        started = time.monotonic()
        done = subprocess.run(words, cwd=directory, capture_output=True, text=True)
        return path, done.returncode, done.stderr, time.monotonic() - started

    begin = time.monotonic()
    jobs = int(os.environ.get("VANTREL_JOBS", "2"))
    with ThreadPoolExecutor(max_workers=jobs) as pool:
        for path, code, errors, took in pool.map(compile_one, chosen):
            relative = os.path.relpath(path, root)
            if code == 0:
                print(f"ok: {relative} ({took:.1f} s)")
            else:
                failed += 1
                print(f"FAILED: {relative}\n{errors}")
    print(f"{len(chosen)} Windows sources compiled for a Windows target from the configure's commands "
          f"({time.monotonic() - begin:.0f} s)")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
