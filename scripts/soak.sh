#!/usr/bin/env bash
# A long run of a dedicated server under players who come and go (not part of CI): the server
# hosts the largest map for 25 with its bots filling the places, one-minute matches so that the
# maps rotate, and headless players join and leave at random for SOAK_MINUTES (30). Every 10 s
# it samples the server's resident memory, open file descriptors and threads into
# SOAK_DIR/samples.csv. It fails when the server ends, when its memory grew by 5 % or more from
# the end of the first map to the end of the run, or when it holds more descriptors or threads
# at the end than after the first map.
# Usage: scripts/soak.sh [BINARY]   (env: SOAK_MINUTES, SOAK_PLAYERS (9), SOAK_DIR)
set -uo pipefail
binary=${1:-build-release/src/app/ironcog}
minutes=${SOAK_MINUTES:-30}
most_players=${SOAK_PLAYERS:-9}
dir=${SOAK_DIR:-$(mktemp -d)}
mkdir -p "$dir"
export IRONCOG_LOOPBACK_ONLY=1

pids=()
cleanup() { for pid in "${pids[@]}"; do kill -KILL "$pid" 2>/dev/null; done; }
trap cleanup EXIT

port=$((20000 + RANDOM % 20000))
"$binary" --server --headless --profile "$dir/server" --port "$port" --map forest --max-players 25 --bots 15 \
  --match-length 1 --advertise "127.0.0.1:$((40000 + RANDOM % 20000))" > "$dir/server.out" 2> "$dir/server.err" &
server=$!
pids+=("$server")

sample() {  # seconds rss_kb fds threads maps_played
  local rss fds threads
  rss=$(awk '/^VmRSS:/ {print $2}' "/proc/$server/status" 2>/dev/null) || return 1
  fds=$(ls "/proc/$server/fd" 2>/dev/null | wc -l)
  threads=$(awk '/^Threads:/ {print $2}' "/proc/$server/status")
  echo "$1,$rss,$fds,$threads,$(grep -c '^Map: ' "$dir/server.out")"
}

# A player who joins by address, plays for a while (driving and firing) and leaves.
letters=ABCDEFGHIJKLMNOPQRSTUVWXYZ  # a name is letters: each player its own
player() {
  local n=$1 stay=$2 letter=${letters:n-1:1}
  cat > "$dir/player$n.txt" <<SCRIPT
pref set Username string Soak$letter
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

echo "seconds,rss_kb,fds,threads,maps" > "$dir/samples.csv"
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
    if [ -z "$pid" ] && [ $((RANDOM % 4)) -eq 0 ]; then
      playing[$n]=$(player "$n" $((20 + RANDOM % 160)))
      pids+=("${playing[$n]}")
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
read -r _ rss0 fds0 threads0 maps0 <<< "${first_map_sample//,/ }"
read -r _ rss1 fds1 threads1 maps1 <<< "${last//,/ }"
growth=$(awk -v a="$rss0" -v b="$rss1" 'BEGIN { printf "%.1f", 100 * (b - a) / a }')
echo "soak: $minutes min, $((maps1 - 1)) maps, resident ${rss0} -> ${rss1} kB (${growth} %), descriptors $fds0 -> $fds1, threads $threads0 -> $threads1; samples in $dir/samples.csv"
awk -v g="$growth" 'BEGIN { exit !(g < 5) }' || { echo "FAILED: resident memory grew by $growth %"; exit 1; }
[ "$fds1" -le "$fds0" ] || { echo "FAILED: descriptors grew"; exit 1; }
[ "$threads1" -le "$threads0" ] || { echo "FAILED: threads grew"; exit 1; }
