#!/bin/bash
# Online play on loopback, as processes: two list-service replicas over HTTPS (a certificate for
# 127.0.0.1 made here, which servers and players trust with --ca-file); two dedicated servers that
# register with both ("Full" takes 2 players, "Open" 8: a dedicated server's own connection
# takes one of its --max-players); a forged registration naming a port
# where no server answers. Players' browsers list both servers with name, map, players and
# latency below the fixed online entry; two players join "Full" from its entry; a third presses
# Quick match and lands on "Open", the one with a free slot. Then "Full" is killed and a
# browser drops its entry within 35 s; "Open", told to stop, withdraws from both services at
# once; the forged server is never listed by either service.
# usage: online_end_to_end.sh IRONCOG_BINARY
set -u
binary=$1
. "$(dirname "$0")/../support/processes.sh"

# The list services' certificate: its own authority, for 127.0.0.1 only.
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2 -subj /CN=127.0.0.1 \
  -addext subjectAltName=IP:127.0.0.1 -keyout "$work/list.key" -out "$work/list.pem" 2>/dev/null ||
  fail "cannot make the list services' certificate (openssl)"
trust=(--ca-file "$work/list.pem")

# GET /servers of a list service, as JSON text (empty when it does not answer).
servers_of() {
  python3 - "$1" "$work/list.pem" <<'PY'
import ssl, sys, urllib.request
try:
    trusted = ssl.create_default_context(cafile=sys.argv[2])
    print(urllib.request.urlopen("https://127.0.0.1:%s/servers?limit=500" % sys.argv[1], timeout=3,
                                 context=trusted).read().decode())
except Exception:
    pass
PY
}
# players_listed LIST_PORT GAME_PORT: the players a service lists for that server ("" if unlisted).
players_listed() {
  servers_of "$1" | python3 -c "
import json, sys
text = sys.stdin.read().strip()
for s in (json.loads(text) if text else []):
    if s['port'] == $2: print(s['players'])"
}

list_ports=($(pick_port) $(pick_port))
for i in 0 1; do
  "$binary" --list-service --http-port "${list_ports[$i]}" --tls-certificate "$work/list.pem" \
    --tls-key "$work/list.key" > "$work/list$i.out" 2> "$work/list$i.err" &
  pids+=($!)
done
for i in 0 1; do
  wait_for_line "$work/list$i.err" "List service on https://" 10 || wait_for_line "$work/list$i.out" "List service on https://" 1 ||
    fail "list service $i did not start"
done
register=("${trust[@]}" --register-with "https://127.0.0.1:${list_ports[0]}" --register-with "https://127.0.0.1:${list_ports[1]}")
full_port=$(pick_port)
open_port=$(pick_port)
start_server full "$full_port" --server-name "Full" --max-players 3 --bots 0 "${register[@]}"
full=$server
start_server open "$open_port" --server-name "Open" --map snowy --max-players 9 --bots 0 "${register[@]}"
open_server=$server

# A forged registration from an address that runs no server there, and one naming a relayed
# address where nothing answers: challenged, never listed.
forged_port=$(pick_port)
for list in "${list_ports[@]}"; do
  python3 - "$list" "$forged_port" "$work/list.pem" <<'PY'
import json, ssl, sys, urllib.request
list_port, port = sys.argv[1], int(sys.argv[2])
trusted = ssl.create_default_context(cafile=sys.argv[3])
for extra in ({}, {"relayed": "127.0.0.9:%d" % port}):
    body = dict(port=port, name="Forged", map="Hills", players=3, max_players=9, time_left=60,
                version="0.1.0", token="f" * 32, **extra)
    req = urllib.request.Request("https://127.0.0.1:%s/servers" % list_port, json.dumps(body).encode(), method="POST")
    try:
        urllib.request.urlopen(req, timeout=3, context=trusted)
    except Exception:
        pass
PY
done

