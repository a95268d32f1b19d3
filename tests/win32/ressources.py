#!/usr/bin/env python3
"""Reads the resources of Windows program files back with Debian's tools
(exiftool for the version block, icoutils' wrestool for the icon group and
the manifest) and checks each value against what the build promises.

  ressources.py --version 1.3.1 --icone icons/icon.ico PROGRAM.exe...
"""

import argparse
import hashlib
import json
import re
import struct
import subprocess
import sys
import xml.etree.ElementTree as ET

ASM_V1 = "{urn:schemas-microsoft-com:asm.v1}"
ASM_V3 = "{urn:schemas-microsoft-com:asm.v3}"
SMI_2005 = "{http://schemas.microsoft.com/SMI/2005/WindowsSettings}"
SMI_2016 = "{http://schemas.microsoft.com/SMI/2016/WindowsSettings}"
COMPATIBILITY = "{urn:schemas-microsoft-com:compatibility.v1}"


def images(ico):
    """The images of an .ico file: (width, height, bits per pixel, digest of the bytes), in order."""
    if len(ico) < 6:
        return None
    reserved, kind, count = struct.unpack_from("<HHH", ico, 0)
    if reserved != 0 or kind != 1:
        return None
    found = []
    for i in range(count):
        width, height, _, _, _, bits, size, offset = struct.unpack_from("<BBBBHHII", ico, 6 + 16 * i)
        found.append((width or 256, height or 256, bits, hashlib.sha256(ico[offset:offset + size]).hexdigest()[:16]))
    return found


def run(*command):
    # wrestool ends with 0 and prints nothing when the resource is missing.
    return subprocess.run(command, check=True, capture_output=True).stdout


def check(program, version, icon, faults):
    def expect(what, got, wanted):
        if got != wanted:
            faults.append(f"{program}: {what} is {got!r}, expected {wanted!r}")

    fields = ["FileVersionNumber", "ProductVersionNumber", "FileVersion", "ProductVersion", "ProductName",
              "FileDescription", "CompanyName"]
    block = json.loads(run("exiftool", "-j", *("-" + f for f in fields), program))[0]
    numeric = version + ".0"
    wanted = {"FileVersionNumber": numeric, "ProductVersionNumber": numeric, "FileVersion": version,
              "ProductVersion": version, "ProductName": "Bramolet", "FileDescription": "Bramolet",
              "CompanyName": "Bramolet"}
    for field, value in wanted.items():
        expect(field, str(block.get(field)), value)

    listing = run("wrestool", "-l", program).decode()
    groups = re.findall(r"--type=14 --name=(\S+)", listing)
    expect("the icon groups", groups, ["32512"])
    expect("the number of icon images", len(re.findall(r"--type=3 ", listing)), 7)
    group = run("wrestool", "-x", "--type=14", "--name=32512", program)
    expect("the icon group's images", images(group), images(icon))

    manifests = re.findall(r"--type=24 --name=(\S+)", listing)
    expect("the manifests", manifests, ["1"])
    if manifests != ["1"]:
        return
    manifest = ET.fromstring(run("wrestool", "-x", "--raw", "--type=24", "--name=1", program))
    controls = [a.attrib for a in manifest.iter(ASM_V1 + "assemblyIdentity")
                if a.get("name") == "Microsoft.Windows.Common-Controls"]
    expect("the common controls asked for", [(a.get("version"), a.get("type"), a.get("publicKeyToken"))
                                             for a in controls], [("6.0.0.0", "win32", "6595b64144ccf1df")])
    dpi = [e.text for e in manifest.iter(SMI_2005 + "dpiAware")]
    expect("the DPI awareness before Windows 10", dpi, ["true/pm"])
    awareness = [e.text for e in manifest.iter(SMI_2016 + "dpiAwareness")]
    expect("the DPI awareness from Windows 10 on", awareness, ["PerMonitorV2, PerMonitor"])
    expect("the long paths", [e.text for e in manifest.iter(SMI_2016 + "longPathAware")], ["true"])
    expect("the supported systems", sorted(e.get("Id") for e in manifest.iter(COMPATIBILITY + "supportedOS")),
           sorted(["{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}", "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",
                   "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}", "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}"]))
    expect("the execution level", [(e.get("level"), e.get("uiAccess"))
                                   for e in manifest.iter(ASM_V3 + "requestedExecutionLevel")],
           [("asInvoker", "false")])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--version", required=True)
    parser.add_argument("--icone", required=True)
    parser.add_argument("programs", nargs="+")
    arguments = parser.parse_args()
    with open(arguments.icone, "rb") as file:
        icon = file.read()
    if len(images(icon) or []) != 7:
        print(f"{arguments.icone} does not hold seven images", file=sys.stderr)
        return 1
    faults = []
    for program in arguments.programs:
        check(program, arguments.version, icon, faults)
    for fault in faults:
        print(fault, file=sys.stderr)
    print(f"{len(arguments.programs)} program files checked, {len(faults)} faults")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
