#!/usr/bin/env python3
"""Fails when a source file includes a module that its own module does not declare.

The modules and what each may use are declared once, as larkspin_module(...) calls
in src/CMakeLists.txt: larkspin_module(<layer>/<module> DEPENDS <layer>/<module>...).
A file under src/<layer>/<module>/ may include files of its own module and of every
module reachable through DEPENDS. The layers themselves are ordered: core below
platform below app; a module never depends on a layer above its own. The
declarations must form no cycle, and every source folder must be declared. The
system's audio services are wired in by start-up alone: no other application module
may reach them. Each wrapped C library has its home modules (one, but for GTK,
which message boxes, the GTK thread and the windows share): only they include the
library's headers and only they name the library under LIBS.

The map of the modules (ARCHITECTURE.md at the project root) must agree with the
declarations: every declared module is one row of a module table there, every row
names a declared module, and a row's "Uses" cell lists exactly its DEPENDS, so the
page a newcomer reads cannot drift from the build. Every sub-folder of a module is
named there too, in backticks ("`decoder/`", or a path below it), in the module's
row or in the README.md beside the module's sources, so one look leads from a
module to the folder that holds a thing.

Usage: check_layers.py [SRC_DIR [MAP]]
  SRC_DIR defaults to the src/ folder beside tools/, MAP to ARCHITECTURE.md beside SRC_DIR.
Prints one line per fault and exits 1 when there is any.
"""
import os
import re
import sys

LAYERS = ("core", "platform", "app")
# The program's executables: their mains and the helpers only they use, above every
# layer, in one folder of their own that the map names.
ENTRY_FOLDER = "entry"
# Implementations of system services that only start-up hands to the rest.
WIRED_BY_STARTUP = ("platform/pulse", "platform/alsa")
WIRING_MODULE = "app/startup"
KEYWORDS = ("DEPENDS", "LIBS", "EXTRA")
SOURCE_SUFFIXES = (".cpp", ".hpp", ".h")
INCLUDE = re.compile(r'^[ \t]*#[ \t]*include\s+"([^"]+)"', re.MULTILINE)
ANY_INCLUDE = re.compile(r'^[ \t]*#[ \t]*include\s+[<"]([^>"]+)[>"]', re.MULTILINE)
MODULE_CALL = re.compile(r"larkspin_module\(([^)]*)\)", re.DOTALL)
MODULE_NAME = re.compile(r"\b(?:core|platform|app)/[a-z0-9_]+\b")
# Modules whose folders follow a rule another check holds: the command folders,
# one per first word of the commands' names (check_command_folders.py).
FOLDERS_BY_RULE = ("app/commands",)
BACKTICKED = re.compile(r"`([^`]+)`")
# A table of the map is a module table when its header row has these two cells.
MODULE_HEADER, USES_HEADER = "module", "uses"


class Library:
    """A C library wrapped once: its headers (a folder ending in '/' or file
    names), its link target, and the modules that may use either (one name or
    a tuple of names)."""

    def __init__(self, name, headers, target, home):
        self.name, self.headers, self.target = name, headers, target
        self.homes = home if isinstance(home, tuple) else (home,)
        self.home = " or ".join(self.homes)

    def owns_header(self, include):
        return any(include.startswith(h) if h.endswith("/") else include == h for h in self.headers)


WRAPPED_LIBRARIES = (
    Library("ICU", ("unicode/",), "PkgConfig::ICU", "core/unicode"),
    Library("TagLib", ("taglib/",), "PkgConfig::TAGLIB", "core/scanner"),
    Library("SQLite", ("sqlite3.h", "sqlite3ext.h"), "SQLite::SQLite3", "core/db"),
    Library("libzip", ("zip.h", "zipconf.h"), "PkgConfig::LIBZIP", "core/archive"),
    Library("zlib", ("zlib.h", "zconf.h"), "ZLIB::ZLIB", "core/archive"),
    Library("wabt", ("wabt/",), "wabt::wabt", "core/wasm"),
    Library("libjpeg", ("jpeglib.h", "jerror.h", "jconfig.h", "jmorecfg.h"), "PkgConfig::LIBJPEG", "core/artwork"),
    Library("libpng", ("png.h", "pngconf.h", "pnglibconf.h"), "PkgConfig::LIBPNG", "core/artwork"),
    Library("GTK", ("gtk/", "gdk/"), "PkgConfig::GTK3", ("platform/dialogs", "platform/gtk_loop", "platform/web_windows")),
    Library("WebKitGTK", ("webkit2/", "libsoup/"), "PkgConfig::WEBKIT", "platform/web_windows"),
)


def read_calls(src):
    """Returns {module: {keyword: [words]}} from src/CMakeLists.txt."""
    text = open(os.path.join(src, "CMakeLists.txt"), encoding="utf-8").read()
    text = re.sub(r"#[^\n]*", "", text)
    calls = {}
    for call in MODULE_CALL.finditer(text):
        words = call.group(1).split()
        sections, section = {k: [] for k in KEYWORDS}, None
        for word in words[1:]:
            if word in KEYWORDS:
                section = word
            elif section:
                sections[section].append(word)
        calls[words[0]] = sections
    return calls


