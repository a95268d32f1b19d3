#!/usr/bin/env python3
"""Prints the frame that the window manager put around a window, as it
reports it: "x y width height" of the frame on the root window, from the
window's own place and size and its _NET_FRAME_EXTENTS. Ends with 1 while
the manager has not said what frame it gave."""
import sys

from Xlib import X, display

d = display.Display()
w = d.create_resource_object("window", int(sys.argv[1]))
extents = w.get_full_property(d.intern_atom("_NET_FRAME_EXTENTS"), X.AnyPropertyType)
if not extents or len(extents.value) != 4:
    sys.exit(1)
left, right, top, bottom = extents.value
g = w.get_geometry()
origin = w.translate_coords(d.screen().root, 0, 0)
print(-origin.x - left, -origin.y - top, g.width + left + right, g.height + top + bottom)
d.close()
