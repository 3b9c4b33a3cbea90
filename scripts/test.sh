#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the linter (ESLint), native
# (CTest), page (Vitest), browser (Playwright + Chromium) and the real app under Xvfb.
set -uo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh || exit 1
bash scripts/build.sh || exit 1
mkdir -p tests/out build/results
rm -f build/results/*

failed=()
run() {
  local name=$1
  shift
  echo "== $name: $*"
  if ! "$@"; then failed+=("$name"); fi
}

vitest_layer() {
  local name=$1
  shift
  npx vitest run "$@" --reporter=default --reporter=json --outputFile.json="build/results/$name.json"
}

run lint npm run lint --silent
run native ctest --test-dir build --output-on-failure -j"$(nproc)" --output-junit results/native.xml
run page vitest_layer page
run browser vitest_layer browser --config vitest.browser.config.ts
run app xvfb-run -a -s "-screen 0 1600x1000x24" dbus-run-session -- \
  npx vitest run --config vitest.app.config.ts --reporter=default --reporter=json --outputFile.json=build/results/app.json

node scripts/summarize-tests.mjs build/results
if ((${#failed[@]})); then
  echo "FAILED layers: ${failed[*]}"
  exit 1
fi
