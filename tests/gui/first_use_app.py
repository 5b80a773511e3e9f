#!/usr/bin/python3
"""What a new user meets first, with the real program in the X display:

- scripts/run.sh started in the folder of a chromatogram with the file's
  relative name opens that file (the script runs from a copy of the checkout
  whose install and build steps do nothing and whose program is the built
  one), and the work log names the opened file; the program runs in its
  build folder, whose "Templates" the build fills with the report templates;
- a damaged journal at start-up: the user answers the error, the repair
  question and its result with Return, the program starts, and the work log
  has the repair with the name of the kept damaged file;
- a damaged chromatogram on the command line (opened once the main window
  shows): its one message ends the program, which fails its start, and the
  work log names the file as not opened.

Usage: first_use_app.py <talvero executable> <source folder> <sample.stg>"""
import os
import shutil
import stat
import subprocess
import sys
import tempfile
import time

from Xlib import X, XK, display
from Xlib.ext import xtest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from smoke_app import STUCK, close_window, find_window, find_windows, home_environment  # noqa: E402


def write_script(path, text):
    with open(path, "w") as f:
        f.write("#!/bin/sh\n" + text)
    os.chmod(path, stat.S_IRWXU)


def read_log(home):
    with open(os.path.join(home, "data", "talvero", "Talvero.log"), "rb") as f:
        return f.read().decode("cp1251")


def close_and_wait(proc, d, win):
    close_window(d, win)
    try:
        return proc.wait(timeout=STUCK)
    except subprocess.TimeoutExpired:
        proc.kill()
        return "did not end"


def width_of(win):
    """The window's width, or None once it is gone (a message box may close
    between the look for windows and this one)."""
    try:
        return win.get_geometry().width
    except Exception:
        return None


def press_return(d, win):
    win.set_input_focus(X.RevertToParent, X.CurrentTime)
    d.sync()
    time.sleep(0.3)
    code = d.keysym_to_keycode(XK.string_to_keysym("Return"))
    xtest.fake_input(d, X.KeyPress, code)
    xtest.fake_input(d, X.KeyRelease, code)
    d.sync()


def wait_for_main_window(proc, answer_boxes):
    """(display, main window or None, message boxes seen). The main window
    fills the screen; a smaller window of the program's title is a message
    box, answered with Return when answer_boxes is set, else the end of the
    wait (the program is killed)."""
    d = display.Display()
    width = d.screen().width_in_pixels
    pressed = {}  # message box -> when Return was last pressed in it
    deadline = time.time() + STUCK
    while time.time() < deadline and proc.poll() is None:
        win = find_window(d, proc.pid)
        shown = width_of(win) if win else None
        if shown is None:
            win = None
        elif shown >= 0.9 * width:
            return d, win, len(pressed)
        if win and not answer_boxes:
            proc.kill()
            return d, None, 1
        if win and time.time() - pressed.get(win.id, 0) > 3:
            pressed[win.id] = time.time()
            press_return(d, win)
        time.sleep(0.2)
    if proc.poll() is None:
        proc.kill()
    return d, None, len(pressed)


def run_script_opens_a_relative_file(exe, source, sample):
    with tempfile.TemporaryDirectory() as home:
        checkout = os.path.join(home, "checkout")
        os.makedirs(os.path.join(checkout, "scripts"))
        os.makedirs(os.path.join(checkout, "build", "release", "bin"))
        shutil.copy(os.path.join(source, "scripts", "run.sh"), os.path.join(checkout, "scripts"))
        write_script(os.path.join(checkout, "scripts", "install-deps.sh"), "")
        write_script(os.path.join(checkout, "scripts", "build.sh"), "")
        write_script(os.path.join(checkout, "build", "release", "bin", "talvero"), "exec '%s' \"$@\"\n" % exe)
        samples = os.path.join(home, "Пробы")
        os.makedirs(samples)
        shutil.copy(sample, os.path.join(samples, "проба 1.stg"))

        proc = subprocess.Popen([os.path.join(checkout, "scripts", "run.sh"), "проба 1.stg"],
                                env=home_environment(home), cwd=samples)
        d, win, boxes = wait_for_main_window(proc, answer_boxes=False)
        if not win or boxes:
            if proc.poll() is None:
                proc.kill()
            return "run.sh with a relative file name: %s" % ("a message box" if boxes else "no main window")
        # The file opens once the window shows.
        opened = ". Открыт файл " + os.path.join(samples, "проба 1.stg")
        deadline = time.time() + STUCK
        while opened not in read_log(home) and time.time() < deadline and proc.poll() is None:
            time.sleep(0.2)
        log = read_log(home)
        folder = os.readlink("/proc/%d/cwd" % proc.pid)
        rc = close_and_wait(proc, d, win)
        if folder != os.path.join(checkout, "build", "release"):
            return "run.sh started the program in %r, not in its build folder" % folder
        if opened not in log:
            return "the work log does not name the opened file %r: %r" % (opened, log)
        if rc != 0:
            return "program ended with %s" % rc
    return None


