#!/usr/bin/env bash
# A long run of a dedicated server under players who come and go (not part of CI; the benchmark
# bench_soak runs the same from C++): the server hosts the largest map for 25 with its bots
# filling the places, one-minute matches so that the maps rotate, and headless players join and
# leave at random for SOAK_MINUTES (30), some quitting and some killed. Every 10 s it samples the
# server's resident memory, open file descriptors and threads (/proc) and its players and bots
# (/metrics) into SOAK_DIR/samples.csv. It fails when the server ends, when its memory grew by
# 5 % or more from the end of the first map to the end of the run, or when it holds more
# descriptors or threads at the end than after the first map.
# Usage: scripts/soak.sh [BINARY]   (env: SOAK_MINUTES, SOAK_PLAYERS (the most at once, 24), SOAK_DIR)
set -uo pipefail
binary=${1:-build-release/src/app/ironcog}
minutes=${SOAK_MINUTES:-30}
most_players=${SOAK_PLAYERS:-24}
dir=${SOAK_DIR:-$(mktemp -d)}
mkdir -p "$dir"
export IRONCOG_LOOPBACK_ONLY=1

pids=()
cleanup() { for pid in "${pids[@]}"; do kill -KILL "$pid" 2>/dev/null; done; }
trap cleanup EXIT

port=$((20000 + RANDOM % 20000))
"$binary" --server --headless --profile "$dir/server" --port "$port" --map forest --max-players 25 --bots 15 \
  --match-length 1 --advertise "127.0.0.1:$((40000 + RANDOM % 20000))" --metrics-port 0 \
  > "$dir/server.out" 2> "$dir/server.err" &
server=$!
pids+=("$server")

# The players and bots in the match, from the server's /metrics ("players,bots").
metrics_port=""
match_count() {
  [ -n "$metrics_port" ] || metrics_port=$(grep -o 'Health and metrics on http://127.0.0.1:[0-9]*' "$dir/server.err" | grep -o '[0-9]*$')
  [ -n "$metrics_port" ] || { echo ","; return; }
  curl -s --max-time 2 "http://127.0.0.1:$metrics_port/metrics" |
    awk '/^ironcog_players / {p=$2} /^ironcog_bots / {b=$2} END {print p "," b}'
}

sample() {  # seconds rss_kb fds threads maps_played players bots
  local rss fds threads
  rss=$(awk '/^VmRSS:/ {print $2}' "/proc/$server/status" 2>/dev/null) || return 1
  fds=$(ls "/proc/$server/fd" 2>/dev/null | wc -l)
  threads=$(awk '/^Threads:/ {print $2}' "/proc/$server/status")
  echo "$1,$rss,$fds,$threads,$(grep -c '^Map: ' "$dir/server.out"),$(match_count)"
}

# A name of letters only, as player names are: 0 A, 1 B, ..., 25 Z, 26 BA, ...
letters=ABCDEFGHIJKLMNOPQRSTUVWXYZ
name_for() {
  local n=$1 name=""
  while :; do name=${letters:n%26:1}$name; n=$((n / 26)); [ "$n" -gt 0 ] || break; done
  echo "$name"
}

# A player who joins by address, plays for a while (driving and firing) and leaves. Each visit
# has a name of its own, so that none meets a previous visit's name still on the server.
visits=0
player() {
  local n=$1 stay=$2
  cat > "$dir/player$n.txt" <<SCRIPT
pref set Username string Soak$(name_for "$visits")
scene 3
set HUBControl HubControl.GamePort $port
call HUBControl HubControl.StartClient 127.0.0.1
axis Vertical 1
axis Horizontal 0.3
axis shoot 1
run $stay
quit
SCRIPT
  "$binary" --headless --real-time --profile "$dir/player$n" --exec "$dir/player$n.txt" \
    > "$dir/player$n.out" 2>&1 &
  echo $!
}

echo "seconds,rss_kb,fds,threads,maps,players,bots" > "$dir/samples.csv"
declare -A playing=()
start=$(date +%s)
next_sample=0
first_map_sample=""
while [ $(($(date +%s) - start)) -lt $((minutes * 60)) ]; do
  kill -0 "$server" 2>/dev/null || { echo "FAILED: the server ended"; tail -n 30 "$dir/server.err"; exit 1; }
  # Players come and go: a free place is taken now and then, a player leaves now and then
  # (some by quitting, some killed).
  for n in $(seq 1 "$most_players"); do
    pid=${playing[$n]:-}
    if [ -n "$pid" ] && ! kill -0 "$pid" 2>/dev/null; then unset "playing[$n]"; pid=""; fi
    if [ -z "$pid" ] && [ $((RANDOM % 10)) -eq 0 ]; then
      playing[$n]=$(player "$n" $((20 + RANDOM % 160)))
      pids+=("${playing[$n]}")
      visits=$((visits + 1))
    elif [ -n "$pid" ] && [ $((RANDOM % 40)) -eq 0 ]; then
      kill -KILL "$pid" 2>/dev/null
    fi
  done
  now=$(($(date +%s) - start))
  if [ "$now" -ge "$next_sample" ]; then
    line=$(sample "$now") && echo "$line" >> "$dir/samples.csv"
    # The reference: the first sample once the second map is being played.
    if [ -z "$first_map_sample" ] && [ "$(echo "$line" | cut -d, -f5)" -ge 3 ]; then first_map_sample=$line; fi
    next_sample=$((now + 10))
  fi
  sleep 1
done

last=$(sample "$(($(date +%s) - start))") || { echo "FAILED: the server ended"; exit 1; }
echo "$last" >> "$dir/samples.csv"
[ -n "$first_map_sample" ] || { echo "FAILED: the maps did not rotate"; exit 1; }
read -r _ rss0 fds0 threads0 _ <<< "${first_map_sample//,/ }"
read -r _ rss1 fds1 threads1 maps1 _ <<< "${last//,/ }"
growth=$(awk -v a="$rss0" -v b="$rss1" 'BEGIN { printf "%.1f", 100 * (b - a) / a }')
participants=$(awk -F, 'NR > 1 && $6 != "" { n = $6 + $7; if (n > most) most = n; if (least == "" || n < least) least = n }
  END { print least "-" most }' "$dir/samples.csv")
echo "soak: $minutes min, $((maps1 - 1)) maps, $visits visits ($(grep -c '^Joined: ' "$dir/server.out") joins), $participants participants, resident ${rss0} -> ${rss1} kB (${growth} %), descriptors $fds0 -> $fds1, threads $threads0 -> $threads1; samples in $dir/samples.csv"
awk -v g="$growth" 'BEGIN { exit !(g < 5) }' || { echo "FAILED: resident memory grew by $growth %"; exit 1; }
[ "$fds1" -le "$fds0" ] || { echo "FAILED: descriptors grew"; exit 1; }
[ "$threads1" -le "$threads0" ] || { echo "FAILED: threads grew"; exit 1; }
