#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the benchmarks need.
# Only missing packages are installed; when everything is present it prints nothing.
#   --server   only what building ironcog-server needs (the server image's build stage)
#   --image    what building and smoke-testing the server image needs (.ci/run)
#   --web      also the browser build: emscripten, the tools that build its libraries from
#              Debian's sources (scripts/build-web-deps.sh, run here), Chromium and the browser
#              tests' npm packages
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"

# ironcog-server's build: the compiler and the libraries it links.
server_packages=(
  build-essential cmake pkg-config
  libbullet-dev librecast-dev libstb-dev
  libsqlite3-dev nlohmann-json3-dev libre2-dev libenet-dev libcpp-httplib-dev libmicrohttpd-dev
  libssl-dev ca-certificates nettle-dev zlib1g-dev libwslay-dev
)
# The server image: a base from the configured Debian archive, podman with runc, and the
# metrics checker (promtool).
image_packages=(podman runc debootstrap prometheus uidmap)

case "${1:-}" in
  --server) packages=("${server_packages[@]}") ;;
  --image) packages=("${image_packages[@]}") ;;
  "" | --web) packages=() ;;
  *) echo "usage: $0 [--server|--image|--web]" >&2; exit 2 ;;
esac

[ -n "${1:-}" ] && [ "$1" != --web ] || packages=(
  build-essential cmake pkg-config
  libbullet-dev librecast-dev
  libsdl2-dev libepoxy-dev libglm-dev libstb-dev fonts-dejavu-core
  libsqlite3-dev nlohmann-json3-dev libre2-dev libenet-dev libcpp-httplib-dev libmicrohttpd-dev libssl-dev ca-certificates
  nettle-dev zlib1g-dev libwslay-dev googletest libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth libgl1-mesa-dri
  python3 python3-yaml sqlite3 coturn openssl
  clang-14 libfuzzer-14-dev
)
if [ "${1:-}" = --web ]; then
  packages+=(emscripten dpkg-dev tcl unicode-data perl chromium nodejs npm)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    # Node.js may come from another source than Debian's package of that name.
    if [ "$p" = nodejs ] && command -v node >/dev/null; then continue; fi
    if [ "$p" = npm ] && command -v npm >/dev/null; then continue; fi
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -q
  "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

if [ "${1:-}" = --web ]; then
  # The browser tests drive the installed Chromium: puppeteer-core downloads no browser.
  if [ ! -d "$here/../web/node_modules/puppeteer-core" ]; then
    (cd "$here/../web" && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error)
  fi
  # The WebAssembly libraries, built once into a cached prefix.
  "$here/build-web-deps.sh" >/dev/null
fi
