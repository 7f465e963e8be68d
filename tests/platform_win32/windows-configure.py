#!/usr/bin/env python3
"""Configures the project for a Windows target and compiles the client's Windows code from it.

There is no Windows build of Qt or of the other libraries here, so the client cannot be built
for Windows. Instead the project is configured with CMake for a Windows target, with the
MinGW-w64 toolchain (helper/cmake/MingwToolchain.cmake) and the stand-in package files of
cmake/windows-standins (imported targets that carry this machine's headers): every `if(WIN32)`
branch and every Windows-only link expression of the CMake files is taken as a Windows build
takes it, and the configure fails on a wrong source name or target there. Then:

- VantrelClient must be configured as a program of the Windows GUI subsystem;
- every library a program or a module links must be one of the project's own targets, a
  library of the MinGW-w64 toolchain (the system's import libraries) or a stand-in's, so a
  misspelt target or system library in a Windows branch fails, though CMake takes any unknown
  name as a library to look for at link time;
- every Windows-only source (under a `windows` or `win32` folder, or named `Windows...`) must
  be compiled by the Windows build, and no Linux-only one may be: a source with no Windows
  branch that is Linux's by its folder or name (`linux`, `posix`, `x11`, `xcb`) or by a header
  only POSIX systems have;
- every client source with a Windows branch, and every Windows-only one, is compiled syntax
  only by the command that configure wrote for it: its definitions, include folders and the
  project's own warnings, as errors.

Headers that the build generates with a program of its own (the message accessor) are taken
from this machine's build, whose generator runs here. What this cannot check: Qt's own
Windows-only headers and any difference in Qt's configuration for Windows, linking, and
running any of it.

Usage: windows-configure.py <source root> <build dir>
       windows-configure.py --self-test <source root> <scratch dir>
           configures copies of the project with faults put into their CMake files, each of which
           must be found (see MUTATIONS).
"""
import json
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
import time
from concurrent.futures import ThreadPoolExecutor

COMPILER = "x86_64-w64-mingw32-g++-posix"
WINDOWS_MARK = re.compile(r"\bQ_OS_WIN\b|\b_WIN32\b|\bQ_OS_WINDOWS\b")
LINUX_NAME = re.compile(r"(^|/)(linux|posix|x11|xcb)/|/(Linux|Posix|X11|Xcb)[^/]*$", re.IGNORECASE)
POSIX_HEADER = re.compile(
    r"#\s*include\s*<(unistd\.h|sys/[^>]+|dirent\.h|fcntl\.h|pwd\.h|termios\.h|poll\.h|"
    r"netinet/[^>]+|arpa/[^>]+|xcb/[^>]+|X11/[^>]+)>")
SOURCE_SUFFIXES = (".cpp", ".cc", ".c")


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


def source_text(path):
    texts = []
    for candidate in (path, os.path.splitext(path)[0] + ".h"):
        if os.path.exists(candidate):
            with open(candidate, encoding="utf-8") as source:
                texts.append(source.read())
    return "\n".join(texts)


def windows_only(path):
    relative = path.replace(os.sep, "/")
    return "/windows/" in relative or "/win32/" in relative or os.path.basename(path).startswith("Windows")


def linux_only(path):
    text = source_text(path)
    if WINDOWS_MARK.search(text):
        return False
    return bool(LINUX_NAME.search(path.replace(os.sep, "/")) or POSIX_HEADER.search(text))


def windows_code(path):
    return windows_only(path) or bool(WINDOWS_MARK.search(source_text(path)))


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


def toolchain_libraries():
    """The folders the MinGW-w64 linker looks for libraries in."""
    done = subprocess.run([COMPILER, "-print-search-dirs"], capture_output=True, text=True, check=True)
    for line in done.stdout.splitlines():
        if line.startswith("libraries:"):
            return [os.path.normpath(folder) for folder in line.split("=", 1)[1].split(os.pathsep) if folder]
    return []


def stand_in_libraries(work):
    """Libraries the stand-in settings name by a bare name (nothing of them is linked here)."""
    names = set()
    with open(os.path.join(work, "CMakeCache.txt"), encoding="utf-8") as cache:
        for line in cache:
            match = re.match(r"[A-Za-z0-9_]+_LIBRARY:FILEPATH=(.+)$", line.strip())
            if match and "/" not in match.group(1):
                names.add(match.group(1))
    return names


def link_faults(found, work):
    """Every library a program or a module links that is neither a target of the project, nor a
    library of the toolchain, nor a stand-in's."""
    folders = toolchain_libraries()
    stand_ins = stand_in_libraries(work)
    artifacts = set()
    for target in found.values():
        for artifact in target.get("artifacts", []):
            artifacts.add(os.path.normpath(os.path.join(work, artifact["path"])))

    def known(name):
        return name in stand_ins or any(
            os.path.exists(os.path.join(folder, file))
            for folder in folders for file in (f"lib{name}.a", f"lib{name}.dll.a", f"{name}.lib"))

    faults = []
    for name, target in sorted(found.items()):
        for fragment in target.get("link", {}).get("commandFragments", []):
            if fragment["role"] != "libraries":
                continue
            for word in shlex.split(fragment["fragment"]):
                if word.startswith("-l"):
                    library = word[2:]
                elif word.startswith("-"):
                    continue
                elif "/" not in word and not word.endswith((".a", ".lib", ".dll")):
                    library = word
                else:
                    path = os.path.normpath(os.path.join(work, word))
                    if path not in artifacts and not os.path.exists(path):
                        faults.append(f"{name} links {word}, which no target makes and which does not exist")
                    continue
                if not known(library):
                    faults.append(f"{name} links {library}, which is no target of the project and no library "
                                  f"of the toolchain")
    return faults


