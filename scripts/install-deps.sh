#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the benchmarks need.
# Only missing packages are installed; when everything is present it prints nothing.
#   --server   only what building ironcog-server needs (the server image's build stage)
#   --image    what building and smoke-testing the server image needs (.ci/run)
set -euo pipefail

# ironcog-server's build: the compiler and the libraries it links.
server_packages=(
  build-essential cmake pkg-config
  libbullet-dev librecast-dev libstb-dev
  libsqlite3-dev nlohmann-json3-dev libre2-dev libenet-dev libcpp-httplib-dev libmicrohttpd-dev
  nettle-dev zlib1g-dev
)
# The server image: a base from the configured Debian archive, podman with runc, and the
# metrics checker (promtool).
image_packages=(podman runc debootstrap prometheus uidmap)

case "${1:-}" in
  --server) packages=("${server_packages[@]}") ;;
  --image) packages=("${image_packages[@]}") ;;
  "") packages=() ;;
  *) echo "usage: $0 [--server|--image]" >&2; exit 2 ;;
esac

[ -n "${1:-}" ] || packages=(
  build-essential cmake pkg-config
  libbullet-dev librecast-dev
  libsdl2-dev libepoxy-dev libglm-dev libstb-dev fonts-dejavu-core
  libsqlite3-dev nlohmann-json3-dev libre2-dev libenet-dev libcpp-httplib-dev libmicrohttpd-dev nettle-dev zlib1g-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth libgl1-mesa-dri
  python3 python3-yaml sqlite3 coturn
  clang-14 libfuzzer-14-dev
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -q
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
