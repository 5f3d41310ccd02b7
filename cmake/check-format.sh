#!/usr/bin/env bash
# The C++ sources of every folder against the project's .clang-format.
#
#   cmake/check-format.sh          fails, naming the files, when one differs
#   cmake/check-format.sh --list   prints the files it checks, one a line
#
# Formatting the tree in place:  cmake/check-format.sh --list | xargs clang-format -i
# CLANG_FORMAT may name the binary (default clang-format).
set -euo pipefail
cd "$(dirname "$0")/.."

list_sources() {
    if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
        git ls-files -- '*.h' '*.hpp' '*.cpp' '*.cc' '*.c'
    else
        find . -path ./.git -prune -o -path './build*' -prune -o -type f \
            \( -name '*.h' -o -name '*.hpp' -o -name '*.cpp' -o -name '*.cc' -o -name '*.c' \) -print |
            sed 's|^\./||' | sort
    fi
}

if [ "${1:-}" = "--list" ]; then
    list_sources
    exit 0
fi

format=${CLANG_FORMAT:-clang-format}
mapfile -t files < <(list_sources)
differ=()
for f in "${files[@]}"; do
    if ! "$format" --dry-run --Werror "$f" >/dev/null 2>&1; then
        differ+=("$f")
    fi
done
if [ ${#differ[@]} -gt 0 ]; then
    printf '%s\n' "${differ[@]}"
    echo "${#differ[@]} of ${#files[@]} files differ from .clang-format ($("$format" --version))"
    echo "format them: cmake/check-format.sh --list | xargs $format -i"
    exit 1
fi
echo "${#files[@]} files match .clang-format"