def read_declarations(src):
    """Returns {module: [declared dependencies]} from src/CMakeLists.txt."""
    return {m: sections["DEPENDS"] for m, sections in read_calls(src).items()}


def library_faults(calls):
    """Modules that link a wrapped library outside its home."""
    faults = []
    for m, sections in sorted(calls.items()):
        for lib in WRAPPED_LIBRARIES:
            if lib.target in sections["LIBS"] and m not in lib.homes:
                faults.append(f"{m}: links {lib.target}, but only {lib.home} may use {lib.name}")
    return faults


def stray_library_includes(rel, own, text):
    """Includes of a wrapped library's headers in a file outside its home."""
    faults = []
    for match in ANY_INCLUDE.finditer(text):
        for lib in WRAPPED_LIBRARIES:
            if own not in lib.homes and lib.owns_header(match.group(1)):
                line = text.count("\n", 0, match.start()) + 1
                faults.append(f"{rel}:{line}: includes <{match.group(1)}>, but only {lib.home} may use {lib.name}")
    return faults


def module_of(rel_path):
    """'core/media/ffmpeg/x.cpp' -> 'core/media'; None for a file outside any module."""
    parts = rel_path.split("/")
    if len(parts) < 3 or parts[0] not in LAYERS:
        return None
    return "/".join(parts[:2])


def find_cycle(modules):
    state, path = {}, []

    def visit(m):
        state[m] = "open"
        path.append(m)
        for d in modules.get(m, []):
            if state.get(d) == "open":
                return path[path.index(d):] + [d]
            if d not in state:
                found = visit(d)
                if found:
                    return found
        path.pop()
        state[m] = "done"
        return None

    for m in sorted(modules):
        if m not in state:
            found = visit(m)
            if found:
                return found
    return None


def reachable(modules):
    closure = {}

    def below(m, seen):
        for d in modules.get(m, []):
            if d not in seen:
                seen.add(d)
                below(d, seen)
        return seen

    for m in modules:
        closure[m] = below(m, set())
    return closure


def table_cells(line):
    """'| a | b |' -> ['a', 'b']."""
    return [cell.strip() for cell in line.strip().strip("|").split("|")]


def read_map_rows(map_text):
    """Returns [(line number, module, [uses], row text)] from the module tables of
    the map: tables whose header row has a "Module" and a "Uses" cell."""
    rows, columns = [], None
    for number, line in enumerate(map_text.splitlines(), start=1):
        if not line.lstrip().startswith("|"):
            columns = None
            continue
        cells = table_cells(line)
        lowered = [c.lower() for c in cells]
        if columns is None:
            is_module_table = MODULE_HEADER in lowered and USES_HEADER in lowered
            columns = (lowered.index(MODULE_HEADER), lowered.index(USES_HEADER)) if is_module_table else ()
            continue
        if not columns or all(set(c) <= set("-: ") for c in cells):
            continue  # another kind of table, or the row under the header
        module_at, uses_at = columns
        module = cells[module_at].strip("` ") if module_at < len(cells) else ""
        uses = MODULE_NAME.findall(cells[uses_at]) if uses_at < len(cells) else []
        rows.append((number, module, uses, line))
    return rows


def map_faults(modules, map_path):
    """Where the map of the modules disagrees with the declarations."""
    name = os.path.basename(map_path)
    if not os.path.isfile(map_path):
        return [f"{name}: not found at {map_path}; it must list every module"]
    rows = read_map_rows(open(map_path, encoding="utf-8").read())
    faults, seen = [], {}
    for number, module, uses, _ in rows:
        where = f"{name}:{number}"
        if module not in modules:
            faults.append(f"{where}: {module} is not a module that src/CMakeLists.txt declares")
            continue
        if module in seen:
            faults.append(f"{where}: {module} has a row already, at line {seen[module]}")
            continue
        seen[module] = number
        declared = set(modules[module])
        missing = sorted(declared - set(uses))
        extra = sorted(set(uses) - declared)
        if missing:
            faults.append(f"{where}: {module} uses {' '.join(missing)} too (declared in DEPENDS)")
        if extra:
            faults.append(f"{where}: {module} does not use {' '.join(extra)} (not in its DEPENDS)")
    for m in modules:
        if m not in seen:
            faults.append(f"{m}: a declared module that no module table of {name} lists")
    return faults


def sub_folders(module_dir):
    """Every folder below a module's own, as paths relative to it."""
    found = []
    for dirpath, dirs, _ in os.walk(module_dir):
        dirs[:] = sorted(d for d in dirs if not d.startswith((".", "__")))
        for d in dirs:
            found.append(os.path.relpath(os.path.join(dirpath, d), module_dir).replace(os.sep, "/"))
    return found


def names_folder(tokens, folder):
    """True when a backticked token names `folder`: the folder itself, a path
    below it, or (for a nested one) its last component with a trailing '/'."""
    last = folder.rsplit("/", 1)[-1]
    return any(t.startswith(folder + "/") or t == last + "/" for t in tokens)


