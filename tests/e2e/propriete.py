#!/usr/bin/env python3
"""Prints a text property of a window (empty when it is not set)."""
import sys

from Xlib import display

d = display.Display()
w = d.create_resource_object("window", int(sys.argv[1]))
value = w.get_full_property(d.intern_atom(sys.argv[2]), 0)
print(value.value.decode() if value and isinstance(value.value, bytes) else "")
d.close()
