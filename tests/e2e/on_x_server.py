# SPDX-License-Identifier: GPL-3.0-or-later
"""Runs a test program on a private X server (the xcb platform), for tests of what only a real
display server shows. Its exit status is the program's; without an X server, a skip (a failure
in CI)."""

import shutil
import subprocess
import sys

import xsession


def main():
    binary = xsession.program_from_arguments()
    if binary is None:
        return 1
    x = xsession.started_session()
    workdir = xsession.temp_workdir()
    try:
        return subprocess.run([binary], cwd=workdir, env=x.program_env(workdir),
                              timeout=120).returncode
    finally:
        x.stop()
        shutil.rmtree(workdir, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