entry() { echo "Canvas/Browser/Scroll/Viewport/Content/Entry 127.0.0.1:$1"; }
# A player's lobby with both list services (beside the scene's default one, which does not answer here).
lobby_script() {  # lobby_script NAME
  cat <<SCRIPT
pref set Username string $1
scene 3
call Canvas/Browser NetworkDiscoveryTrigger.AddListService https://127.0.0.1:${list_ports[0]}
call Canvas/Browser NetworkDiscoveryTrigger.AddListService https://127.0.0.1:${list_ports[1]}
wait-until Canvas/Browser NetworkDiscoveryTrigger.ListedCount == 2 30
SCRIPT
}
for name in Ann Bob; do
  { lobby_script "$name"
    cat <<SCRIPT
wait-until "$(entry "$full_port")/Text" Text.text != "" 5
run 2
texts Canvas/Browser/Scroll/Viewport/Content
text Canvas/Browser/Status
echo LISTED
click "$(entry "$full_port")"
wait-until NetworkManager NetworkManager.connected == true 15
wait-active "/_Game Setup" true 20
echo JOINED
wait-until HUBControl HubControl.TStatus == Off 120
echo BACK-IN-LOBBY
call Canvas/Browser NetworkDiscoveryTrigger.AddListService https://127.0.0.1:${list_ports[0]}
call Canvas/Browser NetworkDiscoveryTrigger.AddListService https://127.0.0.1:${list_ports[1]}
wait-until Canvas/Browser NetworkDiscoveryTrigger.ListedCount == 1 60
texts Canvas/Browser/Scroll/Viewport/Content
echo FULL-GONE
SCRIPT
  } > "$work/$name.txt"
  start_player "$name" "${trust[@]}"
done

for name in Ann Bob; do
  wait_for_line "$work/$name.out" JOINED 60 || fail "$name did not join the listed server"
done
# Both browsers listed both servers with their names, maps, players and a latency (or, where
# this machine answers no echo, the unreachable mark the browser shows instead).
for name in Ann Bob; do
  grep -Eq "Online: Full, Map: Hills, Players: [0-9]/2, Time Remaining: [0-9]+:[0-9]+(, Latency: [0-9]+|: Cannot Reach!)" \
    "$work/$name.out" || fail "$name's browser did not list Full"
  grep -Eq "Online: Open, Map: Snowy, Players: 0/8, Time Remaining: [0-9]+:[0-9]+(, Latency: [0-9]+|: Cannot Reach!)" \
    "$work/$name.out" || fail "$name's browser did not list Open"
  grep -q "Corvane Online Server" "$work/$name.out" || fail "$name's browser lost the fixed online entry"
  grep -q "List service list.ironcog.net does not answer" "$work/$name.out" || fail "$name's browser did not say the default service is silent"
done

# Once both services list Full as full, a third player's Quick match takes the open server.
for _ in $(seq 1 200); do
  [ "$(players_listed "${list_ports[0]}" "$full_port")" = 2 ] && [ "$(players_listed "${list_ports[1]}" "$full_port")" = 2 ] && break
  sleep 0.1
done
[ "$(players_listed "${list_ports[0]}" "$full_port")" = 2 ] || fail "the list does not show Full as full"
{ lobby_script Cid
  cat <<SCRIPT
click Canvas/Browser/QuickMatch
wait-until NetworkManager NetworkManager.connected == true 15
echo QUICK-JOINED
wait-active "/_Game Setup" true 20
run 300
SCRIPT
} > "$work/Cid.txt"
start_player Cid "${trust[@]}"
wait_for_line "$work/Cid.out" QUICK-JOINED 40 || fail "Quick match did not join"
wait_for_line "$work/open.out" "^Joined: connection" 5 || fail "Quick match did not join the open server"
[ "$(grep -c '^Joined: connection' "$work/full.out")" -eq 2 ] || fail "the full server took a third player"

# The servers registered over HTTPS, the certificate checked: each service answered (the line
# that it lists the server comes with the next beat, after the challenge).
for list in "${list_ports[@]}"; do
  cat "$work/open.out" "$work/open.err" |
    grep -Eq "List service https://127.0.0.1:$list/ (took the registration|lists this server)" ||
    fail "Open did not register over https:// with the service on $list"
done

# The forged registrations were challenged and never listed.
for list in "${list_ports[@]}"; do
  servers_of "$list" | grep -q Forged && fail "a forged registration was listed"
done

killed_at=$(now_ms)
kill -KILL "$full"
for name in Ann Bob; do
  wait_for_line "$work/$name.out" FULL-GONE 60 || fail "$name's browser kept the killed server"
done
gone_ms=$(($(now_ms) - killed_at))
[ "$gone_ms" -le 35000 ] || fail "the killed server stayed listed for $gone_ms ms"
for list in "${list_ports[@]}"; do
  servers_of "$list" | grep -q '"Full"' && fail "a list service still lists the killed server"
  servers_of "$list" | grep -q Forged && fail "a forged registration was listed"
done
# A server told to stop withdraws before it exits.
kill -TERM "$open_server"
for _ in $(seq 1 50); do
  servers_of "${list_ports[0]}" | grep -q '"Open"' || servers_of "${list_ports[1]}" | grep -q '"Open"' || break
  sleep 0.1
done
for list in "${list_ports[@]}"; do
  servers_of "$list" | grep -q '"Open"' && fail "a stopped server stayed listed"
done
echo "the killed server left the players' browsers $gone_ms ms after it was killed"
