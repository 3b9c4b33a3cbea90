import { defineConfig } from 'vitest/config'

// Benchmarks drive Debian's Chromium like the browser tests and print their figures.
export default defineConfig({
  test: {
    include: ['bench/**/*.bench.ts'],
    environment: 'node',
    testTimeout: 120_000,
    hookTimeout: 120_000,
    fileParallelism: false,
  },
})
