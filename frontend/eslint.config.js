import js from '@eslint/js';
import globals from 'globals';
import reactHooks from 'eslint-plugin-react-hooks';
import tseslint from 'typescript-eslint';
import { defineConfig } from 'eslint/config';

export default defineConfig(
  { ignores: ['dist/', 'node_modules/'] },
  {
    files: ['**/*.{js,ts,tsx}'],
    extends: [js.configs.recommended, tseslint.configs.recommended, reactHooks.configs.flat.recommended],
    languageOptions: { ecmaVersion: 2022, globals: globals.browser },
    linterOptions: { reportUnusedDisableDirectives: 'error' },
    rules: {
      // Leaving a field out by destructuring it beside a rest element is how records are trimmed.
      '@typescript-eslint/no-unused-vars': ['error', { ignoreRestSiblings: true }],
      // The next three model code built by the React Compiler, which this project does not use:
      // callbacks read the latest props through refs assigned during render,
      'react-hooks/refs': 'off',
      // views reset their state in an effect when the record they show changes,
      'react-hooks/set-state-in-effect': 'off',
      // and the editor drives its media elements directly through the player's refs.
      'react-hooks/immutability': 'off',
    },
  },
  // The build's own configuration files run under Node.
  { files: ['*.{js,ts}'], languageOptions: { globals: globals.node } },
);
