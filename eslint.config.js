// The linter catches real faults, not style: the recommended rule sets of ESLint and
// typescript-eslint and React's rules of hooks. Formatting is left to the authors.
// It reads the page, its tests and benchmarks, and the scripts the host injects.
import js from '@eslint/js'
import { defineConfig } from 'eslint/config'
import reactHooks from 'eslint-plugin-react-hooks'
import globals from 'globals'
import tseslint from 'typescript-eslint'

export default defineConfig(
  { ignores: ['web/dist/', 'build/', 'tests/out/', 'node_modules/'] },
  js.configs.recommended,
  tseslint.configs.recommended,
  {
    files: ['**/*.{ts,tsx,mjs}'],
    languageOptions: { globals: { ...globals.browser, ...globals.node } },
    rules: {
      // An underscore marks a parameter or binding that is there on purpose.
      '@typescript-eslint/no-unused-vars': [
        'error',
        { argsIgnorePattern: '^_', varsIgnorePattern: '^_', caughtErrors: 'none', ignoreRestSiblings: true },
      ],
      // A style preference, not a fault.
      'prefer-const': 'off',
    },
  },
  {
    // React lives in the page; the tests' own helpers (usePageFixture) are no hooks.
    files: ['web/**/*.{ts,tsx}'],
    plugins: { 'react-hooks': reactHooks },
    rules: {
      'react-hooks/rules-of-hooks': 'error',
      'react-hooks/exhaustive-deps': 'error',
    },
  },
  {
    // Tests read JSON answers and driver replies whose shape they then assert.
    files: ['tests/**/*.ts', 'bench/**/*.ts'],
    rules: { '@typescript-eslint/no-explicit-any': 'off' },
  },
  {
    // Plain scripts in the page's window: injected by the host at document start, and
    // the stand-in page the native tests embed.
    files: ['src/**/scripts/*.js', 'tests/fixtures/page/**/*.js'],
    languageOptions: { sourceType: 'script', globals: globals.browser },
  },
)
