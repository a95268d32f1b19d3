#!/usr/bin/env bash
# No secret key in the sources: no PEM private key and no minisign secret key
# in any file of the repository (a test build makes its keys in its build tree).
#   sans_secret.sh SOURCE_DIR
set -u
source_dir=$1

# The key material itself, not words about it.
pattern='-----BEGIN ([A-Z0-9]+ )*PRIVATE KEY-----|^RW(RTY0|QAAE)Iy'

trouve() { grep -I -l -E -- "$pattern" "$@" 2>/dev/null; }

# First, the search must find what it looks for: keys made here and now.
essai=$(mktemp -d)
trap 'rm -rf "$essai"' EXIT
minisign -G -W -p "$essai/m.pub" -s "$essai/m.key" >/dev/null 2>&1
openssl genpkey -algorithm ed25519 -out "$essai/p.pem" 2>/dev/null
for cle in "$essai/m.key" "$essai/p.pem"; do
  if [[ ! -s $cle ]] || [[ -z $(trouve "$cle") ]]; then
    echo "the search does not recognise the key in $cle"
    exit 1
  fi
done

cd "$source_dir" || exit 1
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -d '' fichiers < <(git ls-files -z --cached --others --exclude-standard)
else
  mapfile -d '' fichiers < <(find . -path ./build -prune -o -path ./.git -prune -o -type f -print0)
fi
secrets=$( ((${#fichiers[@]})) && trouve "${fichiers[@]}")
if [[ -n $secrets ]]; then
  echo "secret keys in the repository:"
  echo "$secrets"
  exit 1
fi
echo "no secret key among ${#fichiers[@]} files"
