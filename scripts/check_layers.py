#!/usr/bin/env python3
"""Fails when a source file under Corvanta/ includes a header from a higher layer, or when
folders on one layer include each other round a loop.

The folders are layers and includes point only down, from the bottom:

    Foundation < Platform < Capture < Storage < Localization, Providers < AI, Kit
    < Kit/Views (the painted kit every window shares; it knows no subsystem)
    < services (Input, Cowork, Learning, Account, Notes, Notch, TextSelection, Immersive,
      History, Showcase, Settings, Dashboard)
    < views (every other Views/ folder, Platform/Views among them)
    < Dashboard/Views (the dashboard window, which hosts every subsystem's page)
    < App (the composition root)

A folder may include its own layer: folders on one layer may use each other, but never round a
loop (A includes B, B includes C, C includes A). Each such group is reported by its folders'
names with one include line per link; something two of them share moves down a layer.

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
    "Kit": 5,
    "Input": 7,
    "Cowork": 7,
    "Learning": 7,
    "Account": 7,
    "Notes": 7,
    "Notch": 7,
    "TextSelection": 7,
    "Immersive": 7,
    "History": 7,
    "Showcase": 7,
    "Settings": 7,
    "Dashboard": 7,
}
# Views/ folders that sit apart from the other views: the kit below the services, the dashboard
# shell above every page.
VIEWS_RANKS = {"Kit": 6, "Dashboard": 9}
VIEWS_RANK = 8
APP_RANK = 10
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def layer_of(relative_path):
    """The rank and name of the layer a path below Corvanta/ belongs to, or None if unknown."""
    parts = relative_path.replace(os.sep, "/").split("/")
    top = parts[0]
    if top == "App":
        return APP_RANK, "App"
    if "Views" in parts[1:-1]:
        return VIEWS_RANKS.get(top, VIEWS_RANK), top + "/Views"
    if top in RANKS:
        return RANKS[top], top
    return None


def check(root):
    problems = []
    # (including folder, included folder) -> the first include line that links them
    links = {}
    for folder, dirs, files in os.walk(root):
        dirs.sort()
        for name in sorted(files):
            if not name.endswith(SOURCE_SUFFIXES):
                continue
            path = os.path.join(folder, name)
            relative = os.path.relpath(path, root).replace(os.sep, "/")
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
                    elif target[1] != own[1]:
                        links.setdefault((own[1], target[1]), f"{relative}:{number}: includes {included}")
    problems.extend(loops(links))
    return problems


def loops(links):
    """One problem per group of folders that include each other round a loop (a strongly connected
    component of the folder graph with more than one folder), naming its folders and its links."""
    graph = {}
    for source, target in links:
        graph.setdefault(source, set()).add(target)
        graph.setdefault(target, set())
    # Tarjan's algorithm, iterative so that a long chain of folders cannot exhaust the stack.
    index, low, on_stack, stack, groups = {}, {}, set(), [], []
    for start in sorted(graph):
        if start in index:
            continue
        work = [(start, iter(sorted(graph[start])))]
        index[start] = low[start] = len(index)
        stack.append(start)
        on_stack.add(start)
        while work:
            node, successors = work[-1]
            advanced = False
            for successor in successors:
                if successor not in index:
                    index[successor] = low[successor] = len(index)
                    stack.append(successor)
                    on_stack.add(successor)
                    work.append((successor, iter(sorted(graph[successor]))))
                    advanced = True
                    break
                if successor in on_stack:
                    low[node] = min(low[node], index[successor])
            if advanced:
                continue
            work.pop()
            if work:
                low[work[-1][0]] = min(low[work[-1][0]], low[node])
            if low[node] == index[node]:
                group = []
                while True:
                    member = stack.pop()
                    on_stack.discard(member)
                    group.append(member)
                    if member == node:
                        break
                if len(group) > 1:
                    groups.append(sorted(group))
    problems = []
    for group in sorted(groups):
        members = set(group)
        evidence = [f"    {links[(s, t)]}" for (s, t) in sorted(links) if s in members and t in members]
        problems.append(f"folders {', '.join(group)} include each other round a loop:\n" + "\n".join(evidence))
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
            # Three services on one layer that include each other round a loop.
            "Notes/Store.h": '#include "Notch/Island.h"\n',
            "Notch/Island.h": '#include "History/Entries.h"\n',
            "History/Entries.h": '#include "Notes/Store.h"\n#include "Kit/Theme.h"\n',
            "Kit/Theme.h": '#include "Storage/Settings.h"\n',
            "Storage/Settings.h": "",
            # The kit knows no subsystem.
            "Kit/Views/Card.h": '#include "Kit/Theme.h"\n#include "Notch/Island.h"\n',
            # A subsystem's page does not reach up into the dashboard window.
            "Notch/Views/Page.h": '#include "Kit/Views/Card.h"\n#include "Dashboard/Views/Shell.h"\n',
            "Dashboard/Views/Shell.h": '#include "Notch/Views/Page.h"\n',
        }
        for relative, text in files.items():
            path = os.path.join(root, relative)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w", encoding="utf-8") as out:
                out.write(text)
        found = check(root)
        expected = sorted([
            "Input/Model.h:1: Input includes Input/Views/Hud.h from the higher layer Input/Views",
            "Platform/Bad.h:1: Platform includes Input/Hotkeys.h from the higher layer Input",
            "Kit/Views/Card.h:2: Kit/Views includes Notch/Island.h from the higher layer Notch",
            "Notch/Views/Page.h:2: Notch/Views includes Dashboard/Views/Shell.h from the higher layer Dashboard/Views",
            "folders Cowork, Input include each other round a loop:\n"
            "    Cowork/Run.h:1: includes Input/Hotkeys.h\n"
            "    Input/Hotkeys.h:2: includes Cowork/Run.h",
            "folders History, Notch, Notes include each other round a loop:\n"
            "    History/Entries.h:1: includes Notes/Store.h\n"
            "    Notch/Island.h:1: includes History/Entries.h\n"
            "    Notes/Store.h:1: includes Notch/Island.h",
        ])
        if sorted(found) != expected:
            print("self-test failed; found:\n  " + "\n  ".join(found), file=sys.stderr)
            return 1
    print("layering self-test: includes up the layers and loops on one layer are caught")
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
        print(f"{len(problems)} layering problem(s): includes up the layers or loops on one layer", file=sys.stderr)
        return 1
    print("layering: every include points down and no folders include each other round a loop")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
