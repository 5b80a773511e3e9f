#!/usr/bin/python3
"""The install step and the installed program, as a user meets them:

- cmake --install into a fresh prefix (a folder of the user, no root) puts
  there the program with its library, report templates, style sheets, help
  pages, the desktop entry (desktop-file-validate finds nothing to say), the
  icons and the file types of *.stg and *.mtd, and refreshes that prefix's
  desktop and MIME databases: with the prefix's data folders, xdg-mime names
  the chromatogram and method types and the program as their default;
- the installed program, started from an unrelated folder in a fresh home,
  runs each journal report (date, sampling point, component) from its menus,
  as a screen reader sees them: each opens its report window and none
  says that its template could not be read.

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
    if os.path.join(prefix, "lib") not in line:
        return "the installed program takes its library from elsewhere: %r" % line

    entry = os.path.join(share, "applications", "org.orvanix.Talvero.desktop")
    rc, out = run(["desktop-file-validate", entry])
    if rc != 0 or out:
        return "desktop-file-validate: %s" % out
    with open(entry, encoding="utf-8") as f:
        text = f.read()
    if 'Exec="%s" %%F' % program not in text:
        return "the desktop entry does not start the installed program: %r" % text

    # The prefix's data folders as a desktop session of that prefix has them.
    xdg = dict(env)
    xdg.update({"XDG_DATA_DIRS": share + ":/usr/share", "XDG_DATA_HOME": os.path.join(work, "data-home"),
                "XDG_CONFIG_HOME": os.path.join(work, "config-home"), "XDG_CONFIG_DIRS": "/etc/xdg"})
    for var in ("XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID"):
        xdg.pop(var, None)
    files = os.path.join(work, "файлы")
    os.makedirs(files)
    chromatogram = os.path.join(files, "проба 1.stg")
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
        reports = ((["База данных", "Отчёт для", "даты"], "Отчёт для даты", None),
                   (["База данных", "Отчёт для", "точки отбора"], "Отчёт для точки отбора", None),
                   (["База данных", "Отчёт для", "компонента"], "Отчёт для параметра", "Метан"))
        for path, title, component in reports:
            if not a11y.menu_path(app, path):
                return "no menu item %s" % " → ".join(path)
            dialog = a11y.wait_for(lambda: a11y.find(app, "dialog", title))
            if not dialog:
                return "the dialog %r did not open: %r" % (title, a11y.frames(app))
            if component:
                texts = [n for n in a11y.walk(dialog) if a11y.role_of(n) == "text"]
                if len(texts) < 2:
                    return "the dialog %r has no component field" % title
                texts[1].get_editable_text_iface().set_text_contents(component)
            # The stock button, in Latin or in Cyrillic letters as the toolkit translates it.
            ok = a11y.find(dialog, "push button", "OK") or a11y.find(dialog, "push button", "ОК")
            if not ok or not a11y.click(ok):
                return "no OK in %r" % title

            # The report's window, or a message box that says why not.
            def outcome():
                if title in a11y.page_tabs(app) or title in a11y.frames(app):
                    return "window"
                for node in a11y.walk(app, limit=6):
                    if a11y.role_of(node) in ("alert", "dialog") and a11y.name_of(node) == "Талверо":
                        words = " ".join(a11y.name_of(n) for n in a11y.walk(node) if a11y.role_of(n) == "label")
                        return "message: " + words
                return None
            seen = a11y.wait_for(outcome)
            if seen != "window":
                return "%s from %s: %s" % (title, elsewhere, seen)
        return p.close()


def main():
    build, sample = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    with tempfile.TemporaryDirectory() as work:
        # (xdg-mime cuts its data folders at blanks: a prefix without one.)
        prefix = os.path.join(work, "программа")
        failure = check_install(build, prefix, work, sample)
        if not failure:
            failure = journal_reports_from_an_unrelated_folder(os.path.join(prefix, "bin", "talvero"), work)
    if failure:
        print(failure)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
