#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""A reading run ended by SIGTERM is kept in the history, as a logout would end it.

The real program resumes a book, reading starts with the Space key, and after more than the
ten seconds a run must last to be kept, SIGTERM ends the program. It exits with status 0, the
settings hold the place reached, and the history file beside them holds that one run with the
bytes it read.

Usage: history_run.py --binary build/ritmolek
"""

import os
import signal
import sqlite3
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xsession  # noqa: E402
from xsession import read_ini, wait_for  # noqa: E402

MAIN = "^Ритмолек "
RUN_SECONDS = 11  # a run shorter than 10 s is not kept


def lime(r, g, b):
    return g > 200 and r < 90 and b < 90


def main():
    binary = xsession.program_from_arguments()
    if binary is None:
        return 1

    def case(x, workdir):
        book = os.path.join(workdir, "book.txt")
        with open(book, "w", encoding="utf-8") as f:
            for i in range(4000):
                f.write(f"слово{i} " + ("\n" if i % 9 == 8 else ""))
        with open(os.path.join(workdir, "Ritmolek.ini"), "w", encoding="utf-8") as f:
            f.write(f"[Files]\nPreviousFile={book}\nPreviousFilePozic=0\n"
                    "[Interfeis]\nFormStartInfo=0\n")
        home = os.path.join(workdir, "home")
        os.makedirs(home, mode=0o700)
        proc = x.launch([binary], workdir, os.path.join(workdir, "program.log"),
                        {"HOME": home, "XDG_CONFIG_HOME": home, "XDG_DATA_HOME": home,
                         "XDG_RUNTIME_DIR": home})
        main_window = x.wait_window(MAIN, timeout=20)
        x.focus(main_window)
        x.key("space")
        wx, wy, ww, wh = x.geometry(main_window)
        # Reading has begun once the field shows the text in its lime.
        x.wait_screen(lambda s: s.count((wx, wy, wx + ww, wy + wh), lime) > 50, timeout=20,
                      what="the text in the field")
        started = time.monotonic()
        # The run's length is what is under test: it must pass the ten seconds a kept run needs.
        wait_for(lambda: time.monotonic() - started > RUN_SECONDS, timeout=RUN_SECONDS + 5,
                 what="a run longer than ten seconds")
        proc.send_signal(signal.SIGTERM)
        code = proc.wait(20)
        assert code == 0, f"SIGTERM ended the program with status {code}"

        ini = read_ini(os.path.join(workdir, "Ritmolek.ini"))
        place = int(ini.get("Files", {}).get("PreviousFilePozic", "0"))
        assert place > 0, "reading went on and the place was saved"
        db = os.path.join(workdir, "Ritmolek-history.sqlite")
        assert os.path.exists(db), "the history file beside the settings"
        rows = sqlite3.connect(db).execute(
            "SELECT duration_ms, bytes_read, book_path, end_pozic FROM runs").fetchall()
        assert len(rows) == 1, f"one run kept, found {rows}"
        duration, read, path, end = rows[0]
        assert duration >= 10000, f"the run lasted {duration} ms"
        assert read > 0 and end == place, f"read {read} bytes to {end}, place saved {place}"
        assert path == book, f"the run names the book: {path}"
        print(f"ok: one run of {duration} ms, {read} bytes, ended by SIGTERM")

    return xsession.run_case(case)


if __name__ == "__main__":
    sys.exit(main())
