#!/usr/bin/env bash
# The stand-in for an authenticating proxy (tests/win32/mandataire-hote) for
# the tests of the Windows HTTPS client, on loopback port 8446 with the
# build's own localhost certificate:
#   mandataire.sh start|stop PROGRAM BUILD_DIR WINE_DIR
# As for the demo site (site-demo.sh), the tests' wine prefix loses its
# server first (serveurs-essai.bash).
set -euo pipefail

action=$1 program=$2 build=$(realpath -m "$3") wine_dir=$(realpath -m "$4")
dir="$build/mandataire-essai"
source "$(dirname "$0")/serveurs-essai.bash"

case "$action" in
  start)
    mkdir -p "$dir"
    stop_servers
    end_wine_server
    start_server mandataire "the proxy's stand-in" \
      "$program" --port 8446 --cert "$build/certs/localhost.pem" --key "$build/certs/localhost.key"
    echo "the proxy's stand-in is up on 8446"
    ;;
  stop)
    stop_servers
    end_wine_server
    ;;
esac
