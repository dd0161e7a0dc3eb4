#!/usr/bin/env python3
"""Lists the include edges between the biometrics folders and fails on a cycle.

The folders of biometrics/ are the layers of the one library NBiometrics
(synth/ is a helper beside it): the src/ and include/ files of a folder
include their own folder's files and those of the folders below it, never of
one above, so that each layer builds and reads on top of the ones under it.
A folder's tests/, fuzz/, bench/ and tools/ are programs on top of the whole
library: each is a node of its own, which may use any library folder (the
fingerprint matching tests read the matcher's default parameters), and
which no library file includes.

A quoted include names a file relative to the including file, to its
folder's program folders, to any folder's src/ or include/, or to another
folder's program folders (a test program's extra include path); an
angle-bracket one a folder's include/ or src/.  Includes found nowhere here
(the core's headers, the system's) are not edges.

    python3 biometrics/tools/include_layers.py [--edges] [biometrics folder]

prints the edges with --edges, each with one include that makes it, and
exits 1 naming the nodes of a cycle when there is one.
"""

import argparse
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]', re.M)
SOURCE_SUFFIXES = ('.h', '.hpp', '.cpp', '.c', '.inc')
LIBRARY_PARTS = ('src', 'include')
PROGRAM_PARTS = ('tests', 'fuzz', 'bench', 'tools')


def folders_of(root):
    return sorted(name for name in os.listdir(root)
                  if any(os.path.isdir(os.path.join(root, name, part)) for part in LIBRARY_PARTS))


def node_of(root, path):
    """The folder of a library file, folder/part of a program file."""
    parts = os.path.relpath(os.path.normpath(path), root).split(os.sep)
    if len(parts) > 2 and parts[1] not in LIBRARY_PARTS:
        return parts[0] + '/' + parts[1]
    return parts[0]


def sources_of(root, folder):
    for dirpath, dirnames, files in os.walk(os.path.join(root, folder)):
        dirnames.sort()
        for name in sorted(files):
            if name.endswith(SOURCE_SUFFIXES):
                yield os.path.join(dirpath, name)


def resolve(root, folders, path, quoted, name):
    """The file an include names, or None."""
    candidates = []
    if quoted:
        candidates.append(os.path.join(os.path.dirname(path), name))
        own = os.path.relpath(path, root).split(os.sep)[0]
        candidates += [os.path.join(root, own, part, name) for part in PROGRAM_PARTS]
    for parts in (LIBRARY_PARTS, PROGRAM_PARTS if quoted else ()):
        for folder in folders:
            candidates += [os.path.join(root, folder, part, name) for part in parts]
    return next((c for c in candidates if os.path.isfile(c)), None)


def edges_of(root):
    """The nodes and {(from, to): an include making the edge}."""
    folders = folders_of(root)
    nodes = set(folders)
    edges = {}
    for folder in folders:
        for path in sources_of(root, folder):
            source = node_of(root, path)
            nodes.add(source)
            with open(path, encoding='utf-8', errors='replace') as text:
                found = INCLUDE.findall(text.read())
            for mark, name in found:
                target_path = resolve(root, folders, path, mark == '"', name)
                if target_path is None:
                    continue
                target = node_of(root, target_path)
                if target != source:
                    close = '"' if mark == '"' else '>'
                    edges.setdefault((source, target), '%s: #include %s%s%s' % (
                        os.path.relpath(path, root), mark, name, close))
    return sorted(nodes), edges


def find_cycle(nodes, edges):
    """One cycle as the list of its nodes, the first repeated at the end, or
    None."""
    after = {node: sorted(t for (f, t) in edges if f == node) for node in nodes}
    state = {}
    trail = []

    def visit(node):
        state[node] = 'open'
        trail.append(node)
        for target in after[node]:
            if state.get(target) == 'open':
                return trail[trail.index(target):] + [target]
            if target not in state:
                found = visit(target)
                if found:
                    return found
        trail.pop()
        state[node] = 'done'
        return None

    for node in nodes:
        if node not in state:
            found = visit(node)
            if found:
                return found
    return None


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('root', nargs='?',
                        default=os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    parser.add_argument('--edges', action='store_true', help='print every edge')
    args = parser.parse_args()
    nodes, edges = edges_of(args.root)
    if args.edges:
        for (source, target), example in sorted(edges.items()):
            print('%s -> %s    (%s)' % (source, target, example))
    cycle = find_cycle(nodes, edges)
    if cycle:
        print('include cycle: ' + ' -> '.join(cycle), file=sys.stderr)
        for source, target in zip(cycle, cycle[1:]):
            print('  %s -> %s: %s' % (source, target, edges[(source, target)]), file=sys.stderr)
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())
