#!/usr/bin/env python3
"""Prints the sizes of the icons a window gives the window manager
(_NET_WM_ICON), as "WxH" words in their order; nothing when it gives none."""
import sys

from Xlib import X, display

d = display.Display()
w = d.create_resource_object("window", int(sys.argv[1]))
icon = w.get_full_property(d.intern_atom("_NET_WM_ICON"), X.AnyPropertyType, sizehint=1 << 20)
sizes = []
values = list(icon.value) if icon else []
i = 0
while i + 2 <= len(values):
    width, height = values[i], values[i + 1]
    sizes.append(f"{width}x{height}")
    i += 2 + width * height
print(" ".join(sizes))
d.close()
