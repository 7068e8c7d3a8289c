#!/usr/bin/env bash
# Quillbridge's main job, on this machine, from start to end:
#   scripts/demo.sh [radicale|xandikos|cyrus]      (Radicale when none is named)
#
# It installs what is missing and builds the two programs, starts the server on a free loopback
# port with a calendar, a task list and an address book written as other clients write them,
# makes an Outlook store (qbstore) and a synchronisation profile, and runs the synchronisation
# (qb-host --headless --sync). Then it edits an item on each side and runs again, and shows that
# both edits crossed over. The server and its storage are removed at the end; the profile, the
# store and the logs stay in build/demo-<server>/ to be looked at.
#
# With QB_HOST and QB_STORE naming built programs (the tests do so), nothing is installed or built.
# Exit status: 0 both edits crossed over, 77 the server is not installed, anything else a failure.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD

server=${1:-radicale}
case "$server" in
  radicale | xandikos | cyrus) ;;
  *) echo "usage: scripts/demo.sh [radicale|xandikos|cyrus]" >&2; exit 2 ;;
esac

if [[ -z "${QB_HOST:-}" || -z "${QB_STORE:-}" ]]; then
  scripts/deps.sh
  cmake -S . -B build/ci -G Ninja -DQB_BUILD_BENCH=ON > /dev/null
  cmake --build build/ci --target qb-host qbstore
  QB_HOST=$repo/build/ci/apps/qb-host/qb-host
  QB_STORE=$repo/build/ci/apps/qbstore/qbstore
fi

# A home of its own: profiles, the store, the logs and the message-store profiles live there.
export QUILLBRIDGE_HOME=${QB_DEMO_HOME:-$repo/build/demo-$server}
rm -rf "$QUILLBRIDGE_HOME"
mkdir -p "$QUILLBRIDGE_HOME"
export LC_ALL=C.UTF-8
store=$QUILLBRIDGE_HOME/outlook.qbs
data=$repo/scripts/demo_data

step() { printf '\n\033[1m== %s\033[0m\n' "$*"; }

# --- the server, stopped by its PID whatever happens
step "Starting $server on a free loopback port"
program=$server
[[ $server == cyrus ]] && program=/usr/lib/cyrus/bin/master  # not on the PATH
if ! command -v "$program" > /dev/null; then
  echo "$server is not installed (scripts/deps.sh installs it)" >&2
  exit 77
fi
eval "$(scripts/servers start "$server" | sed 's/^/server_/')"
trap 'scripts/servers stop "$server_pid" "$server_dir" > /dev/null' EXIT
echo "$server_url (PID $server_pid)"

auth=()
[[ -n "$server_user" ]] && auth=(-u "$server_user:$server_password")
dav() {  # METHOD URL [curl arguments]: fails on an answer outside 2xx
  local method=$1 url=$2
  shift 2
  curl -sS -f -o /dev/null "${auth[@]}" -X "$method" "$url" "$@"
}
put() { dav PUT "$1$(basename "$2")" -H "Content-Type: $3" --data-binary "@$2"; }

if [[ $server == radicale ]]; then
  home=${server_url}${server_user}/
  calendar=${home}calendar/ tasks=${home}tasks/ contacts=${home}contacts/
  dav MKCALENDAR "$calendar" -H 'Content-Type: application/xml' --data \
    '<C:mkcalendar xmlns:D="DAV:" xmlns:C="urn:ietf:params:xml:ns:caldav"><D:set><D:prop><D:displayname>Calendar</D:displayname></D:prop></D:set></C:mkcalendar>'
  dav MKCOL "$contacts" -H 'Content-Type: application/xml' --data \
    '<D:mkcol xmlns:D="DAV:" xmlns:C="urn:ietf:params:xml:ns:carddav"><D:set><D:prop><D:resourcetype><D:collection/><C:addressbook/></D:resourcetype><D:displayname>Contacts</D:displayname></D:prop></D:set></D:mkcol>'
elif [[ $server == xandikos ]]; then
  calendar=${server_url}user/calendars/calendar/ tasks=${server_url}user/calendars/tasks/
  contacts=${server_url}user/contacts/addressbook/
else
  calendar=${server_url}dav/calendars/user/${server_user}/Default/
  tasks=${server_url}dav/calendars/user/${server_user}/Tasks/
  contacts=${server_url}dav/addressbooks/user/${server_user}/Default/
fi
dav MKCALENDAR "$tasks" -H 'Content-Type: application/xml' --data \
  '<C:mkcalendar xmlns:D="DAV:" xmlns:C="urn:ietf:params:xml:ns:caldav"><D:set><D:prop><D:displayname>Tasks</D:displayname></D:prop></D:set></C:mkcalendar>'

step "Another client's calendar, task list and address book on the server"
for f in team-meeting.ics dentist.ics holiday.ics; do put "$calendar" "$data/$f" 'text/calendar; charset=utf-8'; done
for f in tax-return.ics tyres.ics; do put "$tasks" "$data/$f" 'text/calendar; charset=utf-8'; done
for f in anna-berg.vcf ben-okafor.vcf clara-diaz.vcf; do put "$contacts" "$data/$f" 'text/vcard; charset=utf-8'; done

