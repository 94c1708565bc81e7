#!/usr/bin/env bash
# The example organisation from its documents to its first calculation run, on a new SQLite file each
# time: init, import of the organisation, import of Aurum Insurance's IGB2B statement through Xferra,
# then a run up to 30 April 2024 with a summary of what it booked: April's commissions on their own days,
# and their payout. Texts and numbers in English, whatever the machine's locale.
#   bash examples/organisation/run.sh BUILD_FOLDER [DATABASE_FILE]
# The database is thrown away unless a file is named for it (a new one: an existing file is refused).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:?usage: run.sh BUILD_FOLDER [DATABASE_FILE]}" && pwd)
export LC_ALL=C.UTF-8 TZ=UTC
work=$(mktemp -d "${TMPDIR:-/tmp}/nwm-organisation.XXXXXX")
trap 'rm -rf "$work"' EXIT
database="${2:-$work/organisation.sqlite}"
if [ -e "$database" ]; then
  echo "run.sh: $database exists already" >&2
  exit 1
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