def folder_faults(src, map_path):
    """Sub-folders of a module that neither its row nor its README names."""
    if not os.path.isfile(map_path):
        return []
    name = os.path.basename(map_path)
    faults = []
    for _, module, _, line in read_map_rows(open(map_path, encoding="utf-8").read()):
        module_dir = os.path.join(src, module)
        if module in FOLDERS_BY_RULE or not os.path.isdir(module_dir):
            continue
        text = line
        readme = os.path.join(module_dir, "README.md")
        if os.path.isfile(readme):
            text += open(readme, encoding="utf-8").read()
        tokens = BACKTICKED.findall(text)
        for folder in sub_folders(module_dir):
            if not names_folder(tokens, folder):
                faults.append(f"{module}/{folder}: a folder that neither its row of {name} "
                              f"nor {module}/README.md names")
    return faults


def check(src, map_path=None):
    faults = []
    calls = read_calls(src)
    modules = {m: sections["DEPENDS"] for m, sections in calls.items()}
    faults += library_faults(calls)
    for m, deps in sorted(modules.items()):
        for d in deps:
            if d not in modules:
                faults.append(f"{m}: depends on {d}, which is not a declared module")
            elif LAYERS.index(d.split("/")[0]) > LAYERS.index(m.split("/")[0]):
                faults.append(f"{m}: depends on {d}, a module of a higher layer")
    cycle = find_cycle(modules)
    if cycle:
        faults.append("cycle between modules: " + " -> ".join(cycle))
    closure = reachable(modules)
    for m in sorted(modules):
        if m.startswith("app/") and m != WIRING_MODULE:
            for impl in WIRED_BY_STARTUP:
                if impl in closure[m]:
                    faults.append(f"{m}: reaches {impl}, which only {WIRING_MODULE} may wire in")
    for layer in LAYERS:
        top = os.path.join(src, layer)
        if not os.path.isdir(top):
            continue
        for entry in sorted(os.listdir(top)):
            full = os.path.join(top, entry)
            if os.path.isfile(full) and entry.endswith(SOURCE_SUFFIXES):
                faults.append(f"{layer}/{entry}: a source file outside any module folder")
            elif os.path.isdir(full) and f"{layer}/{entry}" not in modules:
                faults.append(f"{layer}/{entry}: a module folder that src/CMakeLists.txt does not declare")
    faults += top_level_faults(src)
    for dirpath, _, files in os.walk(src):
        for f in sorted(files):
            if not f.endswith(SOURCE_SUFFIXES):
                continue
            path = os.path.join(dirpath, f)
            rel = os.path.relpath(path, src).replace(os.sep, "/")
            own = module_of(rel)
            if own is None:
                continue
            text = open(path, encoding="utf-8", errors="replace").read()
            faults += stray_library_includes(rel, own, text)
            for match in INCLUDE.finditer(text):
                target = match.group(1)
                if not os.path.isfile(os.path.join(src, target)):
                    continue  # not one of ours (or relative to the file itself)
                line = text.count("\n", 0, match.start()) + 1
                other = module_of(target)
                if other is None:
                    faults.append(f"{rel}:{line}: includes \"{target}\", which is in no module")
                elif other != own and other not in closure.get(own, set()):
                    faults.append(f"{rel}:{line}: includes \"{target}\" of {other}, "
                                  f"which {own} does not declare")
    if map_path is None:
        map_path = os.path.join(os.path.dirname(src), "ARCHITECTURE.md")
    faults += map_faults(modules, map_path)
    faults += folder_faults(src, map_path)
    faults += entry_map_faults(map_path)
    return faults


def top_level_faults(src):
    """Sources at the top of src/ and folders there that are neither a layer nor
    the entry points' folder."""
    faults = []
    for entry in sorted(os.listdir(src)):
        full = os.path.join(src, entry)
        if os.path.isfile(full) and entry.endswith(SOURCE_SUFFIXES):
            faults.append(f"{entry}: a source file outside any module folder "
                          f"(an executable's own files belong in {ENTRY_FOLDER}/)")
        elif os.path.isdir(full) and entry not in LAYERS + (ENTRY_FOLDER,):
            faults.append(f"{entry}: a folder at the top of src/ that is neither a layer nor {ENTRY_FOLDER}/")
    return faults


def entry_map_faults(map_path):
    """The entry points' folder must have its row on the map."""
    if not os.path.isfile(map_path):
        return []
    if f"`src/{ENTRY_FOLDER}/`" not in open(map_path, encoding="utf-8").read():
        return [f"{os.path.basename(map_path)}: names no `src/{ENTRY_FOLDER}/`, the executables' folder"]
    return []


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    src = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "..", "src")
    map_path = os.path.abspath(sys.argv[2]) if len(sys.argv) > 2 else None
    faults = check(os.path.abspath(src), map_path)
    for fault in faults:
        print(fault)
    if faults:
        print(f"check_layers: {len(faults)} fault(s)", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
