#!/usr/bin/env bash
# Installs what building and testing Vorlane needs on Debian 12. Idempotent: it only
# calls apt-get when a package is missing, and npm ci only when node_modules is stale.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  build-essential cmake pkg-config git nodejs npm
  libgtest-dev libgmock-dev
  libwebkit2gtk-4.1-dev libgtk-3-dev libbrotli-dev
  libboost-dev libboost-filesystem-dev nlohmann-json3-dev liblz4-dev lz4
  ffmpeg chromium xvfb xauth imagemagick webkit2gtk-driver dbus x11-utils xdotool
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad gstreamer1.0-libav
  fonts-dejavu-core
  # Families of the editor's font catalogue that Debian ships, so the preview and
  # the export draw them in their own design; nothing loads fonts from the network.
  fonts-roboto fonts-open-sans fonts-lato fonts-inter fonts-jetbrains-mono fonts-firacode
  fonts-inconsolata fonts-comfortaa fonts-croscore fonts-quicksand fonts-ebgaramond fonts-cabin
  # Glyphs the catalogue's families lack: Hebrew and Arabic come from DejaVu Sans
  # (above), Chinese and Japanese from this one, Thai from Loma.
  fonts-droid-fallback fonts-tlwg-loma-otf
  locales
)

missing=()
for package in "${packages[@]}"; do
  # node and npm may come from elsewhere than Debian; a working command is enough.
  case "$package" in
    nodejs) command -v node >/dev/null 2>&1 && continue ;;
    npm) command -v npm >/dev/null 2>&1 && continue ;;
  esac
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$package")
done

if ((${#missing[@]})); then
  echo "Installing Debian packages: ${missing[*]}"
  sudo_cmd=()
  [[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=600 update
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -o DPkg::Lock::Timeout=600 "${missing[@]}"
fi

if [[ ! -f node_modules/.package-lock.json || package-lock.json -nt node_modules/.package-lock.json ]]; then
  npm ci --no-audit --no-fund
fi
