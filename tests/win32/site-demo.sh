#!/usr/bin/env bash
# The demo site for the tests of the Windows HTTPS client, on loopback:
#   site-demo.sh start|stop PROGRAM BUILD_DIR WINE_DIR
# - port 8443: the build's own localhost certificate, which the client trusts;
# - port 8444: a certificate of its own, also for localhost, which the client
#   must refuse; its health probe (/api/sante) never answers, for the
#   silence limit;
# - port 8445: a certificate for localhost whose dates have passed (one day
#   in 2020; `openssl req` takes no past dates, `openssl ca` does).
# The tests' prefix (WINE_DIR) loses its wine server first (serveurs-essai.bash).
set -euo pipefail

action=$1 program=$2 build=$(realpath -m "$3") wine_dir=$(realpath -m "$4")
dir="$build/site-demo-essai"
source "$(dirname "$0")/serveurs-essai.bash"

start_one() { # NAME PORT CERT KEY HTTP_PORT
  start_server "$1" "the demo site on port $2" "$program" --port "$2" --http-port "$5" --cert "$3" --key "$4"
}

expired_certificate() {
  local ca="$dir/ca"
  rm -rf "$ca" && mkdir -p "$ca" && touch "$ca/index.txt" && echo 01 > "$ca/serial"
  printf '%s\n' '[ca]' 'default_ca = here' '[here]' "database = $ca/index.txt" "new_certs_dir = $ca" \
    "serial = $ca/serial" 'default_md = sha256' 'policy = any' 'copy_extensions = copy' 'unique_subject = no' \
    '[any]' 'commonName = supplied' > "$ca/ca.cnf"
  openssl req -new -newkey rsa:2048 -nodes -subj "/CN=localhost" -addext "subjectAltName=DNS:localhost" \
    -keyout "$dir/echu.key" -out "$ca/echu.csr" 2> /dev/null
  openssl ca -batch -notext -config "$ca/ca.cnf" -selfsign -keyfile "$dir/echu.key" -in "$ca/echu.csr" \
    -startdate 20200101000000Z -enddate 20200102000000Z -out "$dir/echu.pem" 2> /dev/null
}

case "$action" in
  start)
    mkdir -p "$dir"
    stop_servers
    end_wine_server
    if [[ ! -e "$dir/autre.pem" ]]; then
      openssl req -x509 -newkey rsa:2048 -nodes -sha256 -days 3650 -subj "/CN=localhost" \
        -addext "subjectAltName=DNS:localhost" -keyout "$dir/autre.key" -out "$dir/autre.pem" 2> /dev/null
    fi
    [[ -e "$dir/echu.pem" ]] || expired_certificate
    start_one site 8443 "$build/certs/localhost.pem" "$build/certs/localhost.key" 8080
    start_one autre 8444 "$dir/autre.pem" "$dir/autre.key" 0
    start_one echu 8445 "$dir/echu.pem" "$dir/echu.key" 0
    curl -skf --max-time 10 -X POST "https://localhost:8444/__demo/sante?mode=muet" > /dev/null
    echo "demo sites up on 8443, 8444 and 8445"
    ;;
  stop)
    stop_servers
    end_wine_server
    ;;
esac
