#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Where the real program keeps its settings and history, started from different folders.

HOME is a scratch folder and the XDG variables are unset, so the defaults under it are used.
From the home folder, a Ritmolek.ini and history left there by an earlier version move to
~/.config/ritmolek/ and ~/.local/share/ritmolek/ (a line on standard error says so); a start
from / and one from any other folder find them there, and a reading run of that start goes to
the history there. A folder that holds its own Ritmolek.ini keeps it and its history beside
it; --settings names another file. Qt's own options reach Qt: -qwindowgeometry places the
window. Each start ends with SIGTERM and status 0.

Usage: settings_place.py --binary build/ritmolek
"""

import os
import signal
import sqlite3
import stat
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xsession  # noqa: E402
from xsession import read_ini, wait_for  # noqa: E402

MAIN = "^Ритмолек "
RUN_SECONDS = 11  # a run shorter than 10 s is not kept


def lime(r, g, b):
    return g > 200 and r < 90 and b < 90


def check(cond, what):
    if not cond:
        raise AssertionError(what)
    print(f"ok: {what}")


def make_book(path, word):
    with open(path, "w", encoding="utf-8") as f:
        for i in range(3000):
            f.write(f"{word}{i} " + ("\n" if i % 9 == 8 else ""))


def write_settings(path, book):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write(f"[Files]\nPreviousFile={book}\nPreviousFilePozic=0\n"
                "[Interfeis]\nFormStartInfo=0\n")


def runs(db):
    if not os.path.exists(db):
        return -1
    return sqlite3.connect(db).execute("SELECT COUNT(*) FROM runs").fetchone()[0]


def files_in(folder):
    # Hidden ones are the test's own (the sanitizer run's merged suppressions).
    return sorted(n for n in os.listdir(folder)
                  if os.path.isfile(os.path.join(folder, n)) and not n.startswith("."))


def main():
    binary = xsession.program_from_arguments()
    if binary is None:
        return 1
    # The defaults under HOME are what is looked at.
    for name in ("XDG_CONFIG_HOME", "XDG_DATA_HOME"):
        os.environ.pop(name, None)

    def case(x, workdir):
        home = os.path.join(workdir, "home")
        os.makedirs(home, mode=0o700)
        os.chmod(home, 0o700)
        config = os.path.join(home, ".config", "ritmolek")
        data = os.path.join(home, ".local", "share", "ritmolek")
        xdg_ini = os.path.join(config, "Ritmolek.ini")
        xdg_db = os.path.join(data, "Ritmolek-history.sqlite")
        book, book2 = os.path.join(workdir, "book.txt"), os.path.join(workdir, "second.txt")
        make_book(book, "first")
        make_book(book2, "second")
        check(not os.path.exists("/Ritmolek.ini"), "the root folder holds no Ritmolek.ini")
        starts = [0]

        def start(cwd, args=(), reopens=None, read=False):
            """Starts the program in cwd, waits for its window (naming the book it reopens),
            reads a run long enough to be kept if asked, ends it with SIGTERM; gives its
            standard error and the window's geometry."""
            starts[0] += 1
            log = os.path.join(workdir, f"start{starts[0]}.log")
            proc = x.launch([binary, *args], cwd, log,
                            {"HOME": home, "XDG_RUNTIME_DIR": home})
            main_window = x.wait_window(MAIN, timeout=30)
            if reopens:
                wait_for(lambda: reopens in x.window_name(main_window), timeout=20,
                         what=f"the caption naming {reopens}")
            geometry = x.geometry(main_window)
            if read:
                x.focus(main_window)
                x.key("space")
                wx, wy, ww, wh = geometry
                x.wait_screen(lambda s: s.count((wx, wy, wx + ww, wy + wh), lime) > 50,
                              timeout=20, what="the text in the field")
                begun = time.monotonic()
                wait_for(lambda: time.monotonic() - begun > RUN_SECONDS,
                         timeout=RUN_SECONDS + 5, what="a run long enough to be kept")
            proc.send_signal(signal.SIGTERM)
            check(proc.wait(30) == 0, f"start {starts[0]} from {cwd} ended with status 0")
            x.wait_window(MAIN, gone=True, timeout=30)
            with open(log, errors="replace") as f:
                return f.read(), geometry

        # 1. From the home folder, with what an earlier version left there.
        write_settings(os.path.join(home, "Ritmolek.ini"), book)
        planted = sqlite3.connect(os.path.join(home, "Ritmolek-history.sqlite"))
        planted.execute("CREATE TABLE earlier (what TEXT)")
        planted.execute("INSERT INTO earlier VALUES ('kept by an earlier version')")
        planted.commit()
        planted.close()
        err, _ = start(home, reopens=book)
        check("moved " + os.path.join(home, "Ritmolek.ini") + " to " + xdg_ini in err,
              f"standard error tells the move: {err.strip()!r}")
        check(files_in(home) == [], f"nothing is left in the home folder: {files_in(home)}")
        check(read_ini(xdg_ini).get("Files", {}).get("PreviousFile") == book,
              "the settings moved to ~/.config/ritmolek/Ritmolek.ini")
        earlier = sqlite3.connect(xdg_db).execute("SELECT what FROM earlier").fetchall()
        check(earlier == [("kept by an earlier version",)],
              "the history moved to ~/.local/share/ritmolek/")
        for folder in (config, os.path.dirname(os.path.dirname(data)), data):
            mode = stat.S_IMODE(os.stat(folder).st_mode)
            check(mode == 0o700, f"{folder} was made with mode {oct(mode)}")

        # 2. From the root folder: the same files, and the run goes to the history there.
        err, _ = start("/", reopens=book, read=True)
        check("moved" not in err and "cannot" not in err, f"nothing to tell: {err.strip()!r}")
        check(not os.path.exists("/Ritmolek.ini"), "nothing was written to the root folder")
        check(runs(xdg_db) == 1, "the run is in ~/.local/share/ritmolek/Ritmolek-history.sqlite")
        check(int(read_ini(xdg_ini)["Files"]["PreviousFilePozic"]) > 0,
              "the place reached is in ~/.config/ritmolek/Ritmolek.ini")

        # 3. A folder that holds its own Ritmolek.ini keeps it, and its history beside it.
        portable = os.path.join(workdir, "portable")
        write_settings(os.path.join(portable, "Ritmolek.ini"), book2)
        before = open(xdg_ini, "rb").read()
        start(portable, reopens=book2, read=True)
        check(runs(os.path.join(portable, "Ritmolek-history.sqlite")) == 1,
              "the portable folder's run is in the history beside its Ritmolek.ini")
        check(int(read_ini(os.path.join(portable, "Ritmolek.ini"))["Files"]
                  ["PreviousFilePozic"]) > 0, "its place is in its own Ritmolek.ini")
        check(open(xdg_ini, "rb").read() == before and runs(xdg_db) == 1,
              "the files in the XDG folders are untouched")

        # 4. Any other folder finds the XDG files; Qt's options reach Qt.
        elsewhere = os.path.join(workdir, "elsewhere")
        os.makedirs(elsewhere)
        _, geometry = start(elsewhere, ["-qwindowgeometry", "600x450+20+30", "-style", "Fusion"],
                            reopens=book)
        check(geometry[2:] == (600, 450), f"-qwindowgeometry gave the window {geometry}")
        check(files_in(elsewhere) == [], "nothing was written to the other folder")

        # 5. --settings names a file, with its history beside it.
        named = os.path.join(workdir, "named", "mine.ini")
        write_settings(named, book2)
        before = open(xdg_ini, "rb").read()
        start(elsewhere, ["--settings", named], reopens=book2)
        check(files_in(elsewhere) == [], "nothing was written to the start folder")
        check(open(xdg_ini, "rb").read() == before, "the XDG settings file is untouched")
        check("TimePrevedSeans" in read_ini(named).get("Interfeis", {}),
              "the run's settings were saved to the named file")

    return xsession.run_case(case, screenshot_on_failure=True)


if __name__ == "__main__":
    sys.exit(main())
