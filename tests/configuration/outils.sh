#!/usr/bin/env bash
# The configuration record that a preset gives the program: whether it offers
# the web engine's developer tools.
#   outils.sh SOURCE_DIR WORK_DIR PRESET EXPECTED(true|false) [-DVAR=VALUE...]
set -u
source_dir=$1 work=$2 preset=$3 expected=$4
shift 4
rm -rf "$work"
if ! output=$(cd "$source_dir" && cmake --preset "$preset" -B "$work" "$@" 2>&1); then
  echo "configure failed:"
  echo "$output"
  rm -rf "$work"
  exit 1
fi
line=$(grep -F "outils_developpement" "$work/generated/configuration_generee.hpp")
rm -rf "$work"
if [[ "$line" != *"outils_developpement = $expected;"* ]]; then
  echo "preset $preset $*: expected developer tools $expected, generated: $line"
  exit 1
fi
echo "preset $preset $*: developer tools $expected"
