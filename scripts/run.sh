#!/usr/bin/env bash
# Installs what is missing, builds, and runs Lumarist with the given command line.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
bash "$here/scripts/deps.sh"
bash "$here/scripts/build.sh" "$here/build" -DLUMARIST_TESTS=OFF
exec "$here/build/lumarist" "$@"
