# SPDX-License-Identifier: GPL-3.0-or-later
"""A private X server and the means to drive a program on it as a user does.

Starts Xvfb on a display it picks itself, runs the program in a working directory, finds
windows by name with xdotool, clicks and types, and reads the screen as raw RGB through
ImageMagick's import. Every wait polls with a deadline; nothing sleeps a fixed time to
let the program catch up.
"""

import argparse
import os
import re
import select
import shutil
import subprocess
import sys
import tempfile
import time

SKIP = 77  # CTest's SKIP_RETURN_CODE


class Unavailable(Exception):
    """No X server (or no driving tool) on this machine."""


def skip_or_fail(reason):
    """Without an X server the tests cannot run: a skip here, a failure in CI."""
    if os.environ.get("CI", "").lower() == "true":
        print(f"FAIL: end-to-end tests cannot run in CI: {reason}")
        sys.exit(1)
    print(f"SKIP: end-to-end tests skipped: {reason}")
    sys.exit(SKIP)


class Screen:
    """One screenshot: width x height RGB pixels."""

    def __init__(self, width, height, data):
        self.width, self.height, self.data = width, height, data

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return self.data[i], self.data[i + 1], self.data[i + 2]

    def count(self, rect, pred):
        x0, y0, x1, y1 = self.clip(rect)
        n = 0
        for y in range(y0, y1):
            row = y * self.width
            for x in range(x0, x1):
                i = (row + x) * 3
                if pred(self.data[i], self.data[i + 1], self.data[i + 2]):
                    n += 1
        return n

    def clip(self, rect):
        x0, y0, x1, y1 = rect
        return (max(0, x0), max(0, y0), min(self.width, x1), min(self.height, y1))

    def region(self, rect):
        x0, y0, x1, y1 = self.clip(rect)
        return b"".join(
            self.data[(y * self.width + x0) * 3:(y * self.width + x1) * 3] for y in range(y0, y1))

    def save_png(self, path):
        subprocess.run(["convert", "-size", f"{self.width}x{self.height}", "-depth", "8",
                        "rgb:-", path], input=self.data, check=False)


