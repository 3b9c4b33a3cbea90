import { defineConfig } from 'vitest/config'

// Playwright drives Debian's Chromium against the built page with a fake host.
export default defineConfig({
  test: {
    include: ['tests/browser/**/*.test.ts'],
    environment: 'node',
    testTimeout: 60_000,
    hookTimeout: 120_000,
    fileParallelism: false,
    passWithNoTests: true,
  },
})