def damaged_journal_is_repaired_and_logged(exe):
    with tempfile.TemporaryDirectory() as home:
        journal = os.path.join(home, "data", "talvero", "Talvero.db")
        os.makedirs(os.path.dirname(journal))
        with open(journal, "wb") as f:
            f.write(b"\x5a" * 8192)
        proc = subprocess.Popen([exe], env=home_environment(home), cwd=home)
        d, main, boxes = wait_for_main_window(proc, answer_boxes=True)  # OK, "Да", OK
        if not main:
            return "the program did not start after the repair (exit code %s)" % proc.poll()
        rc = close_and_wait(proc, d, main)
        log = read_log(home)
        aside = [n for n in os.listdir(os.path.dirname(journal)) if n.startswith("Talvero.damaged-")]
        if len(aside) != 1 or boxes != 3:
            return "%d message boxes, damaged files kept: %r" % (boxes, aside)
        for line in (". Реставрация базы данных " + journal,
                     ". Реставрация базы данных завершена, повреждённый файл сохранён как "
                     + os.path.join(os.path.dirname(journal), aside[0])):
            if line not in log:
                return "the work log lacks %r: %r" % (line, log)
        if log.find(". Программа запущена") > log.find(". Реставрация базы данных"):
            return "the repair is logged before the start line: %r" % log
        if rc != 0:
            return "program ended with %s" % rc
    return None


def damaged_file_on_the_command_line_is_logged(exe):
    with tempfile.TemporaryDirectory() as home:
        damaged = os.path.join(home, "испорчена.stg")
        with open(damaged, "wb") as f:
            f.write(b"\xd0\xcf\x11\xe0" + b"\x00" * 600)
        proc = subprocess.Popen([exe, damaged], env=home_environment(home), cwd=home)
        # The message box (a window of the program's title smaller than the
        # main window) is answered; the program then ends by itself.
        d = display.Display()
        width = d.screen().width_in_pixels
        pressed = {}
        deadline = time.time() + STUCK
        while time.time() < deadline and proc.poll() is None:
            for win in find_windows(d, proc.pid):
                shown = width_of(win)
                if shown is not None and shown < 0.9 * width and time.time() - pressed.get(win.id, 0) > 3:
                    pressed[win.id] = time.time()
                    press_return(d, win)
            time.sleep(0.2)
        if proc.poll() is None:
            proc.kill()
            return "the program went on after the message on its damaged file"
        log = read_log(home)
        if len(pressed) != 1:
            return "%d message boxes for the damaged file" % len(pressed)
        if proc.returncode == 0:
            return "the start with a damaged file ended as a successful one"
        if "! Файл %s не открыт" % damaged not in log:
            return "the work log does not name the damaged file: %r" % log
    return None


def main():
    exe, source, sample = (os.path.abspath(a) for a in sys.argv[1:4])
    failures = [f for f in (run_script_opens_a_relative_file(exe, source, sample),
                            damaged_journal_is_repaired_and_logged(exe),
                            damaged_file_on_the_command_line_is_logged(exe)) if f]
    for f in failures:
        print(f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
