#!/usr/bin/python3
"""The install step and the installed program, as a user meets them:

- cmake --install into a fresh prefix (a folder of the user, no root) puts
  there the program with its library, report templates, style sheets, help
  pages, the desktop entry (desktop-file-validate finds nothing to say), the
  icons and the file types of *.stg and *.mtd, and refreshes that prefix's
  desktop and MIME databases: with the prefix's data folders, xdg-mime names
  the chromatogram and method types and the program as their default;
- xdg-open of a chromatogram, with the generic opener of xdg-utils (no
  desktop named), starts the installed program from the desktop entry, and
  the program shows the chromatogram;
- the installed program, started from an unrelated folder in a fresh home,
  runs the journal reports by date and by sampling point from its menus, as
  a screen reader sees them (their modal dialogs answered with keys in the X
  display): each opens its report window and none says that its template
  could not be read.

Usage: install_app.py <build folder> <sample.stg>"""
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from smoke_app import STUCK  # noqa: E402


def run(args, env=None):
    done = subprocess.run(args, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                          timeout=STUCK)
    return done.returncode, done.stdout.strip()


CHROMATOGRAM = "проба 1.stg"


def session_environment(env, share, work):
    """A desktop session of the prefix with no desktop named: its data folders
    come first, and xdg-open is the generic one of xdg-utils."""
    xdg = dict(env)
    xdg.update({"XDG_DATA_DIRS": share + ":/usr/share", "XDG_DATA_HOME": os.path.join(work, "data-home"),
                "XDG_CONFIG_HOME": os.path.join(work, "config-home"), "XDG_CONFIG_DIRS": "/etc/xdg"})
    for var in ("XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID", "DE"):
        xdg.pop(var, None)
    return xdg


def check_install(build, prefix, work, sample):
    env = dict(os.environ)
    env.pop("DESTDIR", None)
    rc, out = run(["cmake", "--install", build, "--prefix", prefix], env)
    if rc != 0:
        return "cmake --install failed: %s" % out
    share = os.path.join(prefix, "share")
    for part in ("bin/talvero", "share/talvero/Templates/date.rpt", "share/talvero/Templates/place.rpt",
                 "share/talvero/Templates/parametr.rpt", "share/talvero/Templates/report.rpt",
                 "share/talvero/install/_Templates/Report.xsl", "share/talvero/Help/index.html",
                 "share/talvero/Help/Html/Prgwindow.html", "share/talvero/Help/style.css",
                 "share/applications/org.orvanix.Talvero.desktop", "share/mime/packages/org.orvanix.Talvero.xml",
                 "share/icons/hicolor/scalable/apps/org.orvanix.Talvero.svg",
                 "share/icons/hicolor/scalable/mimetypes/application-x-talvero-chromatogram.svg",
                 "share/icons/hicolor/scalable/mimetypes/application-x-talvero-method.svg",
                 "share/mime/mime.cache", "share/applications/mimeinfo.cache"):
        if not os.path.isfile(os.path.join(prefix, part)):
            return "not installed: %s" % part
    program = os.path.join(prefix, "bin", "talvero")
    if not os.access(program, os.X_OK):
        return "the program is not executable"
    # Its library from the prefix, not from the build.
    rc, out = run(["ldd", program])
    line = next((l for l in out.splitlines() if "libmensor" in l), "")
    found = line.split("=>")[-1].split("(")[0].strip()
    if not found or not os.path.realpath(found).startswith(os.path.realpath(os.path.join(prefix, "lib")) + "/"):
        return "the installed program takes its library from elsewhere: %r" % line

    entry = os.path.join(share, "applications", "org.orvanix.Talvero.desktop")
    rc, out = run(["desktop-file-validate", entry])
    if rc != 0 or out:
        return "desktop-file-validate: %s" % out
    with open(entry, encoding="utf-8") as f:
        text = f.read()
    # (The generic xdg-open takes the first word of Exec for the program as it
    # stands, quotes and all: a path that needs no quotes has none.)
    if "\nExec=%s %%F\n" % program not in text:
        return "the desktop entry does not start the installed program: %r" % text

    # The prefix's data folders as a desktop session of that prefix has them.
    xdg = session_environment(env, share, work)
    files = os.path.join(work, "файлы")
    os.makedirs(files)
    chromatogram = os.path.join(files, CHROMATOGRAM)
    shutil.copy(sample, chromatogram)
    method = os.path.join(files, "Бензин.mtd")
    with open(method, "wb") as f:
        f.write(b"\x00" * 64)
    for path, wanted in ((chromatogram, "application/x-talvero-chromatogram"),
                         (method, "application/x-talvero-method")):
        rc, out = run(["xdg-mime", "query", "filetype", path], xdg)
        if rc != 0 or out != wanted:
            return "xdg-mime query filetype %s: %r, not %s" % (os.path.basename(path), out, wanted)
        rc, out = run(["xdg-mime", "query", "default", wanted], xdg)
        if rc != 0 or out != "org.orvanix.Talvero.desktop":
            return "xdg-mime query default %s: %r" % (wanted, out)
    return None


