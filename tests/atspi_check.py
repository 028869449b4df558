"""Reads the program's four windows through AT-SPI, as a screen reader does, and works
them through the accessibility interface alone: the menus open the dialogs, the buttons
close them, END ends the program. Each window's controls must carry the expected roles,
names and descriptions, and every control that takes the focus a name.

Usage: atspi_check.py CURRENT_DIRECTORY (the program's, which the dialogs' paths show).
"""

import sys
import time

import pyatspi
from gi.repository import Atspi

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
        print("FAIL: " + message, file=sys.stderr)


def wait_for(find, what, seconds=15):
    end = time.time() + seconds
    while time.time() < end:
        found = find()
        if found is not None:
            return found
        time.sleep(0.1)
    print("FAIL: no " + what, file=sys.stderr)
    sys.exit(1)


def application():
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.name == "PVD":
            return app
    return None


def window(app, caption):
    for i in range(app.childCount):
        child = app.getChildAtIndex(i)
        if child is not None and child.name == caption:
            return child
    return None


def nodes(node):
    """The node and everything below it, but not the items inside lists."""
    yield node
    if node.getRoleName() in ("list", "tree", "table"):
        return
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            yield from nodes(child)


def find(root, role, name=None, description=None):
    for node in nodes(root):
        if node.getRoleName() != role:
            continue
        if name is not None and node.name != name:
            continue
        if description is not None and node.description != description:
            continue
        return node
    return None


def press(node):
    node.queryAction().doAction(0)


def open_from_menu(app, item_caption, caption):
    """Chooses a menu item that opens a modal dialog. The dialog runs inside the item's
    action, which answers only once the dialog has closed; so the call is left to time
    out, and the dialog is waited for."""
    item = find(window(app, "PVD"), "menu item", item_caption)
    check(item is not None, "menu item " + item_caption)
    Atspi.set_timeout(500, 0)
    try:
        press(item)
    except Exception:
        pass
    Atspi.set_timeout(25000, 0)
    return wait_for(lambda: window(app, caption), "window " + caption)


def verify_window(form, caption, expected):
    """expected: (role, name, description) with None for "anything but empty"."""
    for role, name, description in expected:
        node = find(form, role, name, description)
        what = "%s: %s %r" % (caption, role, name)
        check(node is not None, what + " is not there")
        if node is None:
            continue
        if description is None:
            check(node.description != "", what + " has no description")
        else:
            check(node.description == description, what + " is described as %r" % node.description)
    for node in nodes(form):
        # A drop-down list's list of items is its open part, not a control of its own.
        in_drop_down = node.parent is not None and node.parent.getRoleName() == "combo box"
        if node.getState().contains(pyatspi.STATE_FOCUSABLE) and not in_drop_down:
            check(node.name != "", "%s: a focusable %s has no name" % (caption, node.getRoleName()))


def main():
    here = sys.argv[1]
    app = wait_for(application, "application PVD on the accessibility bus")
    main_window = wait_for(lambda: window(app, "PVD"), "main window")

    verify_window(main_window, "PVD", [
        ("combo box", "SECTION", None),
        ("combo box", "DATA", None),
        # The path display, named by its heading while empty, beside the heading itself.
        ("label", "PATH", "The data file that EXECUTE opens in the viewer"),
        ("push button", "EXECUTE", None),
        ("push button", "END", None),
    ])

    form = open_from_menu(app, "設定1", "DOLVU.EXEのPATHの設定")
    verify_window(form, "viewer location", [
        ("list", "Directory", None),
        ("list", "File", None),
        ("push button", "OK", None),
        ("push button", "CANCEL", None),
        ("label", "DOLVU.EXEのPATH: " + here + "/", "The path OK saves as the location of DOLVU.EXE"),
    ])
    check(find(form, "combo box", description="Drive to look in") is not None, "viewer location: no drive list")
    press(find(form, "push button", "CANCEL"))
    wait_for(lambda: True if window(app, "DOLVU.EXEのPATHの設定") is None else None, "closed viewer location dialog")

    form = open_from_menu(app, "設定2", "データの設定")
    verify_window(form, "registration", [
        ("push button", "CANCEL", None),
        ("push button", "SAVE", None),
        ("list", "Directory", None),
        ("list", "File", None),
        ("combo box", "SECTION", None),
        ("combo box", "COMMENT", None),
        ("text", "SECTION name", None),
        ("text", "COMMENT text", None),
        ("label", "PATH: " + here + "/", "The data file chosen in the lists"),
    ])
    check(find(form, "combo box", description="Drive to look in") is not None, "registration: no drive list")
    press(find(form, "push button", "CANCEL"))
    wait_for(lambda: True if window(app, "データの設定") is None else None, "closed registration dialog")

    form = open_from_menu(app, "PVDについて", "PVDについて")
    verify_window(form, "about box", [
        ("push button", "OK", None),
        ("image", "PVD Ver 0.2", None),
    ])
    press(find(form, "push button", "OK"))
    wait_for(lambda: True if window(app, "PVDについて") is None else None, "closed About box")

    press(find(main_window, "push button", "END"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
