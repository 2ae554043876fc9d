#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The real program while the file it reads is cut to nothing, on a private X server.

Fast rate: the screen being read may finish, but no later screen shows any of the old text:
the field goes blank and the display stops; after SIGTERM the place saved is inside the
emptied file. Slow rate: SIGTERM right after the cut, long before the screen would end;
the place saved is inside the file all the same.

Usage: truncated_file.py --binary build/ritmolek
"""

import os
import signal
import sqlite3
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xsession  # noqa: E402
from xsession import read_ini, wait_for  # noqa: E402
from reading_session import Session, check, lime, make_book  # noqa: E402

RUN_SECONDS = 11


def lime_pixels(shot, rect):
    x0, y0, x1, y1 = shot.clip(rect)
    return {(x, y) for y in range(y0, y1) for x in range(x0, x1) if lime(*shot.pixel(x, y))}


def start_reading(x, binary, workdir, book, spid):
    with open(os.path.join(workdir, "Ritmolek.ini"), "w", encoding="utf-8") as f:
        f.write(f"[Files]\nPreviousFile={book}\nPreviousFilePozic=0\n"
                f"[Regim]\nSpid={spid}\n[Interfeis]\nFormStartInfo=0\nSaund=0\n")
    s = Session(x, binary, workdir)
    s.launch()
    x.focus(s.main)
    x.key("space")
    x.wait_screen(lambda sh: sh.count(s.field_rect(), lime) > 800, timeout=30,
                  what="the text in the field")
    s.started = time.monotonic()
    return s


def run_kept(s):
    """The run's length is what is waited for: a run shorter than 10 s is not kept."""
    wait_for(lambda: time.monotonic() - s.started > RUN_SECONDS, timeout=RUN_SECONDS + 5,
             what="a run long enough to be kept")


def saved_place(workdir):
    files = read_ini(os.path.join(workdir, "Ritmolek.ini")).get("Files", {})
    return int(files.get("PreviousFilePozic", "-1"))


def history_ends(workdir):
    db = os.path.join(workdir, "Ritmolek-history.sqlite")
    if not os.path.exists(db):
        return []
    return sqlite3.connect(db).execute("SELECT end_pozic, file_size FROM runs").fetchall()


def terminate(s):
    s.proc.send_signal(signal.SIGTERM)
    check(s.wait_exit(timeout=60) == 0, "SIGTERM ends the program with status 0")


def cut_while_reading_fast(x, binary, workdir):
    book = os.path.join(workdir, "fast.txt")
    make_book(book, 3000, "fast")
    s = start_reading(x, binary, workdir, book, 120)
    s.lines_read(2)
    run_kept(s)
    field = s.field_rect()
    # The page at the cut, with the target at more than one place over it; the shot after the
    # cut covers a new screen composed between the last shot and the cut.
    seen = set()
    for _ in range(2):
        seen |= lime_pixels(x.shot(), field)
    os.truncate(book, 0)
    cut = time.monotonic()
    seen |= lime_pixels(x.shot(), field)
    most_new = 0
    while True:
        shot = x.shot()
        now = lime_pixels(shot, field)
        # The target uncovers a few letters of the same page; another page is mostly new.
        most_new = max(most_new, len(now - seen))
        if not now:
            break
        if time.monotonic() - cut > 60:
            shot.save_png(os.path.join(os.environ.get("E2E_ARTIFACTS", workdir), "cut.png"))
            raise AssertionError("the old text still shows a minute after the cut")
    check(most_new < max(400, len(seen) // 10),
          f"no later screen shows old text ({most_new} lime pixels beside the {len(seen)} "
          f"of the page at the cut; blank {time.monotonic() - cut:.1f} s after the cut)")
    # The display stops at the new end: the target leaves the field.
    wait_for(lambda: s.target_x(x.shot()) is None, timeout=30, what="the display stopping")
    terminate(s)
    place = saved_place(workdir)
    check(place == 0, f"the place saved ({place}) is inside the emptied file")
    ends = history_ends(workdir)
    check(ends == [(0, 0)], f"the run recorded ends inside it (end, size: {ends})")


def cut_then_terminate(x, binary, workdir):
    book = os.path.join(workdir, "slow.txt")
    make_book(book, 3000, "slow")
    # Four seconds a line: the screen is far from its end when the program is asked to end.
    s = start_reading(x, binary, workdir, book, 2000)
    s.lines_read(1, timeout=30)
    run_kept(s)
    os.truncate(book, 0)
    terminate(s)
    place = saved_place(workdir)
    check(place == 0, f"the place saved at once after the cut ({place}) is inside the file")
    ends = history_ends(workdir)
    check(ends == [(0, 0)], f"the run recorded ends inside it (end, size: {ends})")


def main():
    binary = xsession.program_from_arguments()
    if binary is None:
        return 1

    def cases(x, workdir):
        for case in (cut_while_reading_fast, cut_then_terminate):
            run_dir = os.path.join(workdir, case.__name__)
            os.makedirs(run_dir)
            case(x, binary, run_dir)

    return xsession.run_case(cases)


if __name__ == "__main__":
    sys.exit(main())
