# Helpers for the scripts that run the game as several processes (matches, faults, the lobby's
# end-to-end run): game processes on loopback with their own profiles and outputs in a work
# folder, ended by their ids when the script ends, and waits bounded in time.
# Source it after setting `binary`.
export IRONCOG_LOOPBACK_ONLY=1
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill -KILL "$pid" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAILED: $*"
  for f in "$work"/*.out "$work"/*.err; do
    [ -s "$f" ] && { echo "== $f"; grep -v "^Loopback only: " "$f" | tail -n 25; }
  done
  exit 1
}

# A port for the test, away from well-known ones, that nothing on loopback holds now for UDP or
# TCP (the other tests of the suite run beside this one).
pick_port() {
  local port
  for _ in $(seq 1 50); do
    port=$((20000 + RANDOM % 20000))
    python3 -c '
import socket, sys
for kind in (socket.SOCK_DGRAM, socket.SOCK_STREAM):
    probe = socket.socket(socket.AF_INET, kind)
    probe.bind(("127.0.0.1", int(sys.argv[1])))
    probe.close()' "$port" 2>/dev/null && break
  done
  echo "$port"
}

# A dedicated server on the map hills: start_server NAME PORT [OPTIONS...]; sets `server`.
start_server() {
  local name=$1 port=$2
  shift 2
  "$binary" --server --headless --profile "$work/$name" --port "$port" --map hills --server-name "Faults" \
    --advertise "127.0.0.1:$(pick_port)" "$@" > "$work/$name.out" 2> "$work/$name.err" &
  server=$!
  pids+=("$server")
}

# A player's game running the console script in $work/NAME.txt: start_player NAME [OPTIONS...];
# sets `player`.
start_player() {
  local name=$1
  shift
  "$binary" --headless --real-time --profile "$work/$name" --exec "$work/$name.txt" "$@" \
    > "$work/$name.out" 2> "$work/$name.err" &
  player=$!
  pids+=("$player")
}

# wait_for_line FILE TEXT SECONDS: true once the file has a line with the text.
wait_for_line() {
  local file=$1 text=$2 tenths=$(($3 * 10))
  for _ in $(seq 1 "$tenths"); do
    grep -q -- "$text" "$file" 2>/dev/null && return 0
    sleep 0.1
  done
  grep -q -- "$text" "$file" 2>/dev/null
}

# The port of a server's /metrics (started with --metrics-port 0), from its log; empty until it says.
metrics_port() {  # metrics_port NAME
  sed -n 's|.*Health and metrics on http://127\.0\.0\.1:\([0-9]*\).*|\1|p' "$work/$1.out" "$work/$1.err" 2>/dev/null | head -n 1
}

# One figure of a server's /metrics, read over loopback; empty when the server does not report it.
metric() {  # metric PORT NAME
  local fd reply
  exec {fd}<>"/dev/tcp/127.0.0.1/$1" 2>/dev/null || return 1
  printf 'GET /metrics HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n' >&"$fd"
  reply=$(timeout 2 cat <&"$fd")
  exec {fd}>&-
  awk -v name="$2" '$1 == name { print $2 }' <<< "$reply"
}

# wait_for_metric PORT NAME VALUE SECONDS: true once the server reports that value.
wait_for_metric() {
  local tenths=$(($4 * 10))
  for _ in $(seq 1 "$tenths"); do
    [ "$(metric "$1" "$2")" = "$3" ] && return 0
    sleep 0.1
  done
  [ "$(metric "$1" "$2")" = "$3" ]
}

now_ms() { echo $(($(date +%s%N) / 1000000)); }
