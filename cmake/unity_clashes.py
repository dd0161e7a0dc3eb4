#!/usr/bin/env python3
"""Lists the library files a unity batch puts after a file that defines a
file-scope name of the same spelling.

Such a pair fails to compile when both names have one signature, but with
another signature the later definition silently becomes an overload and a
call may reach the other file's function.  Each file listed belongs in
cmake/unity-apart.txt; after adding them, configure again and run this once
more, since the batches shift.

usage: cmake/unity_clashes.py <configured build folder>
"""
import glob
import os
import re
import sys

# Names of namespaces and their aliases repeat harmlessly.
NAMESPACES = {'Tessivar', 'Internal', 'Kit', 'IO', 'Images', 'DeviceManager', 'Lumivane', 'NMediaCodecs',
              'FormatShortcuts', 'namespace'}
DEFINITION = re.compile(r'^(?:template\s*<[^>]*>\s*)?(?:(?:static|inline|constexpr|const|extern|unsigned|signed|'
                        r'struct|class|enum|using|typename)\s+)*[A-Za-z_][\w<>,:\s\*&]*?[\s\*&]'
                        r'((?<!::)\b[A-Za-z_]\w*)\s*(?:\(|=|\[|;|\{)')
TYPE = re.compile(r'^(?:struct|class|enum(?:\s+class)?|union|using)\s+([A-Za-z_]\w*)')
NOT_DEFINITIONS = ('using namespace', 'return', 'if', 'else', 'namespace', 'extern "C"', 'N_API', 'case',
                   'default', 'public', 'private', 'protected', 'typedef')


def file_scope_names(path):
    """Names defined at column 0: the kit does not indent namespace bodies."""
    names = set()
    with open(path, errors='replace') as source:
        for line in source:
            if not line.strip() or line[0] in ' \t#/*}{' or line.startswith(NOT_DEFINITIONS):
                continue
            match = TYPE.match(line) or DEFINITION.match(line)
            if match and match.group(1) not in NAMESPACES and match.group(1) != 'main':
                names.add(match.group(1))
    return names


def main():
    build = sys.argv[1]
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    clashing = set()
    for batch in glob.glob(os.path.join(build, '**', 'Unity', 'unity_*_cxx.cxx'), recursive=True):
        seen = set()
        for path in re.findall(r'#include "([^"]+\.cpp)"', open(batch).read()):
            names = file_scope_names(path)
            if names & seen and '/tests/' not in path:
                clashing.add(os.path.relpath(path, root))
            seen |= names
    for path in sorted(clashing):
        print(path)


if __name__ == '__main__':
    main()
