#!/usr/bin/env bash
# Ardour, run headless through its Lua session tool (ardour7-lua, Dummy backend: no X, no JACK),
# takes the plug-in by its URI as a player's session would:
#   1. a new session, one mono track, the plug-in inserted: every parameter shows its default as
#      the plug-in's value (written out below); "Mute Output" gets three automation events and
#      plays them; some other parameters are set; the session is saved and closed;
#   2. a new ardour7-lua process loads the session: every value set comes back, and so does the
#      automation; the plug-in's own state was saved with the session.
# Usage: ardour-session.sh URI LV2_FOLDER
set -euo pipefail

uri="$1"
lv2Folder="$(cd "$2" && pwd)" # lilv takes no relative folder in LV2_PATH
lua="$(cd "$(dirname "${BASH_SOURCE[0]}")/ardour" && pwd)"
automated="Mute Output"
changes=("Reference A4=442" "Tuning=5" "Tuner On=0" "Transpose=-3")

fail() { printf 'ardour-session: %s\n' "$*" >&2; exit 1; }
command -v ardour7-lua >/dev/null || fail "ardour7-lua is not installed (Debian's package ardour)"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Headless, and apart from any Ardour configuration of the machine's user.
unset DISPLAY WAYLAND_DISPLAY
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_CACHE_HOME="$work/home/.cache"
export LC_ALL=C LANG=C LV2_PATH="$lv2Folder"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME"

session="$work/session"
name=tuner

# step NAME LUA_FILE ARGS...: one ardour7-lua process, bounded in time, that must reach its end.
step() {
    local stepName="$1" script="$2" status=0
    shift 2
    timeout -k 10 180 ardour7-lua "$lua/$script" "$lua/lib.lua" "$@" </dev/null \
        >"$work/$stepName.out" 2>"$work/$stepName.err" || status=$?
    if [ "$status" -ne 0 ] || ! grep -qx "$stepName-done" "$work/$stepName.out"; then
        tail -n 20 "$work/$stepName.err" "$work/$stepName.out" >&2
        fail "the $stepName step failed (status $status)"
    fi
}

step create create.lua "$session" "$name" "$uri" "$automated" 1 "${changes[@]}"
step load load.lua "$session" "$name" "$automated"

# "TAG label=value" lines of one step, as "label=value", sorted.
values() { sed -n "s/^$1 //p" "$work/$2.out" | grep '=' | LC_ALL=C sort; }

# The defaults, as the plug-in's own values.
expected="Free Wheeling=0
Enabled=1
Input Gate=-90
Instrument=0
Mute Output=0
Note Labels=0
Reference A4=440
Response=500
Steady Colour=0
Transpose=0
Tuner On=1
Tuning=0"
diff <(LC_ALL=C sort <<<"$expected") <(values before create) >&2 || fail "the values shown on insertion are not the defaults"

# Every value set was taken, and comes back after the reload (the automated one follows its
# automation instead, so it is compared through its events).
for change in "${changes[@]}"; do
    values saved create | grep -qxF "$change" || fail "$change was not taken"
done
diff <(values saved create | grep -v "^$automated=") <(values after load | grep -v "^$automated=") >&2 \
    || fail "values changed across the reload"

diff <(sed -n 's/^automation-saved\(-event\)\{0,1\} //p' "$work/create.out") \
     <(sed -n 's/^automation-loaded\(-event\)\{0,1\} //p' "$work/load.out") >&2 \
    || fail "the automation changed across the reload"
grep -qx "automation-loaded $automated 3 Play" "$work/load.out" || fail "no three events playing on $automated after the reload"

grep -rqs "tovrin-grell:StateString" "$session" || fail "the plug-in's state is not in the saved session"

echo "ardour-session: defaults shown, values, automation and state kept across save and reload"
