#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""A book the real program opens goes to the desktop's recent files, recently-used.xbel.

The list already holds another program's files, one of them the book. Opened from the command
line twice, the book's entry names this program with a count of two, beside the other
program's own count; every other entry stays as it was. A damaged list is left byte for byte.

Usage: desktop_recent.py --binary build/ritmolek
"""

import os
import signal
import sys
import urllib.parse
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xsession  # noqa: E402
from xsession import wait_for  # noqa: E402

MAIN = "^Ритмолек "
NS = {"bookmark": "http://www.freedesktop.org/standards/desktop-bookmarks",
      "mime": "http://www.freedesktop.org/standards/shared-mime-info"}

GTK_LIST = """<?xml version="1.0" encoding="UTF-8"?>
<xbel version="1.0"
      xmlns:bookmark="http://www.freedesktop.org/standards/desktop-bookmarks"
      xmlns:mime="http://www.freedesktop.org/standards/shared-mime-info"
>
  <bookmark href="{book}" added="2026-05-01T10:00:00.000000Z" modified="2026-05-01T10:00:00.000000Z" visited="2026-05-01T10:00:00.000000Z">
    <info>
      <metadata owner="http://freedesktop.org">
        <mime:mime-type type="text/plain"/>
        <bookmark:applications>
          <bookmark:application name="Text Editor" exec="&apos;gnome-text-editor %u&apos;" modified="2026-05-01T10:00:00.000000Z" count="3"/>
        </bookmark:applications>
      </metadata>
    </info>
  </bookmark>
  <bookmark href="file:///home/u/photo.png" added="2026-04-01T09:00:00.000000Z" modified="2026-04-01T09:00:00.000000Z" visited="2026-04-01T09:00:00.000000Z">
    <info>
      <metadata owner="http://freedesktop.org">
        <mime:mime-type type="image/png"/>
        <bookmark:applications>
          <bookmark:application name="Image Viewer" exec="&apos;eog %u&apos;" modified="2026-04-01T09:00:00.000000Z" count="1"/>
        </bookmark:applications>
      </metadata>
    </info>
  </bookmark>
</xbel>
"""


def check(cond, what):
    if not cond:
        raise AssertionError(what)
    print(f"ok: {what}")


def entries(path):
    """{href: (mime type, {application: count})} of the list."""
    out = {}
    for b in ET.parse(path).getroot().findall("bookmark"):
        meta = b.find("info/metadata", NS)
        mime = meta.find("mime:mime-type", NS)
        apps = {a.get("name"): int(a.get("count"))
                for a in meta.findall("bookmark:applications/bookmark:application", NS)}
        out[b.get("href")] = (mime.get("type") if mime is not None else None, apps)
    return out


def main():
    binary = xsession.program_from_arguments()
    if binary is None:
        return 1

    def case(x, workdir):
        home = os.path.join(workdir, "home")
        data = os.path.join(home, ".local", "share")
        os.makedirs(data, mode=0o700)
        xbel = os.path.join(data, "recently-used.xbel")
        book = os.path.join(workdir, "a book.txt")
        with open(book, "w", encoding="utf-8") as f:
            f.write("слово " * 2000)
        uri = "file://" + urllib.parse.quote(book)
        with open(xbel, "w", encoding="utf-8") as f:
            f.write(GTK_LIST.format(book=uri))
        env = {"HOME": home, "XDG_RUNTIME_DIR": home, "XDG_DATA_HOME": data,
               "XDG_CONFIG_HOME": os.path.join(home, ".config")}

        def open_book(n):
            proc = x.launch([binary, book], workdir, os.path.join(workdir, f"start{n}.log"), env)
            main_window = x.wait_window(MAIN, timeout=30)
            wait_for(lambda: book in x.window_name(main_window), timeout=20,
                     what="the caption naming the book")
            proc.send_signal(signal.SIGTERM)
            check(proc.wait(30) == 0, f"start {n} ended with status 0")
            x.wait_window(MAIN, gone=True, timeout=30)

        open_book(1)
        open_book(2)
        listed = entries(xbel)
        check(listed.get(uri) == ("text/plain", {"Text Editor": 3, "ritmolek": 2}),
              f"the book's entry names this program twice beside the other's: {listed.get(uri)}")
        check(listed.get("file:///home/u/photo.png") == ("image/png", {"Image Viewer": 1}),
              "the other program's entry stays")
        check(len(listed) == 2, "no entry was added or lost")

        damaged = open(xbel, "rb").read()[:600]
        with open(xbel, "wb") as f:
            f.write(damaged)
        open_book(3)
        check(open(xbel, "rb").read() == damaged, "a damaged list is left as it was")

    return xsession.run_case(case, screenshot_on_failure=True)


if __name__ == "__main__":
    sys.exit(main())
