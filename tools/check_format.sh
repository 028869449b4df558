#!/usr/bin/env bash
# Checks that the C++ files under version control are in the house style (.clang-format)
# and lists, with the changes it would make, those that are not; exits non-zero then.
# With --fix it reformats them in place instead. Needs clang-format 14, the version whose
# output the style is pinned to (Debian package clang-format-14), or the program named by
# CLANG_FORMAT.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
clang_format="${CLANG_FORMAT:-clang-format-14}"
if ! command -v "$clang_format" >/dev/null; then
    echo "check_format.sh: $clang_format not found (Debian package clang-format-14)" >&2
    exit 2
fi

if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    mapfile -d '' files < <(git ls-files -z -- '*.cpp' '*.h')
else # an unpacked source archive: every C++ file outside the build folders
    mapfile -d '' files < <(find . -path './build*' -prune -o -type f \( -name '*.cpp' -o -name '*.h' \) -print0)
fi
[[ ${#files[@]} -gt 0 ]] || exit 0

if [[ "${1:-}" == "--fix" ]]; then
    "$clang_format" -i --style=file "${files[@]}"
    exit 0
fi

off=()
for file in "${files[@]}"; do
    if ! "$clang_format" --dry-run --Werror --style=file "$file" 2>/dev/null; then
        off+=("$file")
        "$clang_format" --style=file "$file" | diff -u --label "$file" --label "$file (formatted)" "$file" - || true
    fi
done
if [[ ${#off[@]} -gt 0 ]]; then
    echo "Not in the house style (${#off[@]} of ${#files[@]} files): ${off[*]}" >&2
    echo "Reformat them with tools/check_format.sh --fix, or the format target of the build." >&2
    exit 1
fi
echo "All ${#files[@]} C++ files are in the house style."
