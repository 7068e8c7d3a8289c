#!/usr/bin/env bash
# Installs the Debian packages that building and testing Quillbridge needs, when they are missing.
set -euo pipefail

packages=(
  # build
  build-essential cmake ninja-build pkg-config ccache
  # libraries
  libcurl4-openssl-dev libssl-dev zlib1g-dev libsqlite3-dev libhowardhinnant-date-dev tzdata
  unicode-cldr-core qt6-base-dev libc-ares-dev ca-certificates
  # the windows' font where the one their layouts were drawn for is missing (DejaVu Sans Condensed)
  fonts-dejavu-extra
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev radicale xandikos cyrus-caldav libfaketime libcpp-httplib-dev
  libexpat1-dev libical-dev vdirsyncer python3 openssl curl
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing: ${missing[*]}"
sudo=()
[[ $(id -u) -eq 0 ]] || sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
