#!/usr/bin/env python3
"""Checks the #include lines under src/ against the module graph of CMakeLists.txt.

Reads both forms of #include: "..." (found under src/ or beside the file)
and <...> naming a header under src/ (e.g. <zub/cli/command_decl.hpp>).
Fails when a file includes a header of a module outside its own module's
dependency closure (a unit test under tests/unit/<folder> counts as the module
of src/<folder>, whose dependencies its executable links), when a module names a dependency that is not a module,
when folders of src/ include one another round a loop, and when the files of
one folder do (a .cpp and its .hpp count as one file, "folder/name.*").
Loops being taken apart are listed in scripts/include_loops_pending.txt; a
listed loop that no longer exists is an error too, so the list only ever
shrinks.

    scripts/check_includes.py [source root]      (default: this script's repository)
"""
import os
import re
import sys

PENDING = "scripts/include_loops_pending.txt"


def read_modules(root):
    """name -> (folder, recurse, deps, excludes), in declaration order."""
    text = open(os.path.join(root, "CMakeLists.txt"), encoding="utf-8").read()
    text = re.sub(r"#[^\n]*", "", text)
    modules = {}
    for m in re.finditer(r"\bmirel_module\(([^)]*)\)", text):
        words = m.group(1).split()
        if len(words) < 2 or words[0].startswith("$"):
            continue  # the function's own definition
        name, folder, rest = words[0], words[1], words[2:]
        recurse, deps, excludes, key = False, [], [], None
        for w in rest:
            if w == "RECURSE":
                recurse = True
            elif w in ("DEPS", "LIBS", "EXCLUDE"):
                key = w
            elif key == "DEPS":
                deps.append(w)
            elif key == "EXCLUDE":
                excludes.append(w)
        modules[name] = (folder, recurse, deps, excludes)
    return modules


def read_pending(root):
    """The listed loops: (line number, set of folders or of "folder/name.*" files)."""
    path = os.path.join(root, PENDING)
    if not os.path.exists(path):
        return []
    out = []
    for n, line in enumerate(open(path, encoding="utf-8"), 1):
        line = line.split("#", 1)[0].split()
        if line:
            out.append((n, set(line)))
    return out


def strongly_connected(edges):
    """Components of more than one node, each sorted (Tarjan, iterative)."""
    index, low, stack, onstack, out = {}, {}, [], set(), []
    counter = 0
    for start in sorted(edges):
        if start in index:
            continue
        work = [(start, iter(sorted(edges.get(start, {}))))]
        index[start] = low[start] = counter
        counter += 1
        stack.append(start)
        onstack.add(start)
        while work:
            v, it = work[-1]
            advanced = False
            for w in it:
                if w not in index:
                    index[w] = low[w] = counter
                    counter += 1
                    stack.append(w)
                    onstack.add(w)
                    work.append((w, iter(sorted(edges.get(w, {})))))
                    advanced = True
                    break
                if w in onstack:
                    low[v] = min(low[v], index[w])
            if advanced:
                continue
            work.pop()
            if work:
                low[work[-1][0]] = min(low[work[-1][0]], low[v])
            if low[v] == index[v]:
                comp = []
                while True:
                    w = stack.pop()
                    onstack.discard(w)
                    comp.append(w)
                    if w == v:
                        break
                if len(comp) > 1:
                    out.append(sorted(comp))
    return out


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, ".."))
    src = os.path.join(root, "src")
    modules = read_modules(root)
    errors = []

    for name, (_, _, deps, _) in modules.items():
        for d in deps:
            if not d.startswith("${") and d not in modules:
                errors.append(f"CMakeLists.txt: {name} depends on {d}, which is not a module")

    def module_of(rel):
        """The module that compiles src/<rel>, or None."""
        folder = os.path.dirname(rel)
        best = None
        for name, (mdir, recurse, _, excludes) in modules.items():
            if any(folder == e or folder.startswith(e + "/") for e in excludes):
                continue
            if folder == mdir or (recurse and folder.startswith(mdir + "/")):
                if best is None or len(mdir) > len(modules[best][0]):
                    best = name
        return best

    closures = {}

    def closure(name):
        if name not in closures:
            seen, todo = set(), [name]
            while todo:
                n = todo.pop()
                if n in seen or n not in modules:
                    continue
                seen.add(n)
                deps = modules[n][2]
                if any(d.startswith("${") for d in deps):  # the top module takes every module
                    deps = list(modules)
                todo.extend(deps)
            closures[name] = seen
        return closures[name]

    def unit_of(rel):
        """A file with its header or source beside it: "folder/name.*"."""
        return os.path.splitext(rel)[0] + ".*"

    include_re = re.compile(r'^\s*#\s*include\s*(?:"([^"]+)"|<([^>]+)>)', re.M)
    edges = {}  # folder of src/ -> {included folder: one example}
    file_edges = {}  # "folder/name.*" of src/ -> {included file of the same folder: one example}
    for top in ("src", "tests/unit"):
        base = os.path.join(root, top)
        for dirpath, dirs, files in os.walk(base):
            dirs.sort()
            for f in sorted(files):
                if not f.endswith((".cpp", ".hpp", ".h")):
                    continue
                path = os.path.join(dirpath, f)
                rel = os.path.relpath(path, base)
                mod = module_of(rel)
                text = open(path, encoding="utf-8", errors="replace").read()
                for quoted, angled in include_re.findall(text):
                    inc = quoted or angled
                    beside = os.path.normpath(os.path.join(os.path.dirname(rel), inc))
                    if os.path.isfile(os.path.join(src, inc)):
                        target_rel = os.path.normpath(inc)
                    elif angled:
                        continue  # a system or library header
                    elif top == "src" and os.path.isfile(os.path.join(src, beside)):
                        target_rel = beside
                    else:
                        continue  # not ours (a test fixture, a fake, a generated file)
                    target = module_of(target_rel)
                    if mod and target and target not in closure(mod):
                        errors.append(f"{top}/{rel}: includes {inc} of {target}, outside the dependencies of {mod}")
                    a, b = os.path.dirname(rel), os.path.dirname(target_rel)
                    if top == "src" and a != b:
                        edges.setdefault(a, {}).setdefault(b, f"src/{rel} -> {target_rel}")
                    if top == "src" and a == b:
                        fa, fb = unit_of(rel), unit_of(target_rel)
                        if fa != fb:
                            file_edges.setdefault(fa, {}).setdefault(fb, f"src/{rel} -> {target_rel}")

    pending = read_pending(root)
    used = set()
    allowed = []
    for kind, graph in (("folders", edges), ("files", file_edges)):
        for comp in strongly_connected(graph):
            members = set(comp)
            listed = [n for n, names in pending if members <= names]
            if listed:
                used.update(listed)
                allowed.append(comp)
                continue
            shown = [f"  {e}" for a in comp for b, e in sorted(graph.get(a, {}).items()) if b in members]
            errors.append(f"{kind} include one another round a loop: " + ", ".join(comp) + "\n" + "\n".join(shown))
    for n, names in pending:
        if n not in used:
            errors.append(f"{PENDING}:{n}: {' '.join(sorted(names))} no longer include one another; "
                          "remove the line")

    for e in errors:
        print(e)
    if errors:
        print(f"{len(errors)} include problem(s)")
        return 1
    for comp in allowed:
        print(f"pending loop (listed in {PENDING}): {', '.join(comp)}")
    print("includes follow the module graph")
    return 0


if __name__ == "__main__":
    sys.exit(main())
