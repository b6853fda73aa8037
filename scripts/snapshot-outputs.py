#!/usr/bin/env python3
"""Saves what the programs say about themselves, one file per command and form,
so that a change to the declarations can be checked by diffing two snapshots.

    scripts/snapshot-outputs.py BUILD_DIR OUT_DIR
    diff -r OLD_DIR NEW_DIR

Per program (qo-zub-cli, zub-cli, qo-filaro-cli): the root help and describe
in both languages, capabilities in every view, skill list
in both languages, the completion scripts, the MCP tools/list reply, and for
every command path that capabilities names (and every group word above it):
--help and --describe -o json, each in both languages.
Runs in an empty home with a clean environment, so nothing of this machine
leaks in.
"""
import json
import os
import re
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

from program_outputs import command_paths, run_clean

PROGRAMS = ["qo-zub-cli", "zub-cli", "qo-filaro-cli"]
SHELLS = ["bash", "zsh", "fish", "powershell", "elvish"]
VIEWS = ["groups", "text", "compact", "full"]


def run(build, prog, args, home, stdin=None):
    p = run_clean(build, prog, args, home, stdin, timeout=60)
    return steady(home, f"exit {p.returncode}\n--- stdout\n" + p.stdout.decode("utf-8", "replace") + "--- stderr\n" +
            p.stderr.decode("utf-8", "replace"))


# What changes from run to run: request ids, times, durations.
UNSTEADY = [
    (re.compile(r"\b[0-9A-HJKMNP-TV-Z]{26}\b"), "<ulid>"),
    (re.compile(r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d+)?(Z|[+-]\d\d:\d\d)"), "<time>"),
    (re.compile(r'("(elapsed_ms|duration_ms|elapsed)"\s*:\s*)\d+(\.\d+)?'), r"\1<n>"),
]


def steady(home, text):
    text = text.replace(home, "<home>")
    for pattern, mask in UNSTEADY:
        text = pattern.sub(mask, text)
    return text


def main():
    build, out = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    os.makedirs(out, exist_ok=True)
    jobs = []
    with tempfile.TemporaryDirectory() as home:
        for prog in PROGRAMS:
            d = os.path.join(out, prog)
            os.makedirs(d, exist_ok=True)
            jobs.append((d, "root.help", prog, ["--help"], None))
            jobs.append((d, "root.help-zh", prog, ["--help", "--language", "zh"], None))
            jobs.append((d, "root.help-cmd-zh", prog, ["help", "--language", "zh"], None))
            jobs.append((d, "root.describe", prog, ["--describe", "-o", "json"], None))
            jobs.append((d, "root.describe-zh", prog, ["--describe", "--language", "zh", "-o", "json"], None))
            for v in VIEWS:
                jobs.append((d, f"capabilities.{v}", prog, ["capabilities", "--view", v, "-o", "json"], None))
            for lang in ["en", "zh"]:
                jobs.append((d, f"skill-list.{lang}", prog, ["skill", "list", "--language", lang, "-o", "json"], None))
            for s in SHELLS:
                jobs.append((d, f"completion.{s}", prog, ["completion", s], None))
            mcp = (b'{"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2024-11-05",'
                   b'"capabilities":{},"clientInfo":{"name":"snap","version":"1"}}}\n'
                   b'{"jsonrpc":"2.0","method":"notifications/initialized"}\n'
                   b'{"jsonrpc":"2.0","id":2,"method":"tools/list"}\n')
            jobs.append((d, "mcp.tools-list", prog, ["serve", "--mcp"], mcp))
            for path in command_paths(build, prog, home):
                name = "_".join(path)
                jobs.append((d, f"{name}.help", prog, list(path) + ["--help"], None))
                jobs.append((d, f"{name}.help-zh", prog, list(path) + ["--help", "--language", "zh"], None))
                jobs.append((d, f"{name}.describe", prog, list(path) + ["--describe", "-o", "json"], None))
                jobs.append((d, f"{name}.describe-zh", prog,
                             list(path) + ["--describe", "--language", "zh", "-o", "json"], None))

        def one(job):
            d, name, prog, args, stdin = job
            text = run(build, prog, args, home, stdin)
            with open(os.path.join(d, name), "w", encoding="utf-8") as f:
                f.write(text)

        with ThreadPoolExecutor(os.cpu_count() or 2) as pool:
            list(pool.map(one, jobs))
    print(f"{len(jobs)} outputs saved under {out}")


if __name__ == "__main__":
    main()
