#!/usr/bin/env python3
"""Reads every NAME.yaml in a directory with libyaml (through python3-yaml) and checks that it
gives the same value as NAME.json, keys in the same order. Exit status 0 when all agree."""
import json
import pathlib
import sys

import yaml


def main():
    if not yaml.__with_libyaml__:
        print("python3-yaml was built without libyaml")
        return 2
    folder = pathlib.Path(sys.argv[1])
    failures = 0
    checked = 0
    for written in sorted(folder.glob("*.yaml")):
        expected = json.loads(written.with_suffix(".json").read_text(encoding="utf-8"))
        try:
            read = yaml.load(written.read_bytes(), Loader=yaml.CSafeLoader)
        except yaml.YAMLError as error:
            print(f"{written.name}: not accepted: {error}")
            failures += 1
            continue
        # Dumped with the keys in document order, so a reordered map fails as well.
        if json.dumps(read, ensure_ascii=True) != json.dumps(expected, ensure_ascii=True):
            print(f"{written.name}: read back differently:\n  {read!r}\n  {expected!r}")
            failures += 1
        checked += 1
    print(f"{checked} documents read, {failures} failed")
    return 1 if failures or checked == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
