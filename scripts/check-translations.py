#!/usr/bin/env python3
"""Checks that every output gives one English text one Chinese text.

    scripts/check-translations.py BUILD_DIR [--own PROGRAM[=TABLE.tsv] ...] [--list]

Runs the three programs (qo-zub-cli, zub-cli, qo-filaro-cli) in an empty home
with a clean environment and pairs each English text with the Chinese text
that stands in its place in the Chinese form of the same output:

- help of the root and of every command path that capabilities names, with
  and without --language zh (line by line; the root help by its entries);
- --describe -o json of the same paths, with --language en and with
  --language zh;
- skill list -o json, with and without --language zh.

An output is the help of the three programs (one table serves it), or the
describe and skill outputs of one program. An output may have a table of its
own wording (--own names the program and a file of English<TAB>Chinese
lines): there each of its texts must read exactly its row, even where other
outputs word the same English otherwise. --own with the program alone says
that the output reads every text from a table of its own (the program's
tests hold it to that table); it may word any text otherwise than the rest.

It fails when:
- one English text meets two Chinese texts within one output;
- one English text meets two Chinese texts in two outputs, unless an output
  that words it otherwise reads it from its own table;
- an output shows a text of its own table with another Chinese text;
- a text and the same text with a final full stop get different Chinese
  within one output (the Chinese text of "X." is the Chinese text of "X"
  and "。");
- a Chinese text ends with an English full stop, or without a Chinese one
  where the English text ends with a full stop (a text left half-translated);
- a Chinese text still holds, whole, an English text that has a translation
  elsewhere (a phrase left untranslated inside a translated text).

--list prints every pair it found instead of checking.
"""
import json
import os
import re
import sys
import tempfile
from collections import defaultdict
from concurrent.futures import ThreadPoolExecutor

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from program_outputs import command_paths, run_clean  # noqa: E402

PROGRAMS = ["qo-zub-cli", "zub-cli", "qo-filaro-cli"]
CJK = re.compile(r"[\u3000-\u303f\u4e00-\u9fff\uff00-\uffef]")


def run(build, prog, args, home):
    p = run_clean(build, prog, args, home)
    return p.returncode, p.stdout.decode("utf-8", "replace")


def entry_lines(text):
    """The root help's entries: a key (command word or option spelling) and its text."""
    out = {}
    for line in text.split("\n"):
        m = re.match(r"^\s+(\S.*?)\s{2,}(\S.*)$", line)
        if m:
            out.setdefault(m.group(1), []).append(m.group(2))
    return out


def help_pairs(en, zh):
    """Line by line; the Chinese help puts its first paragraph under a heading."""
    el, zl = en.split("\n"), zh.split("\n")
    if len(zl) == len(el) + 1 and zl[0] == "说明:":
        zl = [zl[1][2:]] + zl[2:]
    if len(el) != len(zl):
        return None
    pairs = []
    for e, z in zip(el, zl):
        e, z = e.strip(), z.strip()
        if e == z or not e:
            continue
        m = re.match(r"^(- [^ :]+: )", e)
        if m and z.startswith(m.group(1)):
            e, z = e[len(m.group(1)):], z[len(m.group(1)):]
        pairs.append((e, z))
    return pairs


def root_help_pairs(en, zh):
    """The command rows; the Chinese root help's option block is a fixed text of its own."""
    ee, ze = entry_lines(en), entry_lines(zh)
    pairs = []
    for key, texts in ee.items():
        if key.startswith("-"):
            continue
        if len(texts) == 1 and len(ze.get(key, [])) == 1 and texts[0] != ze[key][0]:
            pairs.append((texts[0], ze[key][0]))
    return pairs


def json_pairs(en, zh, out, key=""):
    if isinstance(en, dict) and isinstance(zh, dict):
        for k in en:
            if k in zh:
                json_pairs(en[k], zh[k], out, k)
    elif isinstance(en, list) and isinstance(zh, list) and len(en) == len(zh):
        for a, b in zip(en, zh):
            json_pairs(a, b, out, key)
    elif isinstance(en, str) and isinstance(zh, str) and en != zh:
        out.append((en, zh))


def envelope_data(text):
    try:
        return json.loads(text).get("data")
    except (ValueError, AttributeError):
        return None


