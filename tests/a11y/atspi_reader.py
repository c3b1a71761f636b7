#!/usr/bin/python3
"""A screen reader's view of one program, through pyatspi (the library Orca reads with).

Usage: atspi_reader.py tree PID    prints the program's accessible tree, one object a line
       atspi_reader.py click PID   does the first push button's first action, prints "done True"
                                   or "done False"
Exits 3 when no application of that process is on the accessibility bus.

A line of the tree holds, separated by tabs: the depth (0 for the application), the role, the
name, the states (separated by spaces), the extents on the screen ("x y width height", or "-"
without the Component interface), the actions ("name=key binding", separated by ";"), and the
extents relative to the object's parent (as the screen's, or "-").
"""
import sys

import pyatspi

# AT-SPI's coordinate kind "relative to the parent object" (ATSPI_COORD_TYPE_PARENT).
PARENT_COORDS = 2


def application_of(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        if app is not None and app.get_process_id() == pid:
            return app
    return None


def one_line(text):
    return " ".join(str(text).split("\t")).replace("\n", " ")


def describe(acc, depth=0):
    interfaces = acc.get_interfaces()
    states = sorted(pyatspi.stateToString(s) for s in acc.getState().getStates())
    extents = "-"
    parent_extents = "-"
    if "Component" in interfaces:
        extents = " ".join(str(v) for v in acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS))
        parent_extents = " ".join(str(v) for v in acc.queryComponent().getExtents(PARENT_COORDS))
    actions = ""
    if "Action" in interfaces:
        action = acc.queryAction()
        actions = ";".join(f"{action.getName(i)}={action.getKeyBinding(i)}" for i in range(action.nActions))
    print("\t".join([str(depth), acc.getRoleName(), one_line(acc.name), " ".join(states), extents, actions,
                     parent_extents]))
    for i in range(acc.childCount):
        describe(acc.getChildAtIndex(i), depth + 1)


def first_push_button(acc):
    if acc.getRole() == pyatspi.ROLE_PUSH_BUTTON:
        return acc
    for i in range(acc.childCount):
        found = first_push_button(acc.getChildAtIndex(i))
        if found is not None:
            return found
    return None


def main():
    command, pid = sys.argv[1], int(sys.argv[2])
    app = application_of(pid)
    if app is None:
        return 3
    if command == "tree":
        describe(app)
    elif command == "click":
        button = first_push_button(app)
        print("done", bool(button is not None and button.queryAction().doAction(0)))
    else:
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main())