def source_faults(root, commands):
    """Windows-only sources the Windows build leaves out, and Linux-only ones it compiles."""
    compiled = {os.path.normpath(os.path.join(entry["directory"], entry["file"])) for entry in commands}
    sources = os.path.join(root, "src")
    faults = []
    for base, _, files in sorted(os.walk(sources)):
        for name in sorted(files):
            path = os.path.normpath(os.path.join(base, name))
            if not name.endswith(SOURCE_SUFFIXES):
                continue
            relative = os.path.relpath(path, root)
            if windows_only(path) and path not in compiled:
                faults.append(f"the Windows-only source {relative} is not compiled by the Windows build")
            elif path in compiled and linux_only(path):
                faults.append(f"the Linux-only source {relative} is compiled by the Windows build")
    return faults


def configured_faults(root, work):
    """Configures for a Windows target and judges what it configured: None when the configure
    itself fails, else the faults found (empty when there are none) and the compile commands."""
    if not configure(root, work):
        return None, []
    found = targets(work)
    faults = []
    client = found.get("VantrelClient")
    if client is None or not is_gui_program(client):
        faults.append("VantrelClient is not configured as a Windows GUI program (WIN32_EXECUTABLE)")
    faults += link_faults(found, work)
    with open(os.path.join(work, "compile_commands.json"), encoding="utf-8") as f:
        commands = json.load(f)
    faults += source_faults(root, commands)
    return faults, commands


# Faults put into copies of the CMake files, each of which the checks above must find: a file, the
# text replaced, its replacement, and what the report must name.
MUTATIONS = [
    ("a misspelt link target in a Windows branch", "src/platform/desktop/CMakeLists.txt",
     "$<$<PLATFORM_ID:Windows>:vantrel_win32>", "$<$<PLATFORM_ID:Windows>:vantrel_win23>", "vantrel_win23"),
    ("a misspelt system library", "src/win32/CMakeLists.txt",
     "PRIVATE crypt32 shell32", "PRIVATE crypt23 shell32", "crypt23"),
    ("a Windows-only source dropped from its list", "src/platform/desktop/CMakeLists.txt",
     "    windows/WindowsHotKeys.cpp windows/WindowsHotKeys.h\n", "", "WindowsHotKeys.cpp"),
    ("a Linux-only source left in a Windows list", "src/platform/desktop/CMakeLists.txt",
     "windows/WindowsSessionEnd.cpp windows/WindowsSessionEnd.h)",
     "windows/WindowsSessionEnd.cpp windows/WindowsSessionEnd.h TerminationSignals.cpp)",
     "TerminationSignals.cpp"),
]


def self_test(root, scratch):
    os.makedirs(scratch, exist_ok=True)
    failed = 0
    with tempfile.TemporaryDirectory(dir=scratch) as temp:
        copy = os.path.join(temp, "source")
        shutil.copytree(root, copy, symlinks=True,
                        ignore=shutil.ignore_patterns(".git", ".cache", "build", "build-*"))
        # The fetched sources a configure looks for, unchanged.
        if os.path.isdir(os.path.join(root, ".cache")):
            os.symlink(os.path.join(root, ".cache"), os.path.join(copy, ".cache"))
        work = os.path.join(temp, "work")
        faults, _ = configured_faults(copy, work)
        if faults is None or faults:
            print(f"FAILED: the unchanged copy does not pass: {faults}")
            return 1
        print("ok: the unchanged copy passes")
        for what, file, text, replacement, named in MUTATIONS:
            path = os.path.join(copy, file)
            with open(path, encoding="utf-8") as f:
                original = f.read()
            if original.count(text) != 1:
                failed += 1
                print(f"FAILED: {what}: {file} no longer holds the text to change once")
                continue
            with open(path, "w", encoding="utf-8") as f:
                f.write(original.replace(text, replacement))
            faults, _ = configured_faults(copy, work)
            with open(path, "w", encoding="utf-8") as f:
                f.write(original)
            if faults is None:
                failed += 1
                print(f"FAILED: {what}: the configure itself failed, which shows nothing of the checks")
            elif any(named in fault for fault in faults):
                print(f"ok: {what} is found: {[fault for fault in faults if named in fault][0]}")
            else:
                failed += 1
                print(f"FAILED: {what} passes the checks: {faults}")
    return 1 if failed else 0


def main():
    if shutil.which(COMPILER) is None:
        print(f"missing {COMPILER} (scripts/setup installs it)", file=sys.stderr)
        return 1
    if sys.argv[1] == "--self-test":
        return self_test(os.path.abspath(sys.argv[2]), os.path.abspath(sys.argv[3]))
    root = os.path.abspath(sys.argv[1])
    host_build = os.path.abspath(sys.argv[2])
    work = os.path.join(host_build, "windows-configure")
    begin = time.monotonic()
    faults, commands = configured_faults(root, work)
    if faults is None:
        return 1
    print(f"ok: configured for a Windows target ({time.monotonic() - begin:.1f} s)")
    failed = len(faults)
    for fault in faults:
        print(f"FAILED: {fault}")
    if not faults:
        print("ok: VantrelClient is a Windows GUI program, every library linked is known, every "
              "Windows-only source is compiled and no Linux-only one")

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