# The titles of a collection's items as the server holds them.
server_titles() {
  local query
  if [[ $1 == "$contacts" ]]; then
    query='<C:addressbook-query xmlns:D="DAV:" xmlns:C="urn:ietf:params:xml:ns:carddav"><D:prop><C:address-data/></D:prop></C:addressbook-query>'
  else
    query='<C:calendar-query xmlns:D="DAV:" xmlns:C="urn:ietf:params:xml:ns:caldav"><D:prop><C:calendar-data/></D:prop><C:filter><C:comp-filter name="VCALENDAR"/></C:filter></C:calendar-query>'
  fi
  curl -sS -f "${auth[@]}" -X REPORT "$1" -H 'Depth: 1' -H 'Content-Type: application/xml' --data "$query" |
    tr -d '\r' | grep -E '^(SUMMARY|FN):' | sed -E 's/^(SUMMARY|FN)://' | sort
}
for c in "$calendar" "$tasks" "$contacts"; do echo "$c"; server_titles "$c" | sed 's/^/    /'; done

step "An Outlook store with items of the user's own"
"$QB_STORE" create "$store"
"$QB_STORE" add "$store" Calendar --class IPM.Appointment PR_SUBJECT_W="Quarterly review" \
  npAppointmentStart=2025-03-28T13:00:00Z npAppointmentEnd=2025-03-28T14:30:00Z > /dev/null
"$QB_STORE" add "$store" Contacts --class IPM.Contact PR_GIVEN_NAME_W=Dana PR_SURNAME_W=Fox \
  PR_DISPLAY_NAME_W="Dana Fox" PR_SUBJECT_W="Dana Fox" PR_COMPANY_NAME_W="Fabrikam" \
  npContactEmail=dana.fox@example.org > /dev/null
folder_id() { "$QB_STORE" folders "$store" | path="\\$1\\" awk -F'\t' '$3 == ENVIRON["path"] { print $1 }'; }

step "A synchronisation profile (as the new-profile wizard writes it)"
key() { basename "$1"; }
{
  printf 'FileName=%s\r\nURL=%s\r\n' "$store" "$server_url"
  [[ -n "$server_user" ]] && printf 'Login=%s\r\nPassword=%s\r\n' "$server_user" "$server_password"
  printf 'Interval=15\r\n'
  printf 'CalSyncInfo=%s,%s,Calendar|%s,%s,Tasks\r\n' "$(folder_id Calendar)" "$(key "$calendar")" \
    "$(folder_id Tasks)" "$(key "$tasks")"
  printf 'ABSyncInfo=%s,%s,Contacts\r\n' "$(folder_id Contacts)" "$(key "$contacts")"
} > "$QUILLBRIDGE_HOME/Demo.ini"
"$QB_HOST" --headless --list

step "First synchronisation: qb-host --headless --sync Demo"
"$QB_HOST" --headless --sync Demo

step "The Outlook side now (qbstore items)"
for folder in Calendar Tasks Contacts; do
  echo "$folder:"
  "$QB_STORE" items "$store" "$folder" | sed 's/^/    /'
done
step "The server side now"
for c in "$calendar" "$contacts"; do echo "$c"; server_titles "$c" | sed 's/^/    /'; done

if [[ $server != xandikos ]]; then
  # Radicale dates an item by its file, Cyrus by its clock. A server change counts only when it
  # is more than ten seconds newer than the last synchronisation (room for the two machines'
  # clocks).
  echo; echo "(waiting 11 seconds: a server change must be newer than the last run by more than 10 seconds)"
  sleep 11
fi

step "An edit on each side"
dentist=$("$QB_STORE" items "$store" Calendar | awk -F'\t' '$5 == "Dentist" { print $2 }')
"$QB_STORE" set "$store" "$dentist" PR_SUBJECT_W="Dentist (bring the X-rays)"
echo "Outlook: Dentist -> Dentist (bring the X-rays)"
sed 's/^SUMMARY:Team meeting/SUMMARY:Team meeting (moved to room 2.01)/; s/^LOCATION:Room 4.12/LOCATION:Room 2.01/' \
  "$data/team-meeting.ics" > "$QUILLBRIDGE_HOME/team-meeting.ics"
put "$calendar" "$QUILLBRIDGE_HOME/team-meeting.ics" 'text/calendar; charset=utf-8'
echo "Server:  Team meeting -> Team meeting (moved to room 2.01)"

step "Second synchronisation"
"$QB_HOST" --headless --sync Demo

step "Both edits crossed over"
outlook=$("$QB_STORE" items "$store" Calendar | cut -f5)
on_server=$(server_titles "$calendar")
echo "Outlook Calendar:"; echo "$outlook" | sed 's/^/    /'
echo "Server calendar:"; echo "$on_server" | sed 's/^/    /'
grep -qx 'Team meeting (moved to room 2.01)' <<< "$outlook" || { echo "the server's edit did not reach Outlook" >&2; exit 1; }
grep -qx 'Dentist (bring the X-rays)' <<< "$on_server" || { echo "Outlook's edit did not reach the server" >&2; exit 1; }

step "Done"
echo "The profile, the store and the logs stay in $QUILLBRIDGE_HOME:"
ls "$QUILLBRIDGE_HOME"/Logs/Sync_*.log | sed 's/^/    /'
