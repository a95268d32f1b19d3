#!/usr/bin/env python3
"""Sends WM_DELETE_WINDOW to a window, as a window manager's close button does;
with a count, that many requests in a row, as quick clicks send them."""
import sys

from Xlib import X, display, protocol

d = display.Display()
w = d.create_resource_object("window", int(sys.argv[1]))
protocols = d.intern_atom("WM_PROTOCOLS")
delete = d.intern_atom("WM_DELETE_WINDOW")
event = protocol.event.ClientMessage(window=w, client_type=protocols, data=(32, [delete, X.CurrentTime, 0, 0, 0]))
for _ in range(int(sys.argv[2]) if len(sys.argv) > 2 else 1):
    w.send_event(event, event_mask=X.NoEventMask)
# Wait for the server to have taken the request before the connection goes.
d.sync()
d.close()
