#!/usr/bin/env python3
"""Rewrites the command tree of cli.mjs from orvane's own help output.

Usage: bench/baseline/tree-from-help.py path/to/orvane [bench/baseline/cli.mjs]

Walks `orvane --help` and `orvane <group> [<sub>] --help`, and declares every group,
subcommand, argument and option the same way to commander, in help order. Commands
the benchmark runs get their real actions; the rest get notInBaseline.
"""
import json
import os
import re
import subprocess
import sys

ACTIONS = {("zones", "list"): "zonesList", ("dns", "list"): "dnsList"}

binary = sys.argv[1]
target = sys.argv[2] if len(sys.argv) > 2 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "cli.mjs")


def sections(path):
    text = subprocess.run([binary, *path, "--help"], capture_output=True, text=True, check=True).stdout
    current, out = None, {}
    for line in text.splitlines():
        if re.match(r"^[A-Z][A-Za-z ]*:$", line):
            current = line[:-1]
            out[current] = []
        elif current and line.startswith("  "):
            m = re.match(r"^  (\S.*?)(?:\s{2,}(.*))?$", line)
            out[current].append((m.group(1), m.group(2) or ""))
    return out


def q(s):
    return json.dumps(s, ensure_ascii=False)


def option(flags, desc):
    m = re.search(r' \(default: "(.*?)"\)$', desc)
    if m:
        return f".option({q(flags)}, {q(desc[:m.start()])}, {q(m.group(1))})"
    return f".option({q(flags)}, {q(desc)})"


def declare(lines, parent, path, usage, desc):
    words = usage.split()
    names = words[0].split("|")
    s = sections(path)
    children = [c for c in s.get("Commands", []) if not c[0].startswith("help")]
    chain = [f"{parent}.command({q(names[0])})"]
    chain += [f".alias({q(a)})" for a in names[1:]]
    chain.append(f".description({q(desc)})")
    if not children:  # a group's "[command]" is not an argument
        descs = [d for _, d in s.get("Arguments", [])]
        args = [w for w in words[1:] if w != "[options]"]
        chain += [f".argument({q(a)}, {q(descs[i] if i < len(descs) else '')})" for i, a in enumerate(args)]
    chain += [option(f, d) for f, d in s.get("Options", []) if f != "-h, --help"]
    if children:
        var = "_".join(p.replace("-", "_") for p in path)
        lines.append(f"const {var} = " + "\n  ".join(chain) + ";")
        for u, d in children:
            declare(lines, var, path + [u.split()[0].split("|")[0]], u, d)
    else:
        chain.append(f".action({ACTIONS.get(tuple(path), 'notInBaseline')})")
        lines.append("\n  ".join(chain) + ";")


lines = []
for usage, desc in sections([]).get("Commands", []):
    if not usage.startswith("help"):
        declare(lines, "program", [usage.split()[0].split("|")[0]], usage, desc)
        lines.append("")

src = open(target, encoding="utf-8").read()
begin = src.index("// BEGIN TREE")
begin = src.index("\n", begin) + 1
end = src.index("// END TREE")
open(target, "w", encoding="utf-8").write(src[:begin] + "\n".join(lines) + src[end:])
