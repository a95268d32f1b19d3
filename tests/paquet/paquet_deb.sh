#!/usr/bin/env bash
# The Debian package as a user gets it: its fields and dependencies, lintian's
# verdict, dpkg's own install into a throw-away root, and, under Xvfb, its
# desktop entry starting the installed /usr/bin/bramolet with a file.
#   paquet_deb.sh PACKAGE.deb VERSION CLOSE_SCRIPT
# As root (CI, scripts/test), the installed tree is laid over the system's
# /usr in a private mount namespace, so the entry runs unchanged, and the
# program runs as nobody from a /usr that user cannot write. Otherwise the
# entry's Exec line is pointed into the throw-away root.
set -euo pipefail
deb=$(realpath "$1") version=$2 fermer=$(realpath "$3")
arch=$(dpkg --print-architecture)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAILED: $*" >&2
  exit 1
}

# --- The package's fields --------------------------------------------------
[[ $(basename "$deb") == "bramolet_${version}_${arch}.deb" ]] || fail "package named $(basename "$deb")"
[[ $(dpkg-deb -f "$deb" Package) == bramolet ]] || fail "Package: $(dpkg-deb -f "$deb" Package)"
[[ $(dpkg-deb -f "$deb" Version) == "$version" ]] || fail "Version: $(dpkg-deb -f "$deb" Version)"
[[ $(dpkg-deb -f "$deb" Architecture) == "$arch" ]] || fail "Architecture: $(dpkg-deb -f "$deb" Architecture)"
depends=$(dpkg-deb -f "$deb" Depends)
# What dpkg-shlibdeps finds for the libraries the program links: the engine,
# the toolkit, the C++ runtime.
for dependency in libwebkit2gtk-4.1-0 libgtk-3-0 libstdc++6 libc6; do
  [[ ", $depends," == *", $dependency "* || ", $depends," == *", $dependency,"* ]] ||
    fail "no $dependency in Depends: $depends"
done
echo "fields: bramolet $version $arch; Depends: $depends"

# --- Lintian ---------------------------------------------------------------
# No error and no warning: docs/install.md says why the remaining notes are
# left as they are.
status=0
verdict=$(lintian --fail-on error,warning "$deb" 2>&1) || status=$?
# Its remark that it runs as root is about this run, not the package.
verdict=$(grep -v '^running with root privileges' <<<"$verdict" || true)
if ((status != 0)); then
  echo "$verdict" >&2
  fail "lintian (status $status)"
fi
echo "lintian: ${verdict:-nothing to report}"

# --- Dependencies this system satisfies --------------------------------------
# apt's simulated install resolves them against what is installed and what
# the archive offers; nothing is installed.
if ! simulation=$(apt-get install --simulate --no-install-recommends "$deb" 2>&1); then
  echo "$simulation" >&2
  fail "apt-get cannot satisfy the dependencies"
fi
grep -q "^Inst bramolet " <<<"$simulation" || { echo "$simulation" >&2; fail "apt-get would not install bramolet"; }
echo "apt-get --simulate: $(grep -c '^Inst ' <<<"$simulation") package(s) to install, bramolet among them"

# --- dpkg's install into a throw-away root -------------------------------------
# Its own database, empty: dependencies are the system's (checked above), so
# dpkg is told that this root does not hold them.
root=$work/racine
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status" "$root/var/lib/dpkg/available"
dpkg_root=(dpkg --root="$root" --force-depends --force-not-root --log=/dev/null)
"${dpkg_root[@]}" --install "$deb" > "$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log" >&2; fail "dpkg --install"; }
state=$(dpkg-query --admindir="$root/var/lib/dpkg" -W -f='${Status} ${Version}' bramolet)
[[ $state == "install ok installed $version" ]] || fail "dpkg says: $state"
for file in usr/bin/bramolet usr/share/applications/bramolet.desktop usr/share/doc/bramolet/copyright \
            usr/share/doc/bramolet/changelog.gz usr/share/man/man1/bramolet.1.gz \
            usr/share/icons/hicolor/32x32/apps/bramolet.png usr/share/icons/hicolor/128x128/apps/bramolet.png \
            usr/share/icons/hicolor/256x256/apps/bramolet.png usr/share/icons/hicolor/512x512/apps/bramolet.png \
            usr/share/icons/hicolor/scalable/apps/bramolet.svg; do
  [[ -f $root/$file ]] || fail "the package does not install /$file"
done
[[ -x $root/usr/bin/bramolet ]] || fail "/usr/bin/bramolet is not executable"
# No script of ours runs on install: Debian's triggers refresh the menus and icons.
for script in preinst postinst prerm postrm; do
  [[ ! -e $root/var/lib/dpkg/info/bramolet.$script ]] || fail "the package carries a $script"
done

entry=$root/usr/share/applications/bramolet.desktop
grep -qx 'Exec="/usr/bin/bramolet" %F' "$entry" || fail "Exec line: $(grep '^Exec=' "$entry")"
grep -q '^MimeType=.*application/pdf;' "$entry" || fail "MimeType line: $(grep '^MimeType=' "$entry")"
echo "dpkg --root: installed, $(wc -l < "$root/var/lib/dpkg/info/bramolet.list") paths"

# --- The desktop entry, under Xvfb -------------------------------------------
# The user's side: a home, a document, a French desktop, no session bus.
home=$work/maison
docs=$work/documents
mkdir -p "$home"/{donnees,config,cache,execution} "$docs"
chmod 700 "$home/execution"
document=$docs/lettre.pdf
printf '%%PDF-1.4\n' > "$document"

