#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The search in the real program, on a private X server.

A book resumed at its start; Ctrl+F, a phrase typed in lower case with е for the text's ЁЛКОЙ
and a space for its line end, Enter: the field shows the screen from the word found, the
phrase marked (a box of the text's lime under the words). Space starts the display from there with the mark gone. A phrase that is not in the book is
answered by a message box, and the place kept at the exit is the word found's.

Usage: search.py --binary build/ritmolek
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xsession  # noqa: E402
from xsession import read_ini  # noqa: E402
from reading_session import Session, check, lime, make_book  # noqa: E402

FOUND = "Под старой ЁЛКОЙ\r\nстояла избушка лесника.\r\n"


def marked_rows(shot, rect):
    """Rows of the field holding a lime run wider than any letter's stroke: a mark's box."""
    x0, y0, x1, y1 = shot.clip(rect)
    rows = []
    for y in range(y0, y1):
        run = best = 0
        for x in range(x0, x1):
            run = run + 1 if lime(*shot.pixel(x, y)) else 0
            best = max(best, run)
        if best >= 40:
            rows.append(y)
    return rows


def main():
    binary = xsession.program_from_arguments()
    if binary is None:
        return 1

    def body(x, workdir):
        book = os.path.join(workdir, "book.txt")
        make_book(book, 400, "строка")
        with open(book, "a", encoding="utf-8") as f:
            f.write(FOUND)
        make_book(os.path.join(workdir, "tail.txt"), 200, "хвост")
        with open(book, "a", encoding="utf-8") as f, \
                open(os.path.join(workdir, "tail.txt"), encoding="utf-8") as tail:
            f.write(tail.read())
        with open(os.path.join(workdir, "Ritmolek.ini"), "w", encoding="utf-8") as f:
            f.write(f"[Files]\nPreviousFile={book}\nPreviousFilePozic=0\n"
                    "[Interfeis]\nFormStartInfo=0\nSaund=0\n")
        s = Session(x, binary, workdir)
        s.launch()
        field = s.field_rect()
        x.wait_screen(lambda sh: sh.count(field, lime) > 800, timeout=30,
                      what="the resumed screen in the field")
        check(not marked_rows(x.shot(), field), "nothing is marked before a search")

        x.focus(s.main)
        x.key("ctrl+f")
        dialog = x.wait_window("^Найти$", timeout=20)
        x.focus(dialog)
        x.type("елкой стояла")
        x.key("Return")
        x.wait_window("^Найти$", timeout=20, gone=True)
        shot = x.wait_screen(lambda sh: len(marked_rows(sh, field)) >= 10, timeout=30,
                             what="the found phrase marked in the field")
        shot.save_png(os.path.join(os.environ.get("E2E_ARTIFACTS", workdir),
                                   "search_marked.png"))
        rows = marked_rows(shot, field)
        check(rows[0] < field[1] + 40,
              f"the mark is on the screen's first line (rows {rows[0]}..{rows[-1]})")

        # The place moved there: the start reads from the word found, unmarked.
        x.focus(s.main)
        x.key("space")
        x.wait_screen(lambda sh: not marked_rows(sh, field) and sh.count(field, lime) > 800,
                      timeout=30, what="the display started without the mark")
        x.key("space")

        x.key("ctrl+f")
        dialog = x.wait_window("^Найти$", timeout=20)
        x.focus(dialog)
        x.key("ctrl+a")
        x.type("нет такой фразы")
        x.key("Return")
        box = x.wait_window("^Ритмолек$", timeout=30)
        x.shot().save_png(os.path.join(os.environ.get("E2E_ARTIFACTS", workdir),
                                       "search_not_found.png"))
        x.focus(box)
        x.key("Return")
        x.wait_window("^Ритмолек$", timeout=20, gone=True)

        x.focus(s.main)
        x.key("ctrl+q")
        check(s.wait_exit(timeout=60) == 0, "the program ends")
        files = read_ini(os.path.join(workdir, "Ritmolek.ini")).get("Files", {})
        with open(book, "rb") as f:
            at = f.read().index("ЁЛКОЙ".encode())
        place = int(files.get("PreviousFilePozic", "-1"))
        check(at <= place < at + 2000,
              f"the place kept ({place}) is where the reading went on from the word found ({at})")

    return xsession.run_case(body, screenshot_on_failure=True)


if __name__ == "__main__":
    sys.exit(main())
