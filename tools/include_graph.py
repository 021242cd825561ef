#!/usr/bin/env python3
"""The include arrows between the program's units (a unit: a .h and its
.cpp) and the circles among them.

    tools/include_graph.py [SOURCE_DIR] [--arrows]
    tools/include_graph.py [SOURCE_DIR] --check-floors

--check-floors fails (status 1) when a unit includes a unit of a higher
floor (docs/architecture.md, "The program in floors"), when platform/
includes a program header, when the program includes a header private
to platform/, or when more than two units include each other in a circle.
"""
import collections
import os
import re
import sys

FOLDERS = ['core', 'screen', 'input', 'board', 'convert', 'display', 'output']
INCLUDE = re.compile(r'#include "([a-z_]+/[a-z_0-9]+)\.h"')

# The floors a unit may stand in, top first: a unit includes its own floor
# and the floors below. A unit is in the first floor one of whose patterns
# matches it (a folder name matches every unit of the folder).
FLOORS = [
    ('the run', ['core/startup', 'core/switches', 'core/parameter_file', 'core/batch_names']),
    ('the screens', ['screen']),
    ('the engine, files and services', ['core', 'input', 'board', 'convert', 'display', 'output']),
]
# Headers of platform/ that only platform/ includes: the bus's and the
# video's own records.
PLATFORM_PRIVATE = ['platform/video_internal', 'platform/vga_ports', 'platform/winlib_text']


def unit_graph(root):
    edges = collections.defaultdict(set)
    units = set()
    for folder in FOLDERS:
        path = os.path.join(root, folder)
        for name in sorted(os.listdir(path)) if os.path.isdir(path) else []:
            if not name.endswith(('.cpp', '.h')):
                continue
            unit = folder + '/' + name.rsplit('.', 1)[0]
            units.add(unit)
            with open(os.path.join(path, name)) as f:
                for m in INCLUDE.finditer(f.read()):
                    target = m.group(1)
                    if target.split('/')[0] in FOLDERS and target != unit:
                        edges[unit].add(target)
    return units, edges


def circles(units, edges):
    """Strongly connected components of more than one unit (Tarjan)."""
    index, low, stack, on_stack, found = {}, {}, [], set(), []

    def visit(v):
        index[v] = low[v] = len(index)
        stack.append(v)
        on_stack.add(v)
        for w in edges[v]:
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on_stack:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            component = []
            while True:
                w = stack.pop()
                on_stack.discard(w)
                component.append(w)
                if w == v:
                    break
            if len(component) > 1:
                found.append(sorted(component))

    sys.setrecursionlimit(10000)
    for v in sorted(units):
        if v not in index:
            visit(v)
    return found


def floor_of(unit):
    for depth, (_, patterns) in enumerate(FLOORS):
        for pattern in patterns:
            if unit == pattern or unit.split('/')[0] == pattern:
                return len(FLOORS) - depth
    return 0


def included_by(root, folders):
    """(file, included header) for every quoted include in the folders."""
    for folder in folders:
        path = os.path.join(root, folder)
        for name in sorted(os.listdir(path)) if os.path.isdir(path) else []:
            if name.endswith(('.cpp', '.h')):
                with open(os.path.join(path, name)) as f:
                    for m in INCLUDE.finditer(f.read()):
                        yield folder + '/' + name, m.group(1)


def floor_faults(root, units, edges):
    faults = []
    for u in sorted(edges):
        for t in sorted(edges[u]):
            if floor_of(t) > floor_of(u):
                faults.append(f"{u} ({FLOORS[len(FLOORS) - floor_of(u)][0]}) includes {t} "
                              f"({FLOORS[len(FLOORS) - floor_of(t)][0]})")
    for file, target in included_by(root, ['platform']):
        if target.split('/')[0] in FOLDERS:
            faults.append(f"{file} (platform) includes the program's {target}")
    for file, target in included_by(root, FOLDERS):
        if target in PLATFORM_PRIVATE:
            faults.append(f"{file} includes {target}, private to platform/")
    for c in circles(units, edges):
        if len(c) > 2:
            faults.append(f"a circle of {len(c)} units: {' '.join(c)}")
    return faults


def main():
    args = [a for a in sys.argv[1:] if not a.startswith('--')]
    root = args[0] if args else os.path.join(os.path.dirname(__file__), '..')
    units, edges = unit_graph(root)
    if '--check-floors' in sys.argv:
        faults = floor_faults(root, units, edges)
        for f in faults:
            print(f"floor check: {f}")
        print(f"floor check: {len(units)} units, {len(faults)} arrows against the floors")
        sys.exit(1 if faults else 0)
    print(f"{len(units)} units, {sum(len(e) for e in edges.values())} include arrows")
    found = circles(units, edges)
    for c in found:
        print(f"circle of {len(c)}: {' '.join(c)}")
    if not found:
        print("no circles")
    if '--arrows' in sys.argv:
        for u in sorted(edges):
            for t in sorted(edges[u]):
                if u.split('/')[0] != t.split('/')[0]:
                    print(f"  {u} -> {t}")


if __name__ == '__main__':
    main()
