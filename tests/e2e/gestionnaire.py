#!/usr/bin/env python3
"""Waits until a window manager owns the display's first screen, as the
window-manager specifications let a client tell: the manager holds the
WM_S0 selection, and the root window's _NET_SUPPORTING_WM_CHECK names a
window of the manager whose own property names itself. Ends with 0 once
both hold, with 1 when the time (first argument, in seconds) runs out."""
import sys
import time

from Xlib import X, display


def verifiee(d):
    racine = d.screen().root
    if d.get_selection_owner(d.intern_atom("WM_S0")) == X.NONE:
        return False
    atome = d.intern_atom("_NET_SUPPORTING_WM_CHECK")
    propriete = racine.get_full_property(atome, X.AnyPropertyType)
    if not propriete or len(propriete.value) != 1:
        return False
    temoin = d.create_resource_object("window", int(propriete.value[0]))
    propre = temoin.get_full_property(atome, X.AnyPropertyType)
    return bool(propre) and len(propre.value) == 1 and int(propre.value[0]) == int(propriete.value[0])


d = display.Display()
fin = time.monotonic() + float(sys.argv[1])
while True:
    try:
        if verifiee(d):
            sys.exit(0)
    except Exception:  # the check window can go between two reads
        pass
    if time.monotonic() > fin:
        sys.exit(1)
    time.sleep(0.02)
