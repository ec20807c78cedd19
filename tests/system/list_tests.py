#!/usr/bin/env python3
"""Lists the system tests of the given files as module.Class.test_name, one a line, for CMake.

Read from the source alone (nothing is imported): a test class is a class whose name ends in "Test";
its tests are the test_ methods of the class and of its bases defined in the same file.
"""

import ast
import os
import sys


def tests_of(path):
    module = os.path.splitext(os.path.basename(path))[0]
    with open(path, encoding="utf-8") as f:
        tree = ast.parse(f.read(), path)
    classes = {node.name: node for node in tree.body if isinstance(node, ast.ClassDef)}

    def methods(cls, seen=()):
        names = [n.name for n in cls.body if isinstance(n, ast.FunctionDef) and n.name.startswith("test_")]
        for base in cls.bases:
            if isinstance(base, ast.Name) and base.id in classes and base.id not in seen:
                names += [m for m in methods(classes[base.id], seen + (cls.name,)) if m not in names]
        return names

    for name, cls in classes.items():
        if name.endswith("Test"):
            for method in methods(cls):
                yield "%s.%s.%s" % (module, name, method)


if __name__ == "__main__":
    for path in sorted(sys.argv[1:]):
        for test in tests_of(path):
            print(test)
