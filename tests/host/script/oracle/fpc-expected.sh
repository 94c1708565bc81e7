#!/usr/bin/env bash
# Runs every program of the script corpus through Free Pascal and writes what it prints.
# A corpus program declares `function Run: string;`. The programs of one topic become nested routines of
# one Free Pascal program (one compile per topic), which sets the English or German number and date
# conventions the script tests use and prints "name: answer" for each.
#   fpc-expected.sh [CORPUS]          rewrite CORPUS/<topic>/expected.txt and expected-de.txt
#   fpc-expected.sh --check [CORPUS]  compare them with a fresh run; exit 1 on a difference
# Exit 77 when fpc is not installed.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
check=0
if [ "${1:-}" = "--check" ]; then check=1; shift; fi
corpus=$(cd "${1:-$here/../../../data/script/oracle}" && pwd)
command -v fpc >/dev/null || { echo "fpc not installed"; exit 77; }
work=$(mktemp -d /tmp/nwm-oracle.XXXXXX)
trap 'rm -rf "$work"' EXIT
out="$corpus"
[ $check = 1 ] && out="$work/out"

run_topic() {  # corpus topic folder, work folder, output folder
  local topic=$1 work=$2 out=$3 here=$4
  local name; name=$(basename "$topic")
  local dir="$work/$name"
  mkdir -p "$dir" "$out/$name"
  : >"$dir/programs.inc"
  : >"$dir/calls.inc"
  local src prog
  for src in $(ls "$topic"/*.pas | sort); do
    prog=$(basename "$src" .pas)
    { echo "function Prog_$prog: string;"; cat "$src"; echo "begin Result := Run; end;"; echo; } >>"$dir/programs.inc"
    echo "  Show('$prog', Prog_$prog);" >>"$dir/calls.inc"
  done
  sed -e "/{\$PROGRAMS}/{r $dir/programs.inc" -e 'd}' -e "/{\$CALLS}/{r $dir/calls.inc" -e 'd}' \
    "$here/wrapper.pas" >"$dir/oracle.pas"
  if ! fpc -Mdelphi -O- -v0 -FE"$dir" "$dir/oracle.pas" >"$dir/log" 2>&1; then
    echo "fpc cannot compile topic $name:" >&2
    cat "$dir/log" >&2
    return 1
  fi
  "$dir/oracle" en >"$out/$name/expected.txt"
  "$dir/oracle" de >"$out/$name/expected-de.txt"
}
export -f run_topic

ls -d "$corpus"/*/ | xargs -r -P "$(nproc)" -I{} bash -c 'run_topic "$@"' _ {} "$work" "$out" "$here"

if [ $check = 1 ]; then
  status=0
  for f in "$out"/*/expected*.txt; do
    rel=${f#"$out"/}
    diff -u "$corpus/$rel" "$f" || status=1
  done
  [ $status = 0 ] && echo "fpc agrees with every expected output"
  exit $status
fi
