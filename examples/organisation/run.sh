#!/usr/bin/env bash
# The example organisation from its documents to its first calculation run, on a new SQLite file each
# time: init, import of the organisation, import of Aurum Insurance's IGB2B statement through Xferra,
# then a run up to 30 April 2024 with a summary of what it booked: April's commissions on their own days,
# and their payout. The run takes a language as nwmhost does: --language de or en, else the process
# locale's (LC_ALL, LC_MESSAGES, LANG: German when it starts with "de"), else English; a new database has
# no installation setting. It imports the organisation in that language (organisation.qvxml in English,
# de/organisation.qvxml in German) and runs with its texts and number formats, whatever else the locale says.
# With --keep DIR the database stays in DIR (a database there before is replaced), and the script ends
# with the commands that show what the run booked; a DATABASE_FILE names a new file for it instead.
#   bash examples/organisation/run.sh [--language de|en] [--keep DIR] BUILD_FOLDER [DATABASE_FILE]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
usage="usage: run.sh [--language de|en] [--keep DIR] BUILD_FOLDER [DATABASE_FILE]"
keep= language=
while [[ ${1:-} == --* ]]; do
  case $1 in
    --keep) keep=${2:?$usage}; shift 2 ;;
    --language)
      language=${2:?$usage}
      if [[ $language != de && $language != en ]]; then
        echo "run.sh: --language: unknown language \"$language\" (de or en)" >&2
        exit 2
      fi
      shift 2 ;;
    *) echo "run.sh: unknown option $1" >&2; echo "$usage" >&2; exit 2 ;;
  esac
done
if [[ -z $language ]]; then
  language=en
  for locale in "${LC_ALL:-}" "${LC_MESSAGES:-}" "${LANG:-}"; do
    if [[ -n $locale ]]; then
      [[ $locale == de* ]] && language=de
      break
    fi
  done
fi
organisation="$here/organisation.qvxml"
if [[ $language == de ]]; then organisation="$here/de/organisation.qvxml"; fi
build=$(cd "${1:?$usage}" && pwd)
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
nwmhost() { "$build/bin/nwmhost" --db "sqlite:$database" --user example --language "$language" --formats "$language" --today 2024-05-02 "$@"; }

echo "== init"
nwmhost init >/dev/null
echo "== import of the organisation ($language)"
nwmhost import "$organisation"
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
