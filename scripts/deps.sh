#!/usr/bin/env bash
# Installs the Debian packages Lumarist needs to build, run and test, when any is missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev libxcb1-dev
  libgtest-dev libgmock-dev
  fonts-liberation fonts-wqy-zenhei
  clang libclang-rt-14-dev
  xvfb xauth matchbox-window-manager x11-apps
  cups-daemon cups-client cups-filters printer-driver-cups-pdf poppler-utils libcups2-dev
  libcap2-bin strace acl xdotool x11-utils
  fuse3 python3-fuse
  liburing-dev
  desktop-file-utils man-db lintian locales
  librsvg2-bin libutf8proc-dev libssl-dev xdg-utils mailcap libglib2.0-bin
  python3
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