run_as_user=()
launch_entry=$entry
if [[ $(id -u) -eq 0 ]]; then
  # The program refuses to run as root: nobody, as in the other window tests.
  chown -R 65534:65534 "$home" "$docs"
  chmod 755 "$work"
  run_as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups --)
  launch_entry=/usr/share/applications/bramolet.desktop
  binary=/usr/bin/bramolet
else
  binary=$root/usr/bin/bramolet
  launch_entry=$work/bramolet.desktop
  sed "s|^Exec=\"/usr/bin/bramolet\"|Exec=\"$binary\"|" "$entry" > "$launch_entry"
fi

# Everything from here runs in its own network namespace (loopback only: the
# program's start page probes the real site, which must not be reached) and,
# as root, its own mount namespace with the package's /usr laid over the
# system's.
run_inside() {
  set -euo pipefail
  if [[ $(id -u) -eq 0 ]]; then
    mount -t overlay overlay -o "lowerdir=$root/usr:/usr" /usr
    [[ -x /usr/bin/bramolet ]] || fail "the overlay shows no /usr/bin/bramolet"
    # Its own X socket folder, as the other window tests have: the web
    # process, confined in a network of its own, reaches Xvfb through the
    # socket file, which no X server of another test may replace.
    [[ -d /tmp/.X11-unix ]] || install -d -m 1777 /tmp/.X11-unix
    mount -t tmpfs -o mode=1777 tmpfs /tmp/.X11-unix
  fi
  ip link set lo up 2>/dev/null || true

  # Xvfb takes a free display and writes its number down.
  mkfifo "$work/affichage"
  Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3> "$work/affichage" > "$work/xvfb.log" 2>&1 &
  xvfb=$!
  local number=""
  read -r -t 30 number < "$work/affichage" || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
  local env_user=(env -i DISPLAY=":$number" HOME="$home" XDG_DATA_HOME="$home/donnees" XDG_CONFIG_HOME="$home/config"
                  XDG_CACHE_HOME="$home/cache" XDG_RUNTIME_DIR="$home/execution" PATH="/usr/bin:/bin"
                  LANG=fr_FR.UTF-8 NO_AT_BRIDGE=1 DBUS_SESSION_BUS_ADDRESS=disabled:)

  # As the file manager does when the user picks "Open with Bramolet".
  "${run_as_user[@]}" "${env_user[@]}" gio launch "$launch_entry" "$document" > "$work/gio.log" 2>&1 ||
    fail "gio launch: $(cat "$work/gio.log")"

  local window="" pid="" deadline=$((SECONDS + 90))
  while [[ -z $window ]]; do
    ((SECONDS < deadline)) || fail "no Bramolet window within 90 s"
    window=$(DISPLAY=":$number" xdotool search --onlyvisible --name '^Bramolet$' 2>/dev/null | head -n1) || true
    [[ -n $window ]] || sleep 0.2
  done
  pid=$(DISPLAY=":$number" xdotool getwindowpid "$window")
  program=$pid
  # The window's process is the installed program, given the document.
  local exe
  exe=$(readlink "/proc/$pid/exe")
  [[ $exe == "$binary" ]] || fail "the window's program is $exe, not $binary"
  local -a argv
  mapfile -d '' -t argv < "/proc/$pid/cmdline"
  [[ ${#argv[@]} -eq 2 && ${argv[0]} == "$binary" && ${argv[1]} == "$document" ]] ||
    fail "the program's arguments are: ${argv[*]}"
  [[ $(stat -c %u "/proc/$pid") == "$("${run_as_user[@]}" id -u)" ]] || fail "the program runs as $(stat -c %u "/proc/$pid")"
  echo "window $window: $exe $document, as user $(stat -c %u "/proc/$pid")"

  # The program runs here from /usr, which its user cannot write: this is
  # where the test can check that such an install asks for no update (an
  # update server on loopback that is never asked; the program's own word).

  # The close button: the start page lets the program end. The window shows
  # before its start page has loaded, and a request sent at once was seen
  # lost once (the program still ran 30 s later), as one that reaches the
  # window before its page would be: it is made again every 5 s or more,
  # each time as a first request (a second one within 4 s would close the
  # window without asking the page). Debian's python, which has
  # python3-xlib (scripts/install-deps).
  deadline=$((SECONDS + 30))
  local next_request=0
  while kill -0 "$pid" 2>/dev/null; do
    ((SECONDS < deadline)) || fail "the program did not end within 30 s of the first close request"
    if ((SECONDS >= next_request)); then
      DISPLAY=":$number" /usr/bin/python3 "$fermer" "$window" 2>/dev/null || true
      next_request=$((SECONDS + 6))
    fi
    sleep 0.1
  done
  program=""
  echo "the program ended with its window"
}

# Whatever fails in there, the program and the X server end with it.
inner="$(declare -f run_inside fail); $(declare -p root work home document binary launch_entry fermer run_as_user)
xvfb='' program=''
trap 'if [[ -n \$program ]]; then kill \$program 2>/dev/null; fi; if [[ -n \$xvfb ]]; then kill \$xvfb; fi' EXIT
run_inside"
if [[ $(id -u) -eq 0 ]]; then
  unshare --mount --propagation private --net -- bash -c "$inner"
else
  unshare --user --map-current-user --net -- bash -c "$inner" || fail "needs root, or user namespaces"
fi
echo "the package installs, and its desktop entry opens a document with the installed program"
