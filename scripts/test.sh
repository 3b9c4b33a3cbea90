#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: native (CTest), page
# (Vitest), browser (Playwright + Chromium) and the real app under Xvfb.
set -uo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh || exit 1
bash scripts/build.sh || exit 1
mkdir -p tests/out

failed=()
run() {
  local name=$1
  shift
  echo "== $name: $*"
  if ! "$@"; then failed+=("$name"); fi
}

run native ctest --test-dir build --output-on-failure -j"$(nproc)"
run page npx vitest run
run browser npx vitest run --config vitest.browser.config.ts
run app xvfb-run -a -s "-screen 0 1600x1000x24" dbus-run-session -- npx vitest run --config vitest.app.config.ts

if ((${#failed[@]})); then
  echo "FAILED: ${failed[*]}"
  exit 1
fi
echo "All test layers passed."