class XSession:
    def __init__(self, width=1280, height=900):
        self.width, self.height = width, height
        self.xvfb = None
        self.display = None
        self.apps = []
        self._mapped = set()  # letters given a key of their own (map_letters)

    # ---- server ----
    def start(self):
        for tool in ("Xvfb", "xdotool", "import"):
            if shutil.which(tool) is None:
                raise Unavailable(f"{tool} is not installed")
        read_fd, write_fd = os.pipe()
        try:
            self.xvfb = subprocess.Popen(
                ["Xvfb", "-displayfd", str(write_fd), "-screen", "0",
                 f"{self.width}x{self.height}x24", "-nolisten", "tcp", "-noreset"],
                pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        except OSError as e:
            raise Unavailable(f"Xvfb could not be started: {e}")
        os.close(write_fd)
        # Xvfb writes its display number when it is ready; an end of file means it quit.
        number = b""
        deadline = time.monotonic() + 20
        while not number.endswith(b"\n"):
            remaining = deadline - time.monotonic()
            if remaining <= 0 or not select.select([read_fd], [], [], remaining)[0]:
                break
            chunk = os.read(read_fd, 16)
            if not chunk:
                break
            number += chunk
        os.close(read_fd)
        if not number.strip():
            err = b""
            if self.xvfb.poll() is not None:
                err = self.xvfb.stderr.read() or b""
            self.stop()
            raise Unavailable("Xvfb did not start: " + err.decode(errors="replace")[-300:])
        self.display = ":" + number.decode().strip()
        return self

    def stop(self):
        for app in self.apps:
            if app.poll() is None:
                app.kill()
                app.wait()
        self.apps = []
        if self.xvfb and self.xvfb.poll() is None:
            self.xvfb.terminate()
            try:
                self.xvfb.wait(5)
            except subprocess.TimeoutExpired:
                self.xvfb.kill()
        self.xvfb = None

    def env(self, extra=None):
        env = dict(os.environ)
        env["DISPLAY"] = self.display
        env["QT_QPA_PLATFORM"] = "xcb"
        env.pop("WAYLAND_DISPLAY", None)
        if extra:
            env.update(extra)
        return env

    def run(self, *args, check=True, timeout=20):
        r = subprocess.run(list(args), env=self.env(), capture_output=True, timeout=timeout)
        if check and r.returncode != 0:
            raise RuntimeError(f"{args} failed: {r.stderr.decode(errors='replace')}")
        return r.stdout.decode(errors="replace")

    def launch(self, argv, cwd, log_path, extra_env=None):
        log = open(log_path, "ab")
        p = subprocess.Popen(argv, cwd=cwd, env=self.program_env(cwd, extra_env), stdout=log,
                             stderr=log)
        self.apps.append(p)
        return p

    def program_env(self, cwd, extra_env=None):
        """The environment of a program run on this server from the folder cwd."""
        env = self.env(extra_env)
        # The X keyboard library hands strndup buffers that end at the given length without a
        # NUL; the strict check reads on to a NUL that is not there. The bound is legal C, so
        # only that check is relaxed for the program on X; every other sanitizer check stays.
        if "strict_string_checks=1" in env.get("ASAN_OPTIONS", ""):
            env["ASAN_OPTIONS"] = env["ASAN_OPTIONS"].replace("strict_string_checks=1",
                                                              "strict_string_checks=0")
        # On X the program also loads the session bus library; its process-long allocations
        # are added to whatever suppressions the run already uses.
        lsan = env.get("LSAN_OPTIONS", "")
        m = re.search(r"suppressions=([^:]+)", lsan)
        if m:
            merged = os.path.join(cwd, ".lsan.supp")
            with open(merged, "w") as out:
                for src in (m.group(1), os.path.join(os.path.dirname(__file__), "lsan_x11.supp")):
                    with open(src) as f:
                        out.write(f.read() + "\n")
            env["LSAN_OPTIONS"] = lsan.replace(m.group(0), "suppressions=" + merged)
        return env

    # ---- windows ----
    def find_windows(self, name):
        out = self.run("xdotool", "search", "--onlyvisible", "--name", name, check=False)
        return [int(w) for w in out.split()]

    def wait_window(self, name, timeout=15, gone=False):
        state = "close" if gone else "appear"
        if gone:
            wait_for(lambda: not self.find_windows(name), timeout, f"window '{name}' to {state}")
            return None
        return wait_for(lambda: self.find_windows(name), timeout,
                        f"window '{name}' to {state}")[0]

    def window_name(self, wid):
        return self.run("xdotool", "getwindowname", str(wid), check=False).strip()

    def geometry(self, wid):
        out = self.run("xdotool", "getwindowgeometry", "--shell", str(wid))
        vals = dict(line.split("=", 1) for line in out.split() if "=" in line)
        return int(vals["X"]), int(vals["Y"]), int(vals["WIDTH"]), int(vals["HEIGHT"])

    # ---- input ----
    # No --sync: when the pointer already stands there, xdotool waits for a motion that never
    # comes (15 s). One invocation keeps the move and the click in order.
    def click(self, x, y, button=1):
        self.run("xdotool", "mousemove", str(x), str(y), "click", str(button))

    def drag(self, x0, y0, x1, y1, steps=12):
        self.run("xdotool", "mousemove", str(x0), str(y0), "mousedown", "1")
        for i in range(1, steps + 1):
            x = x0 + (x1 - x0) * i // steps
            y = y0 + (y1 - y0) * i // steps
            self.run("xdotool", "mousemove", str(x), str(y))
        self.run("xdotool", "mouseup", "1")

    def focused(self):
        r = subprocess.run(["xdotool", "getwindowfocus"], env=self.env(), capture_output=True,
                           text=True, timeout=20)
        return r.stdout.strip()

    def focus(self, wid):
        self.run("xdotool", "windowactivate", str(wid), check=False)
        self.run("xdotool", "windowfocus", str(wid), check=False)

    def key(self, *keys, wid=None):
        args = ["xdotool", "key", "--delay", "40"]
        if wid is not None:
            args += ["--window", str(wid)]
        self.run(*args, *keys)

    def map_letters(self, text):
        """Gives each letter of text that no key types a spare key of its own. Left to itself,
        xdotool lends one key to such letters in turn, and a program slow to read the new
        keyboard map can take a letter for the one before or lose it."""
        wanted = [c for c in dict.fromkeys(text) if ord(c) > 127 and c not in self._mapped]
        if not wanted or shutil.which("xmodmap") is None:
            return
        table = self.run("xmodmap", "-pke").splitlines()
        spare = [int(line.split()[1]) for line in table if len(line.split()) <= 3]
        exprs = []
        for code, c in zip(spare, wanted):
            exprs += ["-e", f"keycode {code} = U{ord(c):04X}"]
            self._mapped.add(c)
        self.run("xmodmap", *exprs)

    def type(self, text, wid=None):
        self.map_letters(text)
        args = ["xdotool", "type", "--delay", "15"]
        if wid is not None:
            args += ["--window", str(wid)]
        self.run(*args, text)

    # ---- screen ----
    def shot(self):
        r = subprocess.run(["import", "-window", "root", "-depth", "8", "rgb:-"],
                           env=self.env(), capture_output=True, timeout=30)
        if r.returncode != 0 or len(r.stdout) != self.width * self.height * 3:
            raise RuntimeError("screenshot failed: " + r.stderr.decode(errors="replace"))
        return Screen(self.width, self.height, r.stdout)

    def wait_screen(self, pred, timeout=10, what="the expected picture"):
        return wait_for(lambda: (lambda shot: shot if pred(shot) else None)(self.shot()),
                        timeout, what)


def started_session():
    """A private X server for a test; without one, the test's skip (a failure in CI)."""
    x = XSession()
    try:
        x.start()
    except Unavailable as e:
        skip_or_fail(str(e))
    return x


def wait_for(pred, timeout=10, what="the condition"):
    """Polls pred until it gives something true, which it returns; fails at the deadline. The
    program's state shows only in the X server (windows, pixels) or in files, which give no
    event to block on, so it is looked at again every few hundredths of a second."""
    deadline = time.monotonic() + timeout
    while True:
        v = pred()
        if v:
            return v
        if time.monotonic() >= deadline:
            raise AssertionError(f"{what} did not hold within {timeout} s")
        time.sleep(0.05)


def read_ini(path):
    """Sections of a settings file as {section: {key: value}} (names as written)."""
    sections = {}
    current = None
    try:
        text = open(path, "rb").read().decode("utf-8", errors="replace")
    except FileNotFoundError:
        return sections
    for line in text.lstrip("\ufeff").splitlines():
        line = line.strip()
        m = re.match(r"^\[(.*)\]$", line)
        if m:
            current = sections.setdefault(m.group(1), {})
        elif "=" in line and current is not None:
            k, v = line.split("=", 1)
            current[k.strip()] = v.strip()
    return sections


def temp_workdir(prefix="ritmolek-e2e-"):
    return tempfile.mkdtemp(prefix=prefix)


def run_case(body, screenshot_on_failure=False):
    """Runs body(x, workdir) on a private X server in a scratch folder and returns the exit
    status. A failed check prints the end of every program.log below the folder, which is kept
    for a look (and a screenshot of the server, if asked)."""
    x = started_session()
    workdir = temp_workdir()
    ok = False
    try:
        body(x, workdir)
        ok = True
    except AssertionError as e:
        print(f"FAIL: {e}")
        if screenshot_on_failure:
            try:
                out = os.path.join(os.environ.get("E2E_ARTIFACTS", workdir), "failure.png")
                x.shot().save_png(out)
                print(f"screenshot: {out}")
            except Exception as e2:  # the report above is what matters
                print(f"(no screenshot: {e2})")
        for root, _, names in os.walk(workdir):
            if "program.log" in names:
                with open(os.path.join(root, "program.log"), errors="replace") as log:
                    print("program output:\n" + log.read()[-3000:])
    finally:
        x.stop()
        if ok:
            shutil.rmtree(workdir, ignore_errors=True)
    return 0 if ok else 1


def program_from_arguments():
    """The program under test, from --binary; None (after saying so) when it is not there."""
    ap = argparse.ArgumentParser()
    ap.add_argument("--binary", required=True)
    binary = os.path.abspath(ap.parse_args().binary)
    if not os.access(binary, os.X_OK):
        print(f"FAIL: no program at {binary}")
        return None
    return binary
