#!/usr/bin/env bash
# Whatever site a build names, the program it makes starts far enough to say,
# in French, that it cannot open a display, and ends with status 1.
#   sans_affichage.sh BINARY SITE_HOST
set -u
binary=$1 host=$2
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
output=$(env -i HOME="$home" XDG_RUNTIME_DIR="$home" DISPLAY=:9876 "$binary" 2>&1)
status=$?
expected="Bramolet n'a pas pu démarrer (cannot open display: :9876).

Redémarrez l'ordinateur, puis réinstallez Bramolet depuis $host si le problème persiste. Vous pouvez aussi utiliser Bramolet dans votre navigateur."
if [[ $status -ne 1 ]]; then
  echo "status $status, expected 1; output:"
  echo "$output"
  exit 1
fi
if ! grep -qF -- "$expected" <<<"$output"; then
  echo "the report is missing or different; output:"
  echo "$output"
  exit 1
fi
echo "status 1 with the French report naming $host"
