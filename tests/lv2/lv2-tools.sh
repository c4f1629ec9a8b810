#!/usr/bin/env bash
# The LV2 bundle seen by Debian's own LV2 tools: lv2ls lists it and lv2info describes it as a
# host will find it: its name and maker, stereo audio in and out, the latency it reports, the
# parameters' and the reading's control ports, the state interface and the X11 window.
# Usage: lv2-tools.sh LV2_FOLDER URI
set -euo pipefail

folder="$1"
uri="$2"
export LV2_PATH="$folder"

fail() { printf 'lv2-tools: %s\n' "$*" >&2; exit 1; }

lv2ls | grep -qxF "$uri" || fail "lv2ls does not list $uri (it lists: $(lv2ls | tr '\n' ' '))"
lv2ls | grep -qxF "$uri#mono" || fail "lv2ls does not list the mono form $uri#mono"

info="$(lv2info "$uri")" || fail "lv2info could not read $uri"

expect() {
    grep -qE "$1" <<<"$info" || fail "lv2info shows no line matching '$1'"
}

expect '^[[:space:]]*Name:[[:space:]]+Tovrin Grell$'
expect '^[[:space:]]*Author:[[:space:]]+Kestrune$'
expect 'Extension Data:.*state#interface'
expect 'Has latency:[[:space:]]+yes'
expect 'X11UI'

# The ports, in order: symbol, then the words its type lines must hold.
ports="$(awk '/^\tPort [0-9]+:/ { if (sym != "") print sym "|" types; sym = ""; types = "" }
              /^\t\tType:/ || /^\t\t             http/ { types = types " " $NF }
              /^\t\tSymbol:/ { sym = $2 }
              END { if (sym != "") print sym "|" types }' <<<"$info")"

portTypes() { grep -E "^$1\|" <<<"$ports" | cut -d'|' -f2; }

for symbol in audio_in_1 audio_in_2; do
    [[ "$(portTypes "$symbol")" == *AudioPort* && "$(portTypes "$symbol")" == *InputPort* ]] \
        || fail "no audio input port $symbol"
done
for symbol in audio_out_1 audio_out_2; do
    [[ "$(portTypes "$symbol")" == *AudioPort* && "$(portTypes "$symbol")" == *OutputPort* ]] \
        || fail "no audio output port $symbol"
done
[[ "$(portTypes latency)" == *ControlPort* && "$(portTypes latency)" == *OutputPort* ]] \
    || fail "no latency output port"
[ "$(grep -c AudioPort <<<"$ports")" -eq 4 ] || fail "expected four audio ports, found: $ports"

# Control ports only, so that hosts without atom support (lv2apply, pedalboards) can run it.
! grep -q AtomPort <<<"$ports" || fail "an atom port: $ports"
for symbol in a4ref transpose response instrument gate notelabel tuner_on mute steady_colour tuning; do
    [[ "$(portTypes "$symbol")" == *ControlPort* && "$(portTypes "$symbol")" == *InputPort* ]] \
        || fail "no control input port $symbol"
done
for symbol in note cents frequency offset clarity steady string; do
    [[ "$(portTypes "$symbol")" == *ControlPort* && "$(portTypes "$symbol")" == *OutputPort* ]] \
        || fail "no control output port $symbol"
done

echo "lv2-tools: $uri listed and described as expected"
