#!/usr/bin/env bash
# A configuration that names a wrong site, or trusts a certificate for a real
# site, must stop the configure with a clear message.
#   refus.sh SOURCE_DIR WORK_DIR EXPECTED_MESSAGE -DVAR=VALUE...
set -u
source_dir=$1 work=$2 expected=$3
shift 3
rm -rf "$work"
output=$(cmake -S "$source_dir" -B "$work" -G Ninja "$@" 2>&1)
status=$?
rm -rf "$work"
if [[ $status -eq 0 ]]; then
  echo "configure accepted: $*"
  exit 1
fi
if ! grep -qF -- "$expected" <<<"$output"; then
  echo "configure failed without the expected message '$expected':"
  echo "$output"
  exit 1
fi
echo "refused as expected: $*"
