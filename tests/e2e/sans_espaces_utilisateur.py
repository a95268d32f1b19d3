#!/usr/bin/env python3
"""Runs a command as `nobody` where no user namespace may be created, as in a
container that forbids them: the engine's sandbox launcher cannot start there.
Needs root (to map two users into the namespace). Exits 77 when it cannot set
this up, else with the command's status."""
import ctypes
import os
import sys

CLONE_NEWUSER = 0x10000000
NOBODY = 65534

libc = ctypes.CDLL(None, use_errno=True)
pret_r, pret_w = os.pipe()
cree_r, cree_w = os.pipe()
pid = os.fork()
if pid == 0:
    os.close(pret_w)
    os.close(cree_r)
    if libc.unshare(CLONE_NEWUSER) != 0:
        os._exit(77)
    os.write(cree_w, b"x")
    os.close(cree_w)
    if os.read(pret_r, 1) != b"x":
        os._exit(77)
    # The limit holds for this namespace and every one below it.
    with open("/proc/sys/user/max_user_namespaces", "w") as f:
        f.write("0")
    os.setgroups([])
    os.setgid(NOBODY)
    os.setuid(NOBODY)
    os.execvp(sys.argv[1], sys.argv[1:])
os.close(pret_r)
os.close(cree_w)
os.read(cree_r, 1)
try:
    for carte in ("uid_map", "gid_map"):
        with open(f"/proc/{pid}/{carte}", "w") as f:
            f.write(f"0 0 1\n{NOBODY} {NOBODY} 1\n")
    os.write(pret_w, b"x")
except OSError:
    os.write(pret_w, b"-")
_, statut = os.waitpid(pid, 0)
sys.exit(os.waitstatus_to_exitcode(statut))
