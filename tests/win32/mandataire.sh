#!/usr/bin/env bash
# The stand-in for an authenticating proxy (tests/win32/mandataire-hote) for
# the tests of the Windows HTTPS client, on loopback port 8446 with the
# build's own localhost certificate:
#   mandataire.sh start|stop PROGRAM BUILD_DIR WINE_DIR
# As for the demo site (site-demo.sh), the tests' wine prefix loses its
# server first: one left running in another network namespace would reach
# nothing of this one.
set -euo pipefail

action=$1 program=$2 build=$(realpath -m "$3") wine_dir=$(realpath -m "$4")
dir="$build/mandataire-essai"

end_wine_server() {
  HOME="$wine_dir/home" WINEPREFIX="$wine_dir/prefix" wineserver -k 2> /dev/null || true
}

stop() {
  if [[ -e "$dir/pid" ]]; then
    kill "$(cat "$dir/pid")" 2> /dev/null || true
    rm -f "$dir/pid"
  fi
}

case "$action" in
  start)
    mkdir -p "$dir"
    stop
    end_wine_server
    # Away from our output: ctest reads it to its end.
    "$program" --port 8446 --cert "$build/certs/localhost.pem" --key "$build/certs/localhost.key" \
      < /dev/null > "$dir/log" 2>&1 &
    echo $! > "$dir/pid"
    for _ in $(seq 200); do
      if grep -q '^pret' "$dir/log"; then
        echo "the proxy's stand-in is up on 8446"
        exit 0
      fi
      sleep 0.1
    done
    echo "the proxy's stand-in did not start:" >&2
    cat "$dir/log" >&2
    exit 1
    ;;
  stop)
    stop
    end_wine_server
    ;;
esac
