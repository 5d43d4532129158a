#!/usr/bin/env bash
# Fails, listing them, when any C++ source of the tree is not clang-format clean.
set -euo pipefail
cd "$(dirname "$0")/.."
bad=()
while IFS= read -r f; do
  [ -f "$f" ] || continue
  clang-format --dry-run -Werror "$f" >/dev/null 2>&1 || bad+=("$f")
done < <(git ls-files --cached --others --exclude-standard '*.h' '*.cpp')
if [ ${#bad[@]} -ne 0 ]; then
  printf 'not clang-format clean (run make format):\n' >&2
  printf '  %s\n' "${bad[@]}" >&2
  exit 1
fi
