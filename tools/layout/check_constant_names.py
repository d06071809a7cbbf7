#!/usr/bin/env python3
"""Every named constant in the house's kName form, none in upper case.

Upper case belongs to macros alone, so a reader who meets NAME_LIKE_THIS knows the
preprocessor made it. A constant is a `constexpr` or `const` name given a value
where it is declared."""
import os
import re
import sys

DECLARATION = re.compile(
    r"^[ \t]*(?:(?:static|inline|extern|thread_local)\s+)*(?:constexpr|const)\s[^=;(\n]*?"
    r"\b([A-Z][A-Z0-9_]{2,})\s*(?:=|\[|\{)", re.MULTILINE)
SUFFIXES = (".cpp", ".hpp", ".h", ".cc")


def upper_case_constants(roots):
    """(path, line, name) of each constant declared in upper case."""
    found = []
    for root in roots:
        for folder, dirs, files in os.walk(root):
            dirs[:] = sorted(d for d in dirs if d not in ("node_modules", "fixtures"))
            for file in sorted(files):
                if not file.endswith(SUFFIXES):
                    continue
                path = os.path.join(folder, file)
                with open(path, encoding="utf-8", errors="replace") as f:
                    text = f.read()
                for match in DECLARATION.finditer(text):
                    line = text.count("\n", 0, match.start(1)) + 1
                    found.append((path, line, match.group(1)))
    return found


def main(argv):
    roots = argv[1:]
    if not roots:
        print("usage: check_constant_names.py <folder>...", file=sys.stderr)
        return 2
    found = upper_case_constants(roots)
    for path, line, name in found:
        print(f"{path}:{line}: constant {name} is in upper case; the house writes constants as kName")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
