#!/bin/bash
# Hosting online through a relay, on loopback: coturn (started here with time-limited
# credentials from a shared secret in its config file, loopback peers allowed, ended by its id),
# a list service that hands out the relay's credentials (the secret from a file), a player who
# presses "Host online", and a second player whose browser lists the relayed match and who
# joins it from its entry and plays: drives and fires, and the host sees the shots.
# usage: online_relay.sh IRONCOG_BINARY
set -u
binary=$1
. "$(dirname "$0")/../support/processes.sh"
[ -x /usr/bin/turnserver ] || fail "coturn is missing: run scripts/install-deps.sh"

secret=$(head -c 24 /dev/urandom | od -An -tx1 | tr -d ' \n')
relay_port=$(pick_port)
printf '%s\n' "$secret" > "$work/relay-secret"
chmod 600 "$work/relay-secret"
cat > "$work/turnserver.conf" <<CONF
listening-ip=127.0.0.1
relay-ip=127.0.0.1
listening-port=$relay_port
min-port=49152
max-port=65535
use-auth-secret
static-auth-secret=$secret
realm=ironcog
allow-loopback-peers
no-cli
no-tls
no-dtls
no-tcp-relay
fingerprint
userdb=$work/turndb
pidfile=$work/turn.pid
log-file=$work/turn.log
simple-log
CONF
/usr/bin/turnserver -c "$work/turnserver.conf" > "$work/turn.out" 2>&1 &
pids+=($!)

list_port=$(pick_port)
"$binary" --list-service --http-port "$list_port" --relay "127.0.0.1:$relay_port" \
  --relay-secret-file "$work/relay-secret" > "$work/list.out" 2> "$work/list.err" &
pids+=($!)
wait_for_line "$work/list.err" "List service on" 10 || fail "the list service did not start"

host_port=$(pick_port)
cat > "$work/host.txt" <<SCRIPT
pref set Username string Hana
scene 3
set HUBControl HubControl.OnlineService http://127.0.0.1:$list_port
set HUBControl HubControl.GamePort $host_port
call HUBControl HubControl.StartOnline
wait-active "/_Game Setup" true 30
echo HOSTING
wait-until "/Player Joe" PlayerMultiplayer.Shots > 0 60
echo SAW-JOE-FIRE
run 2
SCRIPT
start_player host
wait_for_line "$work/host.out" HOSTING 40 || fail "the host did not start its online match"
grep -q "Create match succeeded" "$work/host.err" || fail "the host did not say the match was created"

# The relayed match is listed (its challenge answered through the relay).
relayed=""
for _ in $(seq 1 200); do
  relayed=$(python3 - "$list_port" <<'PY'
import json, sys, urllib.request
try:
    for s in json.loads(urllib.request.urlopen("http://127.0.0.1:%s/servers" % sys.argv[1], timeout=3).read()):
        if s.get("relayed"):
            print("%s:%d" % (s["address"], s["port"]))
except Exception:
    pass
PY
)
  [ -n "$relayed" ] && break
  sleep 0.1
done
[ -n "$relayed" ] || fail "the relayed match was never listed"
[ "${relayed##*:}" != "$host_port" ] || fail "the match was listed at the host's own port, not the relay's"

entry="Canvas/Browser/Scroll/Viewport/Content/Entry $relayed"
cat > "$work/joe.txt" <<SCRIPT
pref set Username string Joe
scene 3
call Canvas/Browser NetworkDiscoveryTrigger.AddListService http://127.0.0.1:$list_port
wait-until "$entry" Button.interactable == true 20
text "$entry/Text"
click "$entry"
wait-until NetworkManager NetworkManager.connected == true 15
echo JOINED
wait-active "/_Game Setup" true 20
axis Vertical 1
axis shoot 1
wait-until "/Player Joe" PlayerMultiplayer.Shots > 0 20
echo PLAYED
run 3
SCRIPT
start_player joe
wait_for_line "$work/joe.out" JOINED 40 || fail "the second player did not join through the relay"
grep -Eq "Online: room, Map: [A-Za-z]+, Players: [0-9]/4" "$work/joe.out" || fail "the browser did not list the room"
wait_for_line "$work/joe.out" PLAYED 40 || fail "the second player did not play"
wait_for_line "$work/host.out" SAW-JOE-FIRE 30 || fail "the host did not see the second player fire"
grep -q "$secret" "$work"/*.out "$work"/*.err && fail "the relay's secret was written to a log"
echo "a second player joined the relayed match at $relayed and played"
