#!/usr/bin/env bash
# Installs what is missing, builds, and starts the editor. Arguments go to the editor
# (a first argument ending in .vln opens that project). Without a display the editor
# runs under a virtual one.
set -euo pipefail
# A project named relative to where the user stands keeps meaning that file once the
# script moves to the repository.
if [[ $# -gt 0 && "$1" == *.vln && "$1" != /* ]]; then
  set -- "$PWD/$1" "${@:2}"
fi
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  # A virtual display has no GPU: WebKitGTK's DMA-BUF renderer then hands out about
  # one animation frame a second, while its shared-memory path keeps playback smooth.
  export WEBKIT_DISABLE_DMABUF_RENDERER=1
  exec xvfb-run -a -s "-screen 0 1600x1000x24" dbus-run-session -- build/vorlane "$@"
fi
exec build/vorlane "$@"
