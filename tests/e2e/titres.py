#!/usr/bin/env python3
"""Prints every title a window takes, one a line, until it is killed or the
window goes away (the first line is the title it has when watching begins)."""
import sys

from Xlib import X, display, error

d = display.Display()
w = d.create_resource_object("window", int(sys.argv[1]))
nom = d.intern_atom("_NET_WM_NAME")


def titre():
    valeur = w.get_full_property(nom, 0)
    return valeur.value.decode() if valeur and isinstance(valeur.value, bytes) else ""


try:
    w.change_attributes(event_mask=X.PropertyChangeMask | X.StructureNotifyMask)
    dernier = titre()
    print(dernier, flush=True)
    while True:
        e = d.next_event()
        if e.type == X.DestroyNotify:
            break
        if e.type == X.PropertyNotify and e.atom == nom:
            t = titre()
            if t != dernier:
                dernier = t
                print(t, flush=True)
except error.XError:
    pass
