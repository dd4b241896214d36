#!/usr/bin/env bash
# Builds the dedicated server's image with podman and smoke-tests it (.ci/run calls it):
#   scripts/server-image.sh [build|smoke|all]      (all: both, the default)
# The base is made here, from the Debian archive this machine's apt is configured with
# (debootstrap --variant=minbase bookworm, trimmed), and imported as localhost/debian:bookworm and
# :bookworm-slim; nothing is pulled from a registry. The smoke test runs the image on no network
# (--network none, a read-only root, the profile on a tmpfs) and probes it from inside its
# network namespace: /healthz ok, /readyz ready once it hosts, /metrics parses (promtool),
# SIGTERM drains with "503 draining" seen, exit code 0.
set -euo pipefail
cd "$(dirname "$0")/.."
what=${1:-all}
image=localhost/ironcog-server
work=$(mktemp -d)
container=""
cleanup() {
  if [ -n "$container" ]; then podman rm -f "$container" >/dev/null 2>&1 || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# podman on this kind of machine: runc (crun cannot set limits in this sandbox), file limits
# the sandbox allows, and no registry to pull from.
export CONTAINERS_CONF="$work/containers.conf"
cat >"$CONTAINERS_CONF" <<'CONF'
[containers]
default_ulimits = ["nofile=20000:20000", "nproc=32768:32768"]
[engine]
runtime = "runc"
CONF

archive() {
  # The first Debian archive apt uses (deb822 or one-line sources).
  local uri
  uri=$(grep -hs '^URIs:' /etc/apt/sources.list.d/*.sources | awk '{print $2}' | grep -v security | head -n1 || true)
  [ -n "$uri" ] || uri=$(grep -hs '^deb ' /etc/apt/sources.list | awk '{print $2}' | head -n1 || true)
  echo "${uri:-http://deb.debian.org/debian}"
}

make_base() {
  if podman image exists localhost/debian:bookworm; then return; fi
  local root="$work/base"
  echo "server image: making the Debian base from $(archive)"
  debootstrap --variant=minbase bookworm "$root" "$(archive)" >"$work/debootstrap.log" 2>&1 ||
    { tail -20 "$work/debootstrap.log"; exit 1; }
  # Trimmed: no documentation, manual pages, locales or package lists.
  rm -rf "$root"/usr/share/doc/* "$root"/usr/share/man/* "$root"/usr/share/info/* "$root"/var/lib/apt/lists/* \
    "$root"/var/cache/apt/*.bin "$root"/var/log/*.log
  find "$root/usr/share/locale" -mindepth 1 -maxdepth 1 ! -name 'locale.alias' -exec rm -rf {} +
  tar -C "$root" -c . | podman import - localhost/debian:bookworm >/dev/null
  podman tag localhost/debian:bookworm localhost/debian:bookworm-slim
}

build() {
  make_base
  echo "server image: building $image"
  podman build --pull=never --network host -f deploy/Dockerfile -t "$image" . >"$work/build.log" 2>&1 ||
    { tail -40 "$work/build.log"; exit 1; }
  podman image prune -f >/dev/null  # the build stage's layers: only the base and the image stay
  local bytes
  bytes=$(podman image inspect "$image" --format '{{.Size}}')
  echo "server image: $image is $((bytes / 1000000)) MB"
  if [ "$bytes" -gt 60000000 ]; then
    echo "server image: larger than 60 MB" >&2
    exit 1
  fi
}

# GET a path of the endpoint inside the container's network namespace: "STATUS BODY".
probe() {
  nsenter -t "$pid" -n python3 - "$1" <<'PY'
import sys, urllib.request, urllib.error
try:
    with urllib.request.urlopen("http://127.0.0.1:9180" + sys.argv[1], timeout=5) as r:
        print(r.status, r.read().decode().strip())
except urllib.error.HTTPError as e:
    print(e.code, e.read().decode().strip())
except OSError as e:
    print(0, e)
PY
}

wait_for() {  # wait_for PATH "STATUS BODY" SECONDS
  local deadline=$((SECONDS + $3)) answer=""
  while [ $SECONDS -lt $deadline ]; do
    answer=$(probe "$1")
    [ "$answer" = "$2" ] && return 0
    sleep 0.2
  done
  echo "server image: $1 answered \"$answer\", not \"$2\"" >&2
  podman logs "$container" >&2 || true
  exit 1
}

smoke() {
  echo "server image: smoke test"
  container=$(podman run -d --network none --read-only --tmpfs /var/lib/ironcog:rw,U --tmpfs /tmp:rw,U \
    -e IRONCOG_LOOPBACK_ONLY=1 -e IRONCOG_METRICS_PORT=9180 -e IRONCOG_MAP=hills "$image")
  pid=$(podman inspect "$container" --format '{{.State.Pid}}')
  local user
  user=$(podman image inspect "$image" --format '{{.Config.User}}')
  if [ "$user" != "10001:10001" ]; then
    echo "server image: runs as \"$user\", not 10001:10001" >&2
    exit 1
  fi
  wait_for /healthz "200 ok" 60
  wait_for /readyz "200 ready" 60
  nsenter -t "$pid" -n python3 -c '
import urllib.request
print(urllib.request.urlopen("http://127.0.0.1:9180/metrics", timeout=5).read().decode(), end="")' >"$work/metrics.txt"
  promtool check metrics <"$work/metrics.txt"
  podman kill --signal TERM "$container" >/dev/null
  wait_for /readyz "503 draining" 10
  local code
  code=$(podman wait "$container")
  podman logs "$container" >"$work/server.log" 2>&1 || true
  if [ "$code" != 0 ] || ! grep -q '^Server stopped' "$work/server.log"; then
    echo "server image: the server ended with $code after SIGTERM" >&2
    cat "$work/server.log" >&2
    exit 1
  fi
  echo "server image: smoke test passed"
}

case "$what" in
  build) build ;;
  smoke) smoke ;;
  all) build && smoke ;;
  *) echo "usage: $0 [build|smoke|all]" >&2; exit 2 ;;
esac