def collect(build):
    """(English, Chinese, where) for every text that the Chinese outputs change."""
    found = []
    with tempfile.TemporaryDirectory() as home:
        jobs = []
        for prog in PROGRAMS:
            jobs.append((prog, "root help", ["--help"], ["--help", "--language", "zh"], "root"))
            jobs.append((prog, "root describe", ["--describe", "--language", "en", "-o", "json"],
                         ["--describe", "--language", "zh", "-o", "json"], "json"))
            jobs.append((prog, "skill list", ["skill", "list", "-o", "json"],
                         ["skill", "list", "--language", "zh", "-o", "json"], "json"))
            for path in command_paths(build, prog, home):
                p = list(path)
                name = " ".join(p)
                jobs.append((prog, f"{name} --help", p + ["--help"], p + ["--help", "--language", "zh"], "help"))
                jobs.append((prog, f"{name} --describe", p + ["--describe", "--language", "en", "-o", "json"],
                             p + ["--describe", "--language", "zh", "-o", "json"], "json"))

        def one(job):
            prog, what, en_args, zh_args, kind = job
            _, en = run(build, prog, en_args, home)
            _, zh = run(build, prog, zh_args, home)
            where = f"{prog} {what}"
            if kind == "root":
                return [(e, z, where) for e, z in root_help_pairs(en, zh)]
            if kind == "help":
                pairs = help_pairs(en, zh)
                if pairs is None:
                    return [(None, None, f"{where}: the Chinese help does not line up with the English one")]
                return [(e, z, where) for e, z in pairs]
            out = []
            json_pairs(envelope_data(en), envelope_data(zh), out)
            return [(e, z, where) for e, z in out]

        with ThreadPoolExecutor(2) as pool:
            for rows in pool.map(one, jobs):
                found.extend(rows)
    return found


def stem(en):
    return en[:-1] if en.endswith(".") else en


def output_of(where):
    """Help is one output; each program's describe and skill outputs are another."""
    return "help" if where.endswith("help") else where.split()[0]


def two_translations(e, zs):
    return f"two translations of {e!r}:\n" + "\n".join(
        f"    {z!r}  ({ws[0]}{' …' if len(ws) > 1 else ''})" for z, ws in zs.items())


# The own table of an output that reads all of its texts from one.
WHOLE = "whole"


def own_row(own, output, e, z):
    """The Chinese text the output's own table gives `e`, or None."""
    table = own.get(output)
    if table == WHOLE:
        return z
    return (table or {}).get(e)


def faults(found, own=None):
    own = own or {}
    problems = [w for e, z, w in found if e is None]
    by_en = defaultdict(lambda: defaultdict(list))
    by_output = defaultdict(lambda: defaultdict(lambda: defaultdict(list)))
    for e, z, w in found:
        if e is not None:
            by_en[e][z].append(w)
            by_output[output_of(w)][e][z].append(w)
    # Only texts that some output translates count as phrases.
    translated = {e: zs for e, zs in by_en.items() if any(CJK.search(z) for z in zs)}
    for e, zs in sorted(translated.items()):
        within = [by_output[o][e] for o in sorted(by_output) if len(by_output[o].get(e, {})) > 1]
        for seen in within:
            problems.append(two_translations(e, seen))
        for o in sorted(by_output):
            for z, ws in by_output[o].get(e, {}).items():
                row = own_row(own, o, e, z)
                if row is not None and z != row:
                    problems.append(f"{o} shows {e!r} as {z!r} where its own table has {row!r} ({ws[0]})")
        # Across outputs: what no output's own table words must agree.
        if not within:
            shared = defaultdict(list)
            for z, ws in zs.items():
                for w in ws:
                    if own_row(own, output_of(w), e, z) != z:
                        shared[z].append(w)
            if len(shared) > 1:
                problems.append(two_translations(e, shared))
        for z, ws in zs.items():
            if not CJK.search(z):
                continue
            if z.endswith(".") or (e.endswith(".") and not z.endswith("。")):
                problems.append(f"half-translated {e!r} -> {z!r} ({ws[0]})")
    # A text with a final full stop and the same text without: one phrase.
    for o, texts in sorted(by_output.items()):
        for e, zs in sorted(texts.items()):
            if e not in translated or not e.endswith(".") or e[:-1] not in texts:
                continue
            a = {z[:-1] if z.endswith(("。", ".")) else z for z in zs}
            b = set(texts[e[:-1]])
            if a != b:
                problems.append(f"{e!r} and {e[:-1]!r} are one phrase but read {sorted(zs)} and {sorted(b)} ({o})")
    # A whole English phrase left inside a translated text.
    phrases = sorted((e for e in translated if len(e) >= 12 and " " in e), key=len, reverse=True)
    for e, zs in sorted(translated.items()):
        for z, ws in zs.items():
            if not CJK.search(z):
                continue
            for p in phrases:
                if p != e and p in z:
                    problems.append(f"untranslated phrase {p!r} inside {z!r} ({ws[0]})")
                    break
    return problems


def read_own(spec):
    """PROGRAM=FILE: the program's own table, one English<TAB>Chinese line a row;
    PROGRAM alone: every text of its output is its own table's."""
    if "=" not in spec:
        return spec, WHOLE
    prog, path = spec.split("=", 1)
    rows = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if line:
                en, zh = line.split("\t")
                rows[en] = zh
    return prog, rows


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    args = sys.argv[2:]
    own = {}
    for i, a in enumerate(args):
        if a == "--own" and i + 1 < len(args):
            prog, rows = read_own(args[i + 1])
            if rows == WHOLE:
                own[prog] = WHOLE
            else:
                own.setdefault(prog, {}).update(rows)
    found = collect(os.path.abspath(sys.argv[1]))
    if "--list" in args:
        for e, z, w in found:
            print(json.dumps([e, z, w], ensure_ascii=False))
        return 0
    problems = faults(found, own)
    for p in problems:
        print(p)
    print(f"{len(found)} translated texts checked, {len(problems)} faults")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
