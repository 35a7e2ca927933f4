#!/usr/bin/python3
"""Collect string-table candidates (id, text) from Markdown design documents.

Usage: extract_strings.py [--table strings.tsv] DOC.md...

Prints one candidate per line: id <TAB> text-or-empty <TAB> file:line <TAB> snippet.
With --table, prints only the candidates that the table lacks or whose quoted text differs
from the table's, so a reviewer sees what still needs a decision.
"""
import argparse
import re
import sys

ID = r"(\d{3,5})"
# "string 1372", "resource string 1317", "strings 1017, 1018 and 1020", "string id 2400"
REF = re.compile(
    r"\b(?:resource |caption |OrvexRes )?(?:strings?|texts?)(?: ids?)?\s+" + ID +
    r"((?:\s*(?:,|and|or|to|/)\s*\d{3,5})*)", re.I)
# a quoted text right after the id: 1368 "x", 1346 ("x"), 1050: "x", 2275 is "x"
QUOTED_AFTER = re.compile(r'^\s*(?:\(|:|=|is|,)?\s*"((?:[^"\\]|\\.)*)"')
# table rows: | 1015 | "text" | ... or cells like 1368 "发件箱"
CELL = re.compile(r'(?:^|\|)\s*(?:string\s+)?' + ID + r'\s*(?:\||,)?\s*\(?"((?:[^"\\]|\\.)*)"')
# a quoted text followed by its id: "无法写入文件%s" (string 1404, ...), "收到%d封新传真", string 1041
BEFORE = re.compile(r'"((?:[^"\\]|\\.)*)"\s*(?:\(|,)\s*(?:resource |the )?(?:strings?|texts?|id) ' + ID + r'\b')
# a bare library id followed by its text: 1403 "无法删除传真"
BARE = re.compile(r'(?<![\d.x])(1[0-4]\d\d|2[0-4]\d\d)\s*\(?"((?:[^"\\]|\\.)*)"')


def expand(first, rest):
    ids = [int(first)]
    prev_to = False
    for tok in re.findall(r"to|\d{3,5}", rest):
        if tok == "to":
            prev_to = True
            continue
        n = int(tok)
        if prev_to and ids and ids[-1] < n <= ids[-1] + 200:
            ids.extend(range(ids[-1] + 1, n + 1))
        else:
            ids.append(n)
        prev_to = False
    return ids


def scan(path):
    header = ""
    with open(path, encoding="utf-8") as f:
        lines = f.read().splitlines()
    for no, line in enumerate(lines, 1):
        where = f"{path.rsplit('/', 1)[-1]}:{no}"
        if line.startswith("|") and no < len(lines) and re.match(r"^\|[-| :]+\|$", lines[no]):
            header = line
        if not line.startswith("|"):
            header = ""
        for m in REF.finditer(line):
            ids = expand(m.group(1), m.group(2))
            q = QUOTED_AFTER.match(line[m.end():])
            text = q.group(1) if q and len(ids) == 1 else ""
            for i in ids:
                yield i, text, where, line[max(0, m.start() - 40):m.end() + 60]
        for m in BEFORE.finditer(line):
            yield int(m.group(2)), m.group(1), where, line[max(0, m.start() - 40):m.end() + 40]
        for m in BARE.finditer(line):
            yield int(m.group(1)), m.group(2), where, line[max(0, m.start() - 60):m.end() + 40]
        if line.startswith("|") and re.search(r"string|text|caption|label|message|id", header, re.I):
            for m in CELL.finditer(line):
                yield int(m.group(1)), m.group(2), where, "[" + header + "] " + line[:140]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--table")
    ap.add_argument("docs", nargs="+")
    args = ap.parse_args()
    table = {}
    if args.table:
        with open(args.table, encoding="utf-8") as f:
            for line in f:
                if line.startswith("#") or not line.strip():
                    continue
                id_, _origin, text = line.rstrip("\n").split("\t", 2)
                table[int(id_)] = text
    out = sys.stdout
    for doc in args.docs:
        for id_, text, where, snippet in scan(doc):
            if args.table and id_ in table and (not text or text == table[id_]):
                continue
            out.write(f"{id_}\t{text}\t{where}\t{snippet}\n")


if __name__ == "__main__":
    main()
