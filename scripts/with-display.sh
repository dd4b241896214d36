#!/usr/bin/env bash
# Runs a command with an X display: the current one, or a virtual Xvfb server with Mesa.
set -euo pipefail
if [ -n "${DISPLAY:-}" ]; then exec "$@"; fi
exec xvfb-run -a -s "-screen 0 1280x720x24 +extension GLX +render" "$@"
