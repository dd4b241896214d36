#!/usr/bin/env bash
# Plays the browser build in headless Chromium (web/tests/, node's test runner).
#   web/run-tests.sh SITE_DIR      (`make test-web` builds the site and runs this)
# IRONCOG_GALLERY=DIR also saves the tests' pictures there.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
site="$(cd "${1:?usage: web/run-tests.sh SITE_DIR}" && pwd)"
export IRONCOG_SITE="$site"
export IRONCOG_LOOPBACK_ONLY=1
cd "$here"
exec node --test --test-reporter=spec tests/
