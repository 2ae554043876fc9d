#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The real program driven as a user drives it, on a private X server.

First start: the start-up window comes up about a second after the main window and "OK"
closes it; a file is opened through the file dialog by typing its path; reading starts
(lime text in the field, the target's colours at the start of the line, the target moving
to the line's end), stops (the target goes, the pendulum comes to rest upright); the
dial's weight is dragged up to a slower rate; the display mode becomes scrolling; the
other file is chosen from the recent files and then the first one again; exit through the
menu. The settings file then holds all of it. A second start resumes at the place reached.

Usage: reading_session.py --binary build/ritmolek
"""

import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xsession  # noqa: E402
from xsession import read_ini, wait_for  # noqa: E402

MAIN = "^Ритмолек "
START_INFO = "^Назначение программы"

# Places in the main window's client area, from the window's design.
OPEN_BUTTON = (16 + 36, 304 + 16 + 36)
START_BUTTON = (104 + 36, 304 + 16 + 36)
DIAL_FROM_RIGHT = (144 - 16, 8)  # the metronome panel is anchored to the right edge
FIELD = (16, 8, 480, 300)  # the visible part of the output field
OK_BUTTON = (440 + 37, 296 + 12)  # in the start-up window
START_GLYPH = (104 + 8, 304 + 16 + 8, 104 + 64, 304 + 16 + 64)  # inside the button's frame


def lime(r, g, b):
    return g > 200 and r < 90 and b < 90


def navy(r, g, b):
    return b > 100 and r < 40 and g < 40


def dark_red(r, g, b):
    return 100 < r < 170 and g < 40 and b < 40


def silver(r, g, b):
    return abs(r - 192) < 14 and abs(g - 192) < 14 and abs(b - 192) < 14


def weight_grey(r, g, b):
    return abs(r - 128) < 10 and abs(g - 128) < 10 and abs(b - 128) < 10


class Session:
    def __init__(self, x, binary, workdir):
        self.x, self.binary, self.workdir = x, binary, workdir
        self.proc = None
        self.main = None
        self.origin = None

    # ---- program ----
    def launch(self):
        home = os.path.join(self.workdir, "home")
        os.makedirs(home, mode=0o700, exist_ok=True)
        self.proc = self.x.launch([self.binary], self.workdir,
                                  os.path.join(self.workdir, "program.log"),
                                  {"HOME": home, "XDG_CONFIG_HOME": home,
                                   "XDG_DATA_HOME": home, "XDG_RUNTIME_DIR": home})
        self.main = self.x.wait_window(MAIN, timeout=60)
        self.launched = time.monotonic()
        self.origin = self.client_origin()

    def client_origin(self):
        """The client area starts below the menu bar: the field is black from client row 8."""
        wx, wy, ww, wh = self.x.geometry(self.main)

        def found(shot):
            # A window mapped but not yet painted is black all over: the black field counts
            # only below the painted menu bar.
            painted = False
            for y in range(wy, wy + 80):
                black = (shot.pixel(wx + 200, y) == (0, 0, 0) and
                         shot.pixel(wx + 300, y) == (0, 0, 0))
                if black and painted:
                    return y
                painted = painted or not black
            return None

        shot = self.x.wait_screen(lambda s: found(s) is not None, timeout=30,
                                  what="the black output field")
        return wx, found(shot) - FIELD[1]

    def at(self, cx, cy):
        return self.origin[0] + cx, self.origin[1] + cy

    def click(self, cx, cy):
        self.x.click(*self.at(cx, cy))

    def field_rect(self):
        x0, y0 = self.at(FIELD[0], FIELD[1])
        return x0, y0, x0 + FIELD[2] - FIELD[0], y0 + FIELD[3] - FIELD[1]

    def dial_origin(self):
        width = self.x.geometry(self.main)[2]
        return self.at(width - DIAL_FROM_RIGHT[0], DIAL_FROM_RIGHT[1])

    def dial_rect(self):
        x0, y0 = self.dial_origin()
        return x0, y0, x0 + 113, y0 + 401

    def glyph(self, shot):
        return shot.region(self.rect(START_GLYPH))

    def rect(self, r):
        x0, y0 = self.at(r[0], r[1])
        return x0, y0, x0 + r[2] - r[0], y0 + r[3] - r[1]

    def lines_read(self, count, timeout=60):
        """Waits for the target to travel to the end of a line and back count times."""
        field = self.field_rect()
        for _ in range(count):
            for near_end in (True, False):
                def there(sh, near_end=near_end):
                    t = self.target_x(sh)
                    return t is not None and ((t > field[0] + 300) if near_end
                                              else (t < field[0] + 120))
                self.x.wait_screen(there, timeout=timeout,
                                   what="the target at the line's " + ("end" if near_end else "start"))

    def wait_exit(self, timeout=30):
        try:
            return self.proc.wait(timeout)
        except Exception:
            raise AssertionError(f"the program did not end within {timeout} s")

    # ---- menus: items of the menu bar are found as clusters of dark text ----
    def menu_bar_items(self):
        wx, wy, ww, _ = self.x.geometry(self.main)
        shot = self.x.shot()
        band = range(wy + 2, self.origin[1] - 2)
        cols = [any(sum(shot.pixel(x, y)) < 300 for y in band) for x in range(wx, wx + ww)]
        items, start, gap = [], None, 0
        for i, dark in enumerate(cols + [False] * 12):
            if dark:
                if start is None:
                    start = i
                gap = 0
            elif start is not None:
                gap += 1
                if gap > 8:
                    items.append((wx + (start + i - gap) // 2, (wy + self.origin[1]) // 2))
                    start = None
        return items

    def open_menu(self, index):
        """Opens a menu of the bar; returns the screen before it opened and the menu's place."""
        items = self.menu_bar_items()
        assert len(items) >= 5, f"menu bar items found: {items}"
        mx, my = items[index]
        below = (mx - 20, my + 12, mx + 200, my + 70)
        before = self.x.shot()
        self.x.click(mx, my)
        self.x.wait_screen(lambda sh: sh.region(below) != before.region(below), timeout=30,
                           what="the menu opening")
        return before, (mx, my)

    def open_file_through_dialog(self, path):
        before = set(self.x.find_windows("."))
        t0 = time.monotonic()
        self.click(*OPEN_BUTTON)
        dialog = wait_for(lambda: [w for w in self.x.find_windows(".") if w not in before],
                          timeout=30, what="the file dialog")[0]
        if os.environ.get("E2E_TRACE"):
            print(f"  dialog after {time.monotonic() - t0:.1f} s")
        # Keys typed before the dialog has the focus would go to the main window.
        wait_for(lambda: self.x.focused() == str(dialog), timeout=30,
                 what="the file dialog taking the focus")
        t = time.monotonic()
        self.x.type(path)
        self.x.key("Return")
        if os.environ.get("E2E_TRACE"):
            print(f"  typed in {time.monotonic() - t:.1f} s")
        self.x.wait_window(xsession_re(os.path.basename(path)), timeout=30)
        wait_for(lambda: dialog not in self.x.find_windows("."), timeout=30,
                 what="the file dialog closing")
        if os.environ.get("E2E_TRACE"):
            print(f"  dialog done after {time.monotonic() - t0:.1f} s")

    def target_x(self, shot):
        x0, y0, x1, y1 = shot.clip(self.field_rect())
        xs = [x for y in range(y0, y1, 2) for x in range(x0, x1, 2) if navy(*shot.pixel(x, y))]
        return sum(xs) / len(xs) if len(xs) > 30 else None


def xsession_re(text):
    return "".join("\\" + c if c in ".^$*+?()[]{}|\\" else c for c in text)


T0 = time.monotonic()


def check(cond, message):
    if not cond:
        raise AssertionError(message)
    print(f"ok [{time.monotonic() - T0:5.1f} s]:", message)


def make_book(path, lines, seed_word):
    words = ("утром над рекой стоял густой туман и старый паромщик долго смотрел на воду "
             "прежде чем оттолкнуть лодку от берега").split()
    with open(path, "w", encoding="utf-8") as f:
        for i in range(lines):
            f.write(" ".join(words[(i * 7 + k * 3) % len(words)] for k in range(11)))
            f.write(f" {seed_word}{i}\r\n")


def first_start(x, s, book, book2):
    s.launch()
    info = x.wait_window(START_INFO, timeout=30)
    delay = time.monotonic() - s.launched
    # Its timer runs in the loop, so a busy machine makes it later, never sooner.
    check(0.5 <= delay <= 30, f"the start-up window came {delay:.1f} s after the main window")
    ix, iy, _, _ = x.geometry(info)
    x.click(ix + OK_BUTTON[0], iy + OK_BUTTON[1])
    x.wait_window(START_INFO, gone=True, timeout=30)
    print("ok: OK closed the start-up window")

    # The second file first, so that it stands in the recent files later on.
    s.open_file_through_dialog(book2)
    s.open_file_through_dialog(book)
    check(book in x.window_name(s.main), "the caption names the file typed in the dialog")
    # The field shows where the file resumes, the target only once reading starts.
    shot = x.wait_screen(lambda sh: sh.count(s.field_rect(), lime) > 800, timeout=30,
                         what="the opened file's first screen before reading starts")
    check(shot.count(s.field_rect(), navy) < 20, "no target shows before reading starts")

    s.click(*START_BUTTON)
    field = s.field_rect()

    def at_line_start(sh):
        if sh.count(field, lime) < 800:
            return False
        tx = s.target_x(sh)
        return tx is not None and tx < field[0] + 120

    # Every line begins with the target at its left end, so a slow machine meets it again.
    shot = x.wait_screen(at_line_start, timeout=30,
                         what="lime text with the target at the start of a line")
    check(shot.count(field, navy) > 300, "the target's navy centre shows at the line's start")
    check(shot.count(field, dark_red) > 40, "the target shows its dark red rim")
    wait_for(lambda: (lambda t: t is not None and t > field[0] + 300)(s.target_x(x.shot())),
             timeout=30, what="the target moving to the line's end")
    print("ok: the target moved to the end of the line")
    s.lines_read(2)  # a few lines read at 120 beats per minute
    running_glyph = s.glyph(x.shot())

    # The stop is seen through the start button's glyph, which the program changes last of all
    # in a stop: the target hidden or the rod upright also show, for a moment, while it runs.
    s.click(*START_BUTTON)
    x.wait_screen(lambda sh: s.glyph(sh) != running_glyph, timeout=30,
                  what="the start button's glyph after stop")
    shot = x.shot()
    check(shot.count(s.field_rect(), navy) < 20, "the target is hidden after stop")
    dial = s.dial_rect()
    band = (dial[0] + 49, dial[1] + 150, dial[0] + 64, dial[1] + 340)
    check(shot.count(band, silver) > 600, "the pendulum is at rest upright after stop")
    # No frame of the swing may follow the stop: the dial stays as it is over several beats'
    # worth of swing frames.
    rest = shot.region(dial)
    t_rest = time.monotonic()
    while time.monotonic() - t_rest < 1.0:
        check_shot = x.shot()
        if check_shot.region(dial) != rest:
            check(False, f"the dial changed {time.monotonic() - t_rest:.2f} s after the stop")
    print("ok: stopped: the target is gone and the rod stands upright, without a later frame")

    # The weight's upper edge is 280 pixels above the pivot at 120 beats per minute: catch it
    # 10 pixels below its edge and pull it 40 pixels up, which slows the beat.
    def weight_top(sh):
        rows = [y for y in range(dial[1] + 20, dial[1] + 350)
                if sum(weight_grey(*sh.pixel(xx, y)) for xx in range(dial[0] + 40, dial[0] + 72)) > 6]
        return rows[0] - dial[1] if rows else None

    # Waited for, not read from one screenshot: a screenshot may fall between the requests that
    # carry one frame of the dial.
    seen = []
    try:
        x.wait_screen(lambda sh: (lambda t: seen.append(t) or (t is not None and abs(t - 117) < 8))(
            weight_top(sh)), timeout=10, what="the weight at rest")
    except AssertionError:
        pass
    before = seen[-1] if seen else None
    check(before is not None and abs(before - 117) < 8, f"the weight's edge at row {before}")
    px, py = dial[0] + 56, dial[1] + 127
    x.drag(px, py, px, py - 40)
    x.wait_screen(lambda sh: (lambda t: t is not None and t < before - 25)(weight_top(sh)),
                  timeout=20, what="the weight redrawn higher up")
    print("ok: the dragged weight stands higher")

    closed, (mx, my) = s.open_menu(3)  # Режим
    menu_shot = x.shot()
    x.key("Down", "Down", "Right")
    beside = (mx + 225, my + 30, mx + 300, my + 90)  # left of the dial, whose hint may show
    x.wait_screen(lambda sh: sh.region(beside) != menu_shot.region(beside), timeout=30,
                  what="the display mode submenu")
    x.key("Down", "Return")
    # Stopped, the window shows again what it showed before the menu opened.
    menu_area = (mx - 20, my + 12, mx + 300, my + 90)
    x.wait_screen(lambda sh: sh.region(menu_area) == closed.region(menu_area), timeout=30,
                  what="the menus closing")
    s.click(*START_BUTTON)
    shot_a = x.wait_screen(lambda sh: sh.count(s.field_rect(), lime) > 800, timeout=30,
                           what="the scrolling strip")
    x.wait_screen(lambda sh: sh.region(s.field_rect()) != shot_a.region(s.field_rect()),
                  timeout=30, what="the strip moving")
    print("ok: the strip moves while scrolling")
    s.lines_read(1)

    # Switch to the other file through the recent files and back: each choice keeps the place
    # of the file it leaves.
    for name in (book2, book):
        s.open_menu(0)  # Файл: Открыть, then the first recent file
        x.key("Down", "Down", "Return")
        x.wait_window(xsession_re(os.path.basename(name)) + " ", timeout=30)
    print("ok: the recent files switched to the other file and back")

    s.open_menu(0)
    x.key("Up", "Return")
    s.exit_asked = time.monotonic()
    rc = s.wait_exit(timeout=60)
    check(rc == 0, f"the program ended through the menu with code {rc}")


def main():
    binary = xsession.program_from_arguments()
    if binary is None:
        return 1

    def case(x, workdir):
        # Latin names: the typing tool cannot type every Cyrillic letter reliably.
        texts = os.path.join(workdir, "texts")
        os.makedirs(texts)
        book = os.path.join(texts, "book.txt")
        book2 = os.path.join(texts, "second.txt")
        make_book(book, 400, "first")
        make_book(book2, 50, "second")
        # Started from a folder without settings: they go to the XDG configuration folder.
        ini_path = os.path.join(workdir, "home", "ritmolek", "Ritmolek.ini")

        s = Session(x, binary, workdir)
        first_start(x, s, book, book2)
        ini = read_ini(ini_path)
        files, regim, face = ini.get("Files", {}), ini.get("Regim", {}), ini.get("Interfeis", {})
        check(files.get("PreviousFile") == book, f"PreviousFile is {files.get('PreviousFile')}")
        place_a = int(files.get("PreviousFilePozic", "0"))
        check(place_a > 0, f"the place reached ({place_a}) is kept")
        check(files.get("PreviousFile1") == book2, "the other file is the next recent one")
        check(face.get("Regim_skrol") == "1", "scrolling mode is saved")
        spid = int(regim.get("Spid", "0"))
        check(spid > 500 and spid <= 60000 // 60, f"the slower rate is saved (Spid={spid})")
        # The run lasted at least from its window showing to the exit command.
        span_a = int(s.exit_asked - s.launched)
        time_a = int(face.get("TimePrevedSeans", "0"))
        check(time_a >= max(span_a, 1), f"the running time is saved ({time_a} s, {span_a} s seen)")

        # Second start: the same file at its place.
        s2 = Session(x, binary, workdir)
        s2.launch()
        check(book in x.window_name(s2.main), "the second start reopens the file")
        info = x.wait_window(START_INFO, timeout=30)
        ix, iy, _, _ = x.geometry(info)
        x.click(ix + OK_BUTTON[0], iy + OK_BUTTON[1])
        x.wait_window(START_INFO, gone=True, timeout=30)
        s2.click(*START_BUTTON)
        x.wait_screen(lambda sh: sh.count(s2.field_rect(), lime) > 800, timeout=30,
                      what="text on the second start")
        s2.lines_read(2)
        s2.open_menu(0)
        x.key("Up", "Return")
        s2.exit_asked = time.monotonic()
        check(s2.wait_exit(timeout=60) == 0, "the second run ended through the menu")
        ini = read_ini(ini_path)
        place_b = int(ini.get("Files", {}).get("PreviousFilePozic", "0"))
        check(place_b > place_a, f"reading went on from the place ({place_a} -> {place_b})")
        time_b = int(ini.get("Interfeis", {}).get("TimePrevedSeans", "0"))
        span_b = int(s2.exit_asked - s2.launched)
        check(time_b >= time_a + max(span_b, 1),
              f"the total time grew ({time_a} -> {time_b}, {span_b} s seen)")

    return xsession.run_case(case, screenshot_on_failure=True)


if __name__ == "__main__":
    sys.exit(main())
