#!/usr/bin/env bash
# The example organisation from its documents to its first calculation run, on a new SQLite file each
# time: init, import of the organisation, import of Aurum Insurance's IGB2B statement through Xferra,
# then a run up to 30 April 2024 with a summary of what it booked: April's commissions on their own days,
# and their payout. Texts and numbers in English, whatever the machine's locale.
# With --keep DIR the database stays in DIR (a database there before is replaced), and the script ends
# with the commands that show what the run booked; a DATABASE_FILE names a new file for it instead.
#   bash examples/organisation/run.sh [--keep DIR] BUILD_FOLDER [DATABASE_FILE]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
keep=
if [[ ${1:-} == --keep ]]; then
  keep=${2:?usage: run.sh [--keep DIR] BUILD_FOLDER [DATABASE_FILE]}
  shift 2
fi
build=$(cd "${1:?usage: run.sh [--keep DIR] BUILD_FOLDER [DATABASE_FILE]}" && pwd)
export LC_ALL=C.UTF-8 TZ=UTC
if [[ -n $keep ]]; then
  mkdir -p "$keep"
  work=$(cd "$keep" && pwd)
  rm -f "$work/organisation.sqlite" "$work/organisation.sqlite-wal" "$work/organisation.sqlite-shm"
else
  work=$(mktemp -d "${TMPDIR:-/tmp}/nwm-organisation.XXXXXX")
  trap 'rm -rf "$work"' EXIT
fi
database="$work/organisation.sqlite"
if [[ -n ${2:-} ]]; then
  database=$2
  if [ -e "$database" ]; then
    echo "run.sh: $database exists already" >&2
    exit 1
  fi
fi
nwmhost() { "$build/bin/nwmhost" --db "sqlite:$database" --user example --language en --today 2024-05-02 "$@"; }

echo "== init"
nwmhost init >/dev/null
echo "== import of the organisation"
nwmhost import "$here/organisation.qvxml"
echo "== import of the statement"
nwmhost import --qip "$build/lib/Xferra.qip" --config "$here/../igb2b/commissions.ini" "$here/statement-5.4.xml"
echo "== calculation run"
nwmhost calc --to 2024-04-30 --summary
if [[ -n $keep ]]; then
  db="sqlite:$database"
  echo "== the database is kept: $database"
  echo "What the run booked:"
  echo "  $build/bin/nwmhost --db $db --user example passes"
  echo "  $build/bin/nwmhost --db $db --user example log PASS"
  echo "  $build/bin/nwmhost --db $db --user example commissions"
  echo "  $build/bin/nwmclient --db $db --user example"
fi
