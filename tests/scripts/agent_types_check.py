#!/usr/bin/env python3
"""Checks that what agents read about a command's options agrees with the
parser, for the three programs:

    agent_types_check.py BUILD_DIR

- An option the parser takes without a value (its help shows `--name` with no
  value) is "boolean" in the MCP tool schema and in `--describe`, and in the
  public edition's capabilities it does not take a value.
- An option the parser takes with a value is never "boolean" in either.
- A parameter has one type: the tool schema, `--describe`, `skill list` and
  the exported SKILL.md files (both languages) agree.
- The public edition's tool schema lists exactly the parameters of the
  command's capability row that the command takes (plus `execute`, and
  `confirm` on critical tools), with `required` in row order; the internal
  edition's and the drive's list the row's parameters plus their fixed
  arguments.
- Every tool of a command that can be critical takes `confirm` as a string.

Prints every disagreement and exits 1 when there is one.
"""
import json
import os
import re
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts"))
from program_outputs import run_clean  # noqa: E402

PROGRAMS = {"qo-zub-cli": "qo-zub", "zub-cli": "zub", "qo-filaro-cli": "qo-filaro"}
FIXED = {"execute", "dry_run", "describe", "profile", "output", "region", "endpoint", "verbose", "quiet"}
OPTION = re.compile(r"^\s+(?:-\S, )?--([A-Za-z0-9][\w-]*)(.*)$")


def run(build, prog, args, home, stdin=None):
    p = run_clean(build, prog, args, home, stdin)
    return p.stdout.decode("utf-8", "replace")


def tool_list(build, prog, home):
    msgs = [
        {"jsonrpc": "2.0", "id": 1, "method": "initialize",
         "params": {"protocolVersion": "2025-03-26", "capabilities": {}, "clientInfo": {"name": "check", "version": "1"}}},
        {"jsonrpc": "2.0", "method": "notifications/initialized"},
        {"jsonrpc": "2.0", "id": 2, "method": "tools/list"},
    ]
    out = run(build, prog, ["serve", "--mcp"], home, "".join(json.dumps(m) + "\n" for m in msgs).encode())
    for line in out.splitlines():
        m = json.loads(line)
        if m.get("id") == 2:
            return m["result"]["tools"]
    raise SystemExit(f"{prog}: no tools/list answer")


def skill_types(build, prog, home):
    """Tool name -> output -> parameter -> JSON type, from `skill list` and
    the exported SKILL.md files, in both languages."""
    found = {}
    for lang in ("en", "zh"):
        listed = json.loads(run(build, prog, ["skill", "list", "--language", lang, "-o", "json"], home))["data"]
        for skill in listed["skills"]:
            props = (skill.get("input_schema") or {}).get("properties") or {}
            found.setdefault(skill["name"], {})[f"skill list ({lang})"] = {k: v.get("type") for k, v in props.items()}
        folder = os.path.join(home, f"skills-{prog}-{lang}")
        run(build, prog, ["skill", "export", "--language", lang, "--dir", folder, "-o", "json"], home)
        for top, _, files in os.walk(folder):
            if "SKILL.md" not in files or top == folder:
                continue
            with open(os.path.join(top, "SKILL.md"), encoding="utf-8") as f:
                text = f.read()
            name = text.splitlines()[0].removeprefix("# ").strip()
            block = re.search(r"```json\n(.*?)\n```", text, re.S)
            props = (json.loads(block.group(1)).get("properties") or {}) if block else {}
            found.setdefault(name, {})[f"SKILL.md ({lang})"] = {k: v.get("type") for k, v in props.items()}
    return found


def help_options(text):
    """Long option name -> True when it takes no value; first mention wins
    (a command's own option is listed before the global one of that name)."""
    kinds = {}
    for line in text.splitlines():
        m = OPTION.match(line)
        if not m or m.group(1) in kinds:
            continue
        rest = m.group(2)
        kinds[m.group(1)] = not (rest.lstrip().startswith("<") or rest.startswith("=") or rest.startswith("[") or
                                 rest.lstrip().startswith("[<"))
    return kinds


def subcommand_words(text):
    words, inside = [], False
    for line in text.splitlines():
        if line.strip() == "Commands:":
            inside = True
            continue
        if inside:
            if not line.startswith("  ") or not line.strip():
                break
            word = line.split()[0]
            if word != "help":
                words.append(word)
    return words


