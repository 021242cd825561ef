#!/usr/bin/env python3
"""The include arrows between the program's units (a unit: a .h and its
.cpp) and the circles among them.

    tools/include_graph.py [SOURCE_DIR] [--arrows]
"""
import collections
import os
import re
import sys

FOLDERS = ['core', 'screen', 'input', 'board', 'convert', 'display', 'output']
INCLUDE = re.compile(r'#include "([a-z_]+/[a-z_0-9]+)\.h"')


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


def main():
    args = [a for a in sys.argv[1:] if not a.startswith('--')]
    root = args[0] if args else os.path.join(os.path.dirname(__file__), '..')
    units, edges = unit_graph(root)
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
