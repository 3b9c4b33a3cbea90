import { defineConfig } from 'vitest/config'

// The real binary under Xvfb, driven over the bridge, its stdout and WebKitWebDriver.
export default defineConfig({
  test: {
    include: ['tests/app/**/*.test.ts'],
    environment: 'node',
    testTimeout: 120_000,
    hookTimeout: 120_000,
    fileParallelism: false,
    passWithNoTests: true,
  },
})
