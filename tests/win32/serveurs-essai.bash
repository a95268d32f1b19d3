# What the scripts that start the Windows HTTPS client's stand-in servers on
# loopback share (site-demo.sh, mandataire.sh). Sourced after they set
# `dir` (their servers' logs and pid files) and `wine_dir` (the tests' wine
# prefix, see tools/wine-run).

# Wine opens a program's sockets in its wine server: a server left running
# by an earlier run in another network namespace would reach nothing here,
# so the tests' prefix loses its server whenever the servers start or stop.
end_wine_server() {
  HOME="$wine_dir/home" WINEPREFIX="$wine_dir/prefix" wineserver -k 2> /dev/null || true
}

stop_servers() {
  for pid_file in "$dir"/*.pid; do
    [[ -e "$pid_file" ]] || continue
    kill "$(cat "$pid_file")" 2> /dev/null || true
    rm -f "$pid_file"
  done
}

# start_server NAME WHAT COMMAND...: runs COMMAND in the background, away
# from our output (ctest reads it to its end), and waits until its log says
# "pret".
start_server() {
  local name=$1 what=$2
  shift 2
  "$@" < /dev/null > "$dir/$name.log" 2>&1 &
  echo $! > "$dir/$name.pid"
  for _ in $(seq 200); do
    grep -q '^pret' "$dir/$name.log" && return 0
    sleep 0.1
  done
  echo "$what did not start:" >&2
  cat "$dir/$name.log" >&2
  return 1
}
