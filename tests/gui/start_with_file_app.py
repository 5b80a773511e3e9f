#!/usr/bin/python3
"""A start of the real program with a chromatogram on its command line, under
a window manager (TALVERO_WM=1), as a user's double-click starts it: once the
main window is maximized and the chromatogram window shows, the peak table
under the chart has at least a quarter of the chromatogram window's height,
as GTK has laid it out (its extents as a screen reader sees them).

Usage: start_with_file_app.py <talvero executable> <sample.stg>"""
import os
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import atspi_app as a11y  # noqa: E402
from gi.repository import Atspi  # noqa: E402


def extents(node):
    try:
        e = node.get_extents(Atspi.CoordType.SCREEN)
        return e.x, e.y, e.width, e.height
    except Exception:
        return None


def child(node, i):
    try:
        return node.get_child_at_index(i)
    except Exception:
        return None


def panes(app, title):
    """(the chromatogram window's extents, the peak table's extents) of the
    document tab of that title, or None while it is not laid out: the window
    is the tab's pane, the table the lower pane of its splitter (a panel
    with the chart above a scrolled table)."""
    tab = a11y.find(app, "page tab", title)
    window = child(tab, 0) if tab else None
    if not window:
        return None
    for node in a11y.walk(window):
        if node.get_child_count() != 2:
            continue
        upper, lower = child(node, 0), child(node, 1)
        if a11y.role_of(upper) == "panel" and a11y.role_of(lower) == "scroll pane":
            shown, table = extents(window), extents(lower)
            return (shown, table) if shown and table and shown[3] > 100 else None
    return None


def main():
    exe, sample = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    with tempfile.TemporaryDirectory() as home:
        file = os.path.join(home, "проба.stg")
        shutil.copy(sample, file)
        with a11y.AccessibleProgram(exe, home, cwd=home, args=[file]) as program:
            if program.error:
                print(program.error)
                return 1
            screen = program.display.screen()

            def laid_out():
                geometry = program.window.get_geometry()
                maximized = geometry.height >= 0.85 * screen.height_in_pixels
                found = panes(program.app, "проба") if maximized else None
                return found if found and found[1][3] * 4 >= found[0][3] else None

            found = a11y.wait_for(laid_out)
            if not found:
                print("the peak table is not a quarter of its window: window, table %r"
                      % (panes(program.app, "проба"),))
                program.close()
                return 1
            error = program.close()
            if error:
                print(error)
                return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
