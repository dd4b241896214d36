#!/usr/bin/env bash
# Installs the build into a temporary prefix, moves the tree elsewhere (an installed game must
# not depend on where it was built or first installed), checks the desktop entry and icon, and
# plays a level from there. Then it takes the build list out of the moved tree: the game must
# fail to start, which shows it read its own tree's assets and not the source tree's.
set -euo pipefail
build=$1
script=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# As `make install` does it: stripped.
cmake --install "$build" --prefix "$tmp/first" --strip >/dev/null
mv "$tmp/first" "$tmp/moved"
tree=$tmp/moved
for program in ironcog ironcog-server; do
  if readelf -S "$tree/bin/$program" | grep -q '\.symtab\|\.debug_info'; then
    echo "the installed $program is not stripped" >&2
    exit 1
  fi
done
"$tree/bin/ironcog-server" --version | grep -q '^ironcog-server '
for f in bin/ironcog bin/ironcog-server share/ironcog/assets/build_list.json share/applications/ironcog.desktop \
         share/icons/hicolor/scalable/apps/ironcog.svg; do
  [ -e "$tree/$f" ] || { echo "missing from the installed tree: $f" >&2; exit 1; }
done
grep -qx 'Exec=ironcog' "$tree/share/applications/ironcog.desktop"
grep -qx 'Icon=ironcog' "$tree/share/applications/ironcog.desktop"

cd "$tmp"
unset IRONCOG_ASSETS
export IRONCOG_LOOPBACK_ONLY=1
"$tree/bin/ironcog" --headless --profile "$tmp/profile" --exec "$script"

rm "$tree/share/ironcog/assets/build_list.json"
rc=0
"$tree/bin/ironcog" --headless --profile "$tmp/profile" --exec "$script" 2>"$tmp/err" || rc=$?
if [ "$rc" -ne 2 ] || ! grep -q "$tree/share/ironcog/assets" "$tmp/err"; then
  echo "without its build list the installed game should fail (exit 2, naming its own tree); got $rc:" >&2
  cat "$tmp/err" >&2
  exit 1
fi
