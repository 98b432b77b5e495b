#!/usr/bin/env bash
# setup.sh [extra package...]: installs the Debian packages Skopra needs to build, test and run,
# and any extra ones asked for, if any are missing.
set -euo pipefail

packages=("$@"
    build-essential cmake ninja-build pkg-config clang libclang-rt-dev
    qt6-base-dev qt6-base-dev-tools qt6-serialport-dev libqt6svg6 qt6-svg-dev qt6-translations-l10n
    libqcustomplot-dev libgettextpo-dev libfontconfig-dev libgl1-mesa-dev
    libgtest-dev libgmock-dev libbenchmark-dev libmuparser-dev
    libmosquitto-dev mosquitto mosquitto-clients openssl libssl-dev
    xvfb xauth fonts-dejavu-core fonts-noto-cjk
    desktop-file-utils appstream libxml2-utils shared-mime-info
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
