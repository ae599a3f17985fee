#!/usr/bin/env python3
"""Checks that the rooms of src/ include each other without a cycle.

A room is a folder of src/ with a CMakeLists.txt (one library); a file belongs to the nearest such
folder above it (a header-only folder without one is a room of its own). An edge A -> B means a file of A includes a header of B. Prints the rooms and
edges counted and every cycle found; exits 1 when there is one.
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def rooms_of(src):
    rooms = set()
    for folder, _dirs, files in os.walk(src):
        if "CMakeLists.txt" in files:
            rooms.add(os.path.relpath(folder, src))
    return rooms


def room_for(path, rooms):
    folder = os.path.dirname(path)
    while folder:
        if folder in rooms:
            return folder
        folder = os.path.dirname(folder)
    # main.cpp, or a header-only folder without a library of its own
    return os.path.dirname(path) or "."


def edges_of(src, rooms):
    edges = {}
    for folder, _dirs, files in os.walk(src):
        for name in files:
            if not name.endswith((".h", ".cpp")):
                continue
            path = os.path.relpath(os.path.join(folder, name), src)
            with open(os.path.join(src, path), encoding="utf-8") as f:
                included = INCLUDE.findall(f.read())
            here = room_for(path, rooms)
            for inc in included:
                if not os.path.exists(os.path.join(src, inc)):
                    continue  # a system or generated header
                there = room_for(inc, rooms)
                if there != here:
                    edges.setdefault(here, set()).add(there)
    return edges


def cycles(edges):
    """Strongly connected components with more than one room (Tarjan)."""
    index, low, stack, on_stack, found = {}, {}, [], set(), []
    counter = [0]

    def visit(v):
        index[v] = low[v] = counter[0]
        counter[0] += 1
        stack.append(v)
        on_stack.add(v)
        for w in sorted(edges.get(v, ())):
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
    for v in sorted(edges):
        if v not in index:
            visit(v)
    return found


def main():
    src = sys.argv[1] if len(sys.argv) > 1 else "src"
    rooms = rooms_of(src)
    edges = edges_of(src, rooms)
    count = sum(len(t) for t in edges.values())
    print(f"{len(rooms)} rooms, {count} include edges between them")
    bad = cycles(edges)
    for component in bad:
        print("rooms including each other: " + ", ".join(component), file=sys.stderr)
        for a in component:
            for b in sorted(edges.get(a, ())):
                if b in component:
                    print(f"  {a} -> {b}", file=sys.stderr)
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
