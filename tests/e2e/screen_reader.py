#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""What a screen reader gets from the real program, through AT-SPI on a private session bus.

The program resumes a book; reading is started and stopped with the buttons' AT-SPI actions,
found by their names. Then every object that shows in the main window and in the settings dialog
must have a name, the dial and the book say their values, and the field's text, read through
AT-SPI's text interface, is the file's words in order. The tree is printed, as a screen reader
would walk it.

Usage: screen_reader.py --binary build/ritmolek
"""

import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
MARK = "RITMOLEK_E2E_PRIVATE_BUS"


def reexec():
    """pyatspi comes with the system's Python; the test runs on a session bus of its own."""
    sys.path.insert(0, HERE)
    import xsession  # noqa: E402
    python = sys.executable
    try:
        import pyatspi  # noqa: F401
    except ImportError:
        python = "/usr/bin/python3"
        if subprocess.run([python, "-c", "import pyatspi"], capture_output=True).returncode:
            xsession.skip_or_fail("pyatspi (python3-pyatspi) is not installed")
    if os.environ.get(MARK) and python == sys.executable:
        return
    runner = [] if os.environ.get(MARK) else ["dbus-run-session", "--"]
    if runner and subprocess.run(["which", "dbus-run-session"], capture_output=True).returncode:
        xsession.skip_or_fail("dbus-run-session is not installed")
    env = dict(os.environ, **{MARK: "1"})
    sys.exit(subprocess.run(runner + [python, os.path.abspath(__file__)] + sys.argv[1:],
                            env=env).returncode)


if __name__ == "__main__":
    reexec()

sys.path.insert(0, HERE)
import pyatspi  # noqa: E402
import xsession  # noqa: E402
from xsession import wait_for  # noqa: E402

MAIN = "^Ритмолек "


def app_named(name):
    desktop = pyatspi.Registry.getDesktop(0)
    for a in desktop:
        if a is not None and a.name == name:
            return a
    return None


def walk(o):
    yield o
    for c in o:
        if c is not None:
            yield from walk(c)


def shows(o):
    return o.getState().contains(pyatspi.STATE_VISIBLE)


def text_of(o):
    try:
        t = o.queryText()
    except NotImplementedError:
        return None
    return t.getText(0, t.characterCount)


def dump(o, depth=0):
    """The tree below o as lines, the objects that show only."""
    lines = []
    if not shows(o):
        return lines
    line = f"{'  ' * depth}[{o.getRoleName()}] {o.name!r}"
    if o.description:
        line += f" — {o.description!r}"
    t = text_of(o)
    if t is not None and o.getRole() != pyatspi.ROLE_TEXT:
        line += f" text={t!r}"
    lines.append(line)
    for c in o:
        if c is not None:
            lines += dump(c, depth + 1)
    return lines


def nameless(root):
    return [f"[{o.getRoleName()}] under {o.parent.name!r}" for o in walk(root)
            if shows(o) and not o.name.strip() and o.getRole() != pyatspi.ROLE_SEPARATOR]


def find(root, role, name):
    for o in walk(root):
        if o.getRole() == role and o.name == name and shows(o):
            return o
    return None


def press(o):
    o.queryAction().doAction(0)


def main():
    binary = xsession.program_from_arguments()
    if binary is None:
        return 1
    words = [f"слово{i}" for i in range(4000)]

    def case(x, workdir):
        book = os.path.join(workdir, "book.txt")
        with open(book, "w", encoding="utf-8") as f:
            for i, w in enumerate(words):
                f.write(w + ("\n" if i % 9 == 8 else " "))
        with open(os.path.join(workdir, "Ritmolek.ini"), "w", encoding="utf-8") as f:
            f.write(f"[Files]\nPreviousFile={book}\nPreviousFilePozic=0\n"
                    "[Interfeis]\nFormStartInfo=0\n")
        home = os.path.join(workdir, "home")
        os.makedirs(home, mode=0o700)
        x.launch([binary], workdir, os.path.join(workdir, "program.log"),
                 {"HOME": home, "XDG_CONFIG_HOME": home, "XDG_RUNTIME_DIR": home,
                  "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1"})
        x.wait_window(MAIN, timeout=20)
        app = wait_for(lambda: app_named("ritmolek"), timeout=20, what="the program on AT-SPI")
        frame = wait_for(lambda: next((f for f in app if f and f.name.startswith("Ритмолек ")),
                                      None), what="the main window on AT-SPI")

        press(wait_for(lambda: find(frame, pyatspi.ROLE_PUSH_BUTTON, "Старт"),
                       what="a button named Старт"))
        press(wait_for(lambda: find(frame, pyatspi.ROLE_PUSH_BUTTON, "Стоп"),
                       what="the button named Стоп once reading runs"))
        wait_for(lambda: find(frame, pyatspi.ROLE_PUSH_BUTTON, "Старт"), what="reading stopped")
        field = wait_for(lambda: next((o for o in walk(frame) if shows(o) and text_of(o)), None),
                         what="an object with the field's text")
        print("\n".join(dump(frame)))

        missing = nameless(frame)
        assert not missing, f"nameless in the main window: {missing}"
        shown = text_of(field).split()
        assert shown and shown == words[:len(shown)], f"the field reads {shown[:12]}..."
        assert field.name, "the field is named"
        dial = next(o for o in walk(frame) if o.getRole() == pyatspi.ROLE_DIAL)
        assert re.fullmatch(r"Метроном, \d+ удар(а|ов)? в минуту", dial.description), \
            dial.description
        progress = next(o for o in walk(frame) if o.getRole() == pyatspi.ROLE_PROGRESS_BAR)
        assert re.fullmatch(r"Прочитано \d+ %", progress.description), progress.description

        # The menu item's action returns when the dialog closes: it is pressed from elsewhere.
        presser = subprocess.Popen([sys.executable, "-c", (
            "import pyatspi, sys\n"
            "d = pyatspi.Registry.getDesktop(0)\n"
            "app = next(a for a in d if a and a.name == 'ritmolek')\n"
            "def walk(o):\n"
            "    yield o\n"
            "    for c in o:\n"
            "        if c is not None: yield from walk(c)\n"
            "m = next(o for o in walk(app) if o.getRole() == pyatspi.ROLE_MENU_ITEM\n"
            "         and o.name == 'Все настройки ')\n"
            "m.queryAction().doAction(0)\n")])
        try:
            dialog = wait_for(lambda: next((f for f in app if f and f.name == "Настройки"
                                            and shows(f)), None), what="the settings dialog")
            wait_for(lambda: find(dialog, pyatspi.ROLE_PUSH_BUTTON, "Отмена"),
                     what="the dialog's buttons")
            print("\n".join(dump(dialog)))
            missing = nameless(dialog)
            assert not missing, f"nameless in the settings dialog: {missing}"
            press(find(dialog, pyatspi.ROLE_PUSH_BUTTON, "Отмена"))
            presser.wait(20)
        finally:
            if presser.poll() is None:
                presser.kill()
        print(f"ok: every object named; the field reads {len(shown)} words of the file")

    return xsession.run_case(case)


if __name__ == "__main__":
    sys.exit(main())
