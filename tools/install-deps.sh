#!/usr/bin/env bash
# Installs the Debian 12 packages Vantle needs to build, run and test.
# Only packages that are missing are installed; apt-get update runs once, and only then.
# Usage: tools/install-deps.sh [base|windows]
set -euo pipefail

BASE_PACKAGES=(
  # toolchain, and what the Debian package is made with (dpkg-shlibdeps; CPack reads files with file)
  build-essential cmake ninja-build pkg-config git dpkg-dev file
  # fuzzing (make fuzz, and the short runs of make test): clang with libFuzzer and the sanitizers
  clang-14 libclang-rt-14-dev
  # libraries
  libsdl2-dev libimgui-dev libstb-dev libfontconfig-dev libsimdjson-dev
  libssl-dev libwebp-dev libturbojpeg0-dev libpng-dev libgl-dev libx11-dev libarchive-dev
  libsqlite3-dev libsystemd-dev zlib1g-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  # fonts
  fonts-noto-cjk fonts-dejavu-core
  # programs Vantle calls at run time
  curl tar xz-utils xdg-utils dbus-bin zenity
  # the private session bus the notification tests start
  dbus-daemon
  # window tests and tools the tests drive
  xvfb xauth libgl1-mesa-dri x11-xserver-utils x11-utils xdotool xclip
  yt-dlp ffmpeg python3 imagemagick
  # validators of the desktop entry and the AppStream metadata
  desktop-file-utils appstream
)
WINDOWS_PACKAGES=(
  g++-mingw-w64-x86-64-posix mingw-w64-tools wine wine64 zip
  # the SQLite source tree makes its single-file build with tclsh
  tcl
)

packages=("${BASE_PACKAGES[@]}")
# The engine tests fetch the real Deno from the npm registry with npm pack (an npm from outside
# Debian, such as the one Node's own packages bring, serves as well).
if ! command -v npm >/dev/null 2>&1; then
  packages+=(nodejs npm)
fi
if [[ "${1:-base}" == "windows" ]]; then
  packages+=("${WINDOWS_PACKAGES[@]}")
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [[ ${#missing[@]} -eq 0 ]]; then
  exit 0
fi

SUDO=""
if [[ $(id -u) -ne 0 ]]; then SUDO="sudo"; fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
