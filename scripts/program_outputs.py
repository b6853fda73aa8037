"""Runs the built programs as a newcomer would, for the scripts that read what
they say about themselves: an empty home, a clean environment, no terminal."""
import json
import os
import subprocess


def run_clean(build, prog, args, home, stdin=None, timeout=120):
    env = {"HOME": home, "PATH": "/usr/bin:/bin", "LANG": "C.UTF-8", "NO_COLOR": "1", "TERM": "dumb"}
    return subprocess.run([os.path.join(build, prog)] + args, input=stdin, capture_output=True, env=env,
                          timeout=timeout, cwd=home)


def command_paths(build, prog, home):
    """Every command path that capabilities names, and every group word above it."""
    out = run_clean(build, prog, ["capabilities", "--view", "full", "-o", "json"], home).stdout
    data = json.loads(out)["data"]
    names = [row["command"] for row in data.get("capabilities", [])]

    def walk(rows):
        for row in rows:
            if isinstance(row, dict):
                if isinstance(row.get("command"), str):
                    names.append(row["command"])
                walk(row.get("subcommands") or [])

    walk(data.get("commands") or [])
    paths = set()
    for name in names:
        words = name.split()[1:]
        for n in range(1, len(words) + 1):
            paths.add(tuple(words[:n]))
    return sorted(paths)
