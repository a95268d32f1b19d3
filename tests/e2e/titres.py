#!/usr/bin/env python3
"""Prints every title that the program's visible top-level window (its title
begins with "Bramolet") takes, one a line, until it is killed. When that
window goes, the next one is followed. Prints "pret" once it listens."""
import time

from Xlib import X, display, error

d = None
racine = None
nom = None


def connecter():
    # The connection is made again when the server drops it.
    global d, racine, nom
    d = display.Display()
    d.set_error_handler(lambda *args: None)  # a window may go at any moment
    racine = d.screen().root
    nom = d.intern_atom("_NET_WM_NAME")


def titre(fenetre):
    try:
        valeur = fenetre.get_full_property(nom, 0)
    except Exception:
        return ""
    return valeur.value.decode() if valeur and isinstance(valeur.value, bytes) else ""


def visible(fenetre):
    try:
        return fenetre.get_attributes().map_state == X.IsViewable
    except Exception:
        return False


def trouver():
    for fenetre in racine.query_tree().children:
        if titre(fenetre).startswith("Bramolet") and visible(fenetre):
            return fenetre
    return None


dernier = ""


def noter(t):
    global dernier
    if t.startswith("Bramolet") and t != dernier:
        dernier = t
        print(t, flush=True)


premiere = True


def suivre():
    global premiere
    fenetre = trouver()
    if fenetre is None:
        time.sleep(0.01)
        return
    fenetre.change_attributes(event_mask=X.PropertyChangeMask | X.StructureNotifyMask)
    d.sync()
    if premiere:
        print("pret", flush=True)
        premiere = False
    noter(titre(fenetre))
    while True:
        e = d.next_event()
        if e.type == X.DestroyNotify or e.type == X.UnmapNotify:
            return
        if e.type == X.PropertyNotify and e.atom == nom:
            noter(titre(fenetre))


connecter()
while True:
    try:
        suivre()
    except (error.ConnectionClosedError, OSError):
        time.sleep(0.01)
        connecter()
