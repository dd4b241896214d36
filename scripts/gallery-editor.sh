#!/usr/bin/env bash
# The pictures of the editor's walk-through in docs/editor.md: the designer's session of
# tests/tools/scripts/designer_edit.txt and designer_play.txt, in a 1280 x 720 window.
# Usage: scripts/gallery-editor.sh build/src/app/ironcog docs/gallery
set -euo pipefail
binary=$(realpath "$1")
out=$(realpath "${2:-docs/gallery}")
here=$(cd "$(dirname "$0")" && pwd)
exec "$here/with-display.sh" "$here/run-designer-e2e.sh" "$binary" "$here/../tests/tools/scripts/designer_edit.txt" \
  "$here/../tests/tools/scripts/designer_play.txt" "$out"