def journal_reports_from_an_unrelated_folder(program, work):
    import atspi_app as a11y
    home = os.path.join(work, "home")
    elsewhere = os.path.join(work, "где-то")
    os.makedirs(home)
    os.makedirs(elsewhere)
    with a11y.AccessibleProgram(program, home, cwd=elsewhere) as p:
        if p.error:
            return "the installed program: " + p.error
        app = p.app
        # (The component's report needs a component of the journal to choose;
        # the fresh journal has none, and its dialog refuses an empty choice.)
        reports = ((["База данных", "Отчёт для", "даты"], "Отчёт для даты"),
                   (["База данных", "Отчёт для", "точки отбора"], "Отчёт для точки отбора"))
        for path, title in reports:
            if not a11y.menu_path(app, path):
                return "no menu item %s" % " → ".join(path)
            # A modal dialog keeps the program from answering the accessibility
            # bus: the dialog is seen and answered in the X display, as keys.
            dialog = a11y.wait_for(lambda: x_window(p.display, p.proc.pid, title))
            if not dialog:
                return "the dialog %r did not open" % title
            press_keys(p.display, dialog, ["Return"])

            # The report's window, or a message box that says why not.
            def outcome():
                if x_window(p.display, p.proc.pid, "Талверо", small=True):
                    return "a message box"
                if x_window(p.display, p.proc.pid, title):
                    return None
                return "window" if title in a11y.page_tabs(app) else None
            seen = a11y.wait_for(outcome)
            if seen != "window":
                return "%s, started from %s: %s" % (title, elsewhere, seen)
            # Closed again (Ctrl+W), so that the main window's menus come back.
            press_keys(p.display, p.window, ["Control_L+w"])
            if not a11y.wait_for(lambda: not a11y.page_tabs(app)):
                return "the report window %r did not close" % title
        return p.close()


def opened_by_the_generic_opener(prefix, work):
    """xdg-open of the installed chromatogram in the desktop session of the
    prefix with no desktop named: the generic opener starts the program from
    the desktop entry, and the running program shows the chromatogram."""
    import atspi_app as a11y
    home = os.path.join(work, "opener-home")
    os.makedirs(home)
    saved = dict(os.environ)
    os.environ.clear()
    os.environ.update(session_environment(saved, os.path.join(prefix, "share"), work))
    # (The program's home folder is its own, as a user's.)
    os.environ["XDG_DATA_HOME"] = os.path.join(home, "data")
    chromatogram = os.path.join(work, "файлы", CHROMATOGRAM)
    try:
        with a11y.AccessibleProgram("xdg-open", home, cwd=home, args=[chromatogram]) as p:
            if p.error:
                status = p.proc.poll() if p.proc else None
                return "xdg-open %s (status %s): %s" % (CHROMATOGRAM, status, p.error)
            shown = a11y.wait_for(lambda: [t for t in a11y.page_tabs(p.app) if t.startswith("проба 1")])
            if not shown:
                return "the program xdg-open started does not show %s: %r" % (CHROMATOGRAM, a11y.page_tabs(p.app))
            return p.close()
    finally:
        os.environ.clear()
        os.environ.update(saved)


def x_window(d, pid, title, small=False):
    """The program's viewable X window of that title (small: not the main
    window, which fills the screen), or None."""
    from Xlib import X
    net_name = d.intern_atom("_NET_WM_NAME")
    net_pid = d.intern_atom("_NET_WM_PID")
    utf8 = d.intern_atom("UTF8_STRING")
    width = d.screen().width_in_pixels
    stack = [d.screen().root]
    while stack:
        w = stack.pop()
        try:
            prop = w.get_full_property(net_name, utf8)
            owner = w.get_full_property(net_pid, X.AnyPropertyType)
            if (prop and prop.value.decode("utf-8") == title and owner and owner.value[0] == pid
                    and w.get_attributes().map_state == X.IsViewable
                    and (not small or w.get_geometry().width < 0.9 * width)):
                return w
            stack.extend(w.query_tree().children)
        except Exception:
            continue
    return None


def press_keys(d, win, keys):
    """Gives the window the focus and presses the keys (X key names, or
    single Latin letters) one after the other."""
    import time
    from Xlib import X, XK
    from Xlib.ext import xtest
    win.set_input_focus(X.RevertToParent, X.CurrentTime)
    d.sync()
    time.sleep(0.3)
    for key in keys:
        # "Control_L+w": the modifier held while the key is pressed.
        codes = [d.keysym_to_keycode(XK.string_to_keysym(k)) for k in key.split("+")] if len(key) > 1 else \
            [d.keysym_to_keycode(XK.string_to_keysym(key))]
        for code in codes:
            xtest.fake_input(d, X.KeyPress, code)
        for code in reversed(codes):
            xtest.fake_input(d, X.KeyRelease, code)
        d.sync()
        time.sleep(0.05)


def main():
    if len(sys.argv) > 3 and sys.argv[1] == "--opener":
        # In a process of its own: the accessibility bus a process has seen
        # first stays its bus, and each program start has a bus of its own.
        failure = opened_by_the_generic_opener(sys.argv[2], sys.argv[3])
        if failure:
            print(failure)
        return 1 if failure else 0
    build, sample = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    with tempfile.TemporaryDirectory() as work:
        # (xdg-mime cuts its data folders at blanks: a prefix without one.)
        prefix = os.path.join(work, "программа")
        failure = check_install(build, prefix, work, sample)
        if not failure and subprocess.run([sys.executable, os.path.abspath(__file__), "--opener", prefix,
                                           work]).returncode != 0:
            failure = "xdg-open of %s: see above" % CHROMATOGRAM
        if not failure:
            failure = journal_reports_from_an_unrelated_folder(os.path.join(prefix, "bin", "talvero"), work)
    if failure:
        print(failure)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
