#!/usr/bin/env bash
# Installs the Debian packages the project needs, when any is missing.
# Root uses apt-get directly, others sudo; without either it says what to install and fails.
set -euo pipefail

PACKAGES=(
  build-essential cmake pkg-config
  libsdl2-dev libsdl2-image-dev libsdl2-ttf-dev libsdl2-mixer-dev fonts-dejavu-core
  libbullet-dev
  libcurl4-openssl-dev ca-certificates
  libsqlite3-dev
  nlohmann-json3-dev
  libimgui-dev
  libcpp-httplib-dev libssl-dev openssl
  libcli11-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  clang-16 libclang-rt-16-dev
  python3
  xvfb xdotool x11-apps
)

# Wanted but not needed: the browser test of gm-devserver's dashboard runs in chromium, and is
# skipped (saying why) where chromium cannot be installed.
OPTIONAL=(chromium)

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }

missing=()
for p in "${PACKAGES[@]}"; do
  installed "$p" || missing+=("$p")
done
missing_optional=()
for p in "${OPTIONAL[@]}"; do
  installed "$p" || missing_optional+=("$p")
done
[ ${#missing[@]} -eq 0 ] && [ ${#missing_optional[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  SUDO=()
elif command -v sudo >/dev/null 2>&1; then
  SUDO=(sudo)
elif [ ${#missing[@]} -eq 0 ]; then
  echo "note: ${missing_optional[*]} not installed (needs root or sudo); the dashboard's browser test will be skipped." >&2
  exit 0
else
  echo "error: these Debian packages are missing and neither root nor sudo is available:" >&2
  echo "  apt-get install ${missing[*]}" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
"${SUDO[@]}" apt-get update -qq || [ ${#missing[@]} -eq 0 ]
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing missing packages: ${missing[*]}"
  "${SUDO[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
if [ ${#missing_optional[@]} -gt 0 ]; then
  echo "Installing optional packages: ${missing_optional[*]}"
  "${SUDO[@]}" apt-get install -y -qq --no-install-recommends "${missing_optional[@]}" ||
    echo "note: ${missing_optional[*]} could not be installed; the dashboard's browser test will be skipped." >&2
fi