def main():
    build = os.path.abspath(sys.argv[1])
    problems = []
    with tempfile.TemporaryDirectory() as home:
        for prog, family in PROGRAMS.items():
            tools = {t["name"]: t for t in tool_list(build, prog, home)}
            skills = skill_types(build, prog, home)
            for name in sorted(set(skills) - set(tools)):
                problems.append(f"{prog}: skill {name} has no MCP tool")
            caps = json.loads(run(build, prog, ["capabilities", "--view", "full", "-o", "json"], home))["data"]
            rows = caps["capabilities"]
            # The public edition's capabilities carry the parser's arguments.
            takes_value, declared = {}, {}

            def walk(nodes):
                for node in nodes or []:
                    if not isinstance(node, dict):
                        continue
                    names = declared.setdefault(node["command"], set())
                    for p in node.get("parameters") or []:
                        names.add(p["name"])
                        if p.get("long"):
                            names.add(p["long"])
                            takes_value[(node["command"], p["long"])] = p["takes_value"]
                    walk(node.get("subcommands"))

            walk(caps.get("commands"))

            def examine(row):
                command = row["command"]
                words = command.split()[1:]
                help_text = run(build, prog, words + ["--help"], home)
                flags = help_options(help_text)
                for sub in subcommand_words(help_text):
                    for name, flag in help_options(run(build, prog, words + [sub, "--help"], home)).items():
                        flags.setdefault(name, flag)
                described = {}
                try:
                    data = json.loads(run(build, prog, words + ["--describe", "-o", "json"], home)).get("data") or {}
                    for p in data.get("parameters") or []:
                        if isinstance(p, dict) and isinstance(p.get("schema"), dict):
                            described[p["name"]] = p["schema"].get("type")
                except json.JSONDecodeError:
                    pass
                return row, flags, described

            with ThreadPoolExecutor(2) as pool:
                examined = list(pool.map(examine, rows))

            for row, flags, described in examined:
                command = row["command"]
                name = command.replace(" ", "_").replace("-", "_")
                tool = tools.get(name)
                if tool is None:
                    problems.append(f"{prog}: {command}: no MCP tool {name}")
                    continue
                schema = tool["inputSchema"]
                props = schema["properties"]
                params = row.get("parameters") or []
                where = f"{prog}: {command}"

                # Types: a flag is a boolean everywhere, a value never is.
                shown = skills.get(name, {})
                for what in ("skill list (en)", "skill list (zh)", "SKILL.md (en)", "SKILL.md (zh)"):
                    if what not in shown:
                        problems.append(f"{where}: no {what} for tool {name}")
                    elif sorted(shown[what]) != sorted(props):
                        problems.append(f"{where}: the {what} parameters differ from the tool schema's")
                for pname in sorted(set(props) | set(described)):
                    types = {}
                    if pname in props:
                        types["tool schema"] = props[pname].get("type")
                    if pname in described:
                        types["--describe"] = described[pname]
                    for what, typed in shown.items():
                        if pname in typed:
                            types[what] = typed[pname]
                    if pname in flags:
                        for what, t in types.items():
                            if flags[pname] and t != "boolean":
                                problems.append(f"{where}: --{pname} takes no value but is {t!r} in the {what}")
                            if not flags[pname] and t == "boolean":
                                problems.append(f"{where}: --{pname} takes a value but is 'boolean' in the {what}")
                    if len(set(types.values())) > 1:
                        problems.append(f"{where}: {pname} has more than one type: {types}")
                    if (command, pname) in takes_value and pname in flags and \
                            takes_value[(command, pname)] == flags[pname]:
                        problems.append(f"{where}: capabilities says --{pname} takes_value "
                                        f"{takes_value[(command, pname)]}, the parser disagrees")

                # Rows: the schema lists the row's parameters.
                row_names = [p["name"] for p in params]
                critical = row.get("risk_level") == "critical"
                extra = {"execute"} if prog == "qo-zub-cli" else set(FIXED)
                if critical:
                    extra.add("confirm")
                    if props.get("confirm", {}).get("type") != "string":
                        problems.append(f"{where}: a critical tool without a string 'confirm' argument")
                elif "confirm" in props and "confirm" not in row_names:
                    problems.append(f"{where}: 'confirm' offered on a tool that is not critical")
                if prog == "qo-zub-cli":
                    # A curated name that no argument of the command takes is
                    # left out: a call could only be refused for it.
                    if command in declared:
                        row_names = [n for n in row_names if n in declared[command]]
                    if sorted(props) != sorted(set(row_names) | extra):
                        missing = sorted(set(row_names) - set(props))
                        more = sorted(set(props) - set(row_names) - extra)
                        problems.append(f"{where}: tool schema differs from the row: missing {missing}, more {more}")
                else:
                    missing = sorted(set(row_names) - set(props))
                    if missing:
                        problems.append(f"{where}: tool schema lacks row parameters {missing}")
                    if not extra <= set(props):
                        problems.append(f"{where}: tool schema lacks {sorted(extra - set(props))}")
                want_required = [p["name"] for p in params if p.get("required") and p["name"] in row_names]
                if prog != "qo-filaro-cli" and schema["required"] != want_required:
                    problems.append(f"{where}: required {schema['required']}, the row says {want_required}")
    for p in problems:
        print(p)
    print(f"{len(problems)} disagreement(s)")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
