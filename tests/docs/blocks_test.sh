#!/usr/bin/env bash
# docs/blocks.md is what `loom blocks` prints of the catalogue, byte for byte.
#
#   blocks_test.sh LOOM BLOCKS_MD
set -euo pipefail
loom=$1 doc=$2
if ! "$loom" blocks | diff -u "$doc" - >&2; then
    echo "docs/blocks.md differs from the catalogue (above: the file, then loom blocks); regenerate it:" >&2
    echo "    build/loom blocks > docs/blocks.md" >&2
    exit 1
fi
