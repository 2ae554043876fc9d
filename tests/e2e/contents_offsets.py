#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""`ritmolek --contents` of plain texts and of a book against `ritmolek --text` of the same files.

A plain text's offsets are places in the file's own bytes, as the reader keeps them. For a
UTF-8 file those bytes are what --text writes, so each offset is the start of its heading's
first word there; for a windows-1251 file --text decodes to UTF-8, and the offset is where the
word starts in the file itself, and the UTF-8 of the bytes before it is the --text output up to
the word. Errors are reported as --text reports them.

Usage: contents_offsets.py --binary build/ritmolek
"""

import argparse
import os
import subprocess
import sys
import tempfile

TEXT = ("Повесть о море\n\nПРОЛОГ\n\nБерег был пуст.\n\n"
        "Глава 1. Шторм\n\nВолны шли всю ночь.\nА утром стихло.\n"
        "Глава 2\n\nУТРО\n\nТишина над водой.\n\n"
        "Глава 3 кончилась бы иначе, будь ветер слабее.\n\nЭпилог\n\nКонец.\n")
FB2 = """<?xml version="1.0" encoding="utf-8"?>
<FictionBook xmlns="http://www.gribuser.ru/xml/fictionbook/2.0">
<description><title-info><book-title>Море</book-title></title-info></description>
<body><title><p>Море</p></title>
<section><title><p>Часть первая</p></title>
<section><title><p>Шторм</p><p>ночью</p></title><p>Волны шли всю ночь.</p></section>
<section><title><p>Утро</p></title><p>Тишина над водой.</p></section></section>
<section><title><p>Часть вторая</p></title><p>Берег.</p></section>
</body></FictionBook>
"""
BOOK_EXPECTED = [("Часть первая", 1), ("Шторм ночью", 2), ("Утро", 2), ("Часть вторая", 1)]
EXPECTED = [("ПРОЛОГ", 1), ("Глава 1. Шторм", 1), ("Глава 2. УТРО", 1), ("Эпилог", 1)]


def run(binary, option, path, env):
    p = subprocess.run([binary, option, path], capture_output=True, env=env, timeout=60)
    return p.returncode, p.stdout, p.stderr


def check(ok, what):
    if not ok:
        print("FAIL:", what)
        sys.exit(1)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--binary", required=True)
    binary = ap.parse_args().binary
    with tempfile.TemporaryDirectory() as d:
        env = dict(os.environ, HOME=d, XDG_CACHE_HOME=os.path.join(d, "cache"),
                   XDG_CONFIG_HOME=os.path.join(d, "config"), LC_ALL="C.UTF-8")
        for encoding, line_end in (("utf-8", "\n"), ("windows-1251", "\r\n")):
            raw = TEXT.replace("\n", line_end).encode(encoding)
            path = os.path.join(d, f"book-{encoding}.txt")
            with open(path, "wb") as f:
                f.write(raw)
            for attempt in ("scanned", "from the cache"):
                what = f"{encoding}, {attempt}"
                code, out, err = run(binary, "--contents", path, env)
                check(code == 0 and not err, f"{what}: exit {code}, {err!r}")
                entries = [line.split("\t") for line in out.decode("utf-8").splitlines()]
                check([(t, int(lv)) for _, lv, t in entries] == EXPECTED,
                      f"{what}: the headings {entries}")
                code, text, _ = run(binary, "--text", path, env)
                check(code == 0, f"{what}: --text")
                for offset, _, title in entries:
                    offset = int(offset)
                    word = title.split(" ")[0]
                    check(raw[offset:].startswith(word.encode(encoding)),
                          f"{what}: {title!r} at {offset} in the file")
                    check(offset == 0 or raw[offset - 1:offset] in (b" ", b"\n", b"\r"),
                          f"{what}: {title!r} at a word's start")
                    before = raw[:offset].decode(encoding).encode("utf-8")
                    check(text.startswith(before) and
                          text[len(before):].startswith(word.encode("utf-8")),
                          f"{what}: {title!r} where --text has its word")
            print(f"{encoding}: {len(EXPECTED)} headings at their words")
        check(len(os.listdir(os.path.join(d, "cache", "ritmolek"))) == 2, "one cache entry each")

        # A book's offsets are in the text it is read as, which --text writes.
        book = os.path.join(d, "sea.fb2")
        with open(book, "w", encoding="utf-8") as f:
            f.write(FB2)
        code, out, err = run(binary, "--contents", book, env)
        check(code == 0 and not err, f"the book: exit {code}, {err!r}")
        entries = [line.split("\t") for line in out.decode("utf-8").splitlines()]
        check([(t, int(lv)) for _, lv, t in entries] == BOOK_EXPECTED, f"the book: {entries}")
        code, text, _ = run(binary, "--text", book, env)
        check(code == 0, "the book: --text")
        for offset, _, title in entries:
            offset = int(offset)
            check(text[offset:].startswith(title.split(" ")[0].encode("utf-8")) and
                  text[offset - 1:offset] == b"\n", f"the book: {title!r} at {offset}")
        print(f"the book: {len(BOOK_EXPECTED)} headings at their words")

        code, out, err = run(binary, "--contents", os.path.join(d, "missing.txt"), env)
        code_text, _, err_text = run(binary, "--text", os.path.join(d, "missing.txt"), env)
        check(code == code_text == 1 and not out and err == err_text, f"an error: {err!r}")
    print("PASS")


if __name__ == "__main__":
    main()
