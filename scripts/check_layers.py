#!/usr/bin/env python3
"""Fails when a source file under Corvanta/ includes a header from a higher layer.

The folders are layers and includes point only down (a folder may use its own layer):

    Foundation < Platform < Capture < Storage < Localization, Providers < AI
    < services (Input, Cowork, Learning, Account, Notes, Notch, TextSelection, Immersive,
      History, Showcase, Dashboard)
    < views (any Views/ folder) < App

Usage: check_layers.py <Corvanta source folder>
       check_layers.py --self-test      (shows that a violation is caught)
"""

import os
import re
import sys
import tempfile

RANKS = {
    "Foundation": 0,
    "Platform": 1,
    "Capture": 2,
    "Storage": 3,
    "Localization": 4,
    "Providers": 4,
    "AI": 5,
    "Input": 6,
    "Cowork": 6,
    "Learning": 6,
    "Account": 6,
    "Notes": 6,
    "Notch": 6,
    "TextSelection": 6,
    "Immersive": 6,
    "History": 6,
    "Showcase": 6,
    "Dashboard": 6,
}
VIEWS_RANK = 7
APP_RANK = 8
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def layer_of(relative_path):
    """The rank and name of the layer a path below Corvanta/ belongs to, or None if unknown."""
    parts = relative_path.replace(os.sep, "/").split("/")
    top = parts[0]
    if top == "App":
        return APP_RANK, "App"
    if "Views" in parts[1:-1]:
        return VIEWS_RANK, top + "/Views"
    if top in RANKS:
        return RANKS[top], top
    return None


def check(root):
    problems = []
    for folder, _, files in os.walk(root):
        for name in sorted(files):
            if not name.endswith(SOURCE_SUFFIXES):
                continue
            path = os.path.join(folder, name)
            relative = os.path.relpath(path, root)
            own = layer_of(relative)
            if own is None:
                problems.append(f"{relative}: folder has no place among the layers")
                continue
            with open(path, encoding="utf-8", errors="replace") as source:
                for number, line in enumerate(source, 1):
                    match = INCLUDE.match(line)
                    if not match:
                        continue
                    included = match.group(1)
                    if "/" not in included:
                        continue  # a header beside the file, or generated (moc)
                    target = layer_of(included)
                    if target is None:
                        if included.split("/")[0] in RANKS or os.path.exists(os.path.join(root, included)):
                            problems.append(f"{relative}:{number}: {included} has no place among the layers")
                        continue
                    if target[0] > own[0]:
                        problems.append(
                            f"{relative}:{number}: {own[1]} includes {included} from the higher layer {target[1]}")
    return problems


def self_test():
    with tempfile.TemporaryDirectory() as root:
        files = {
            "Foundation/Text.h": "",
            "Platform/Keys.h": '#include "Foundation/Text.h"\n',
            "Platform/Bad.h": '#include "Input/Hotkeys.h"\n',
            "Input/Hotkeys.h": '#include "Platform/Keys.h"\n#include "Cowork/Run.h"\n',
            "Cowork/Run.h": '#include "Input/Hotkeys.h"\n',
            "Input/Views/Hud.h": '#include "Input/Hotkeys.h"\n',
            "Input/Model.h": '#include "Input/Views/Hud.h"\n',
            "App/main.cpp": '#include "Input/Views/Hud.h"\n',
        }
        for relative, text in files.items():
            path = os.path.join(root, relative)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w", encoding="utf-8") as out:
                out.write(text)
        found = check(root)
        expected = [
            "Input/Model.h:1: Input includes Input/Views/Hud.h from the higher layer Input/Views",
            "Platform/Bad.h:1: Platform includes Input/Hotkeys.h from the higher layer Input",
        ]
        if sorted(found) != expected:
            print("self-test failed; found:\n  " + "\n  ".join(found), file=sys.stderr)
            return 1
    print("layering self-test: violations are caught")
    return 0


def main(argv):
    if argv[1:] == ["--self-test"]:
        return self_test()
    if len(argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    problems = check(argv[1])
    for problem in problems:
        print(problem, file=sys.stderr)
    if problems:
        print(f"{len(problems)} include(s) point up the layers", file=sys.stderr)
        return 1
    print("layering: every include points down")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
