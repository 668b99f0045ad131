#!/usr/bin/env bash
# Every code block of docs/guide.md is real. The blocks run in order, as a reader would type
# them, in one shell that starts in a stand-in for loom's tree (its build/ is the build under
# test) with a temporary home:
#   sh               the lines run (set -e: a failing command fails the test)
#   json params=A,B  a graph description: `loom check` against those parameter names
#   cpp file=PATH    a whole file of the project that `loom new` made: written there
#   cpp              a piece of C++: compiled, once every block has run, at namespace scope in
#                    that project, beside its design header, identity texts and loom's headers
#   text             what a command printed, or words: not run
# Any other kind of block fails the test, so none goes unchecked.
#
#   guide_test.sh CXX_COMPILER GENERATOR BUILD_DIR GUIDE
set -euo pipefail
cxx=$1 generator=$2 build=$3 guide=$4
work=$(mktemp -d "${TMPDIR:-/tmp}/loom-guide.XXXXXX")
trap '[[ -n ${KEEP:-} ]] || rm -rf "$work"' EXIT

fail() {
    echo "guide test: $*" >&2
    exit 1
}

mkdir -p "$work/home" "$work/loom" "$work/json" "$work/snippets"
ln -s "$build" "$work/loom/build"
script=$work/guide.sh
{
    echo 'set -euo pipefail'
    echo 'trap '\''echo "guide test: the block at docs/guide.md line $block failed" >&2'\'' ERR'
    # The project `loom new` made: the one folder under the temporary folder with a design.
    echo 'project_dir() { dirname "$(dirname "$(find "'"$work"'" -path "*/build" -prune -o -path "*/src/$1.cpp" -print | head -n 1)")"; }'
} >"$script"

number=0 kind='' attributes='' body='' start=0 snippets=() project=''
while IFS= read -r line || [[ -n $line ]]; do
    number=$((number + 1))
    if [[ -z $kind ]]; then
        if [[ $line =~ ^\`\`\`([a-z]+)(\ (.*))?$ ]]; then
            kind=${BASH_REMATCH[1]} attributes=${BASH_REMATCH[3]} body='' start=$number
        elif [[ $line =~ ^\`\`\` ]]; then
            fail "docs/guide.md line $number: a code block without a kind (sh, json, cpp or text)"
        fi
        continue
    fi
    if [[ $line != '```' ]]; then
        body+=$line$'\n'
        continue
    fi
    [[ $kind == sh && -z $project && $body =~ loom\ new\ ([A-Za-z0-9_]+) ]] && project=${BASH_REMATCH[1]}
    case "$kind" in
        text) ;;
        sh)
            { echo "block=$start"; printf '%s' "$body"; } >>"$script"
            ;;
        json)
            params=''
            [[ $attributes =~ ^params=([A-Za-z0-9_,]*)$ ]] && params=${BASH_REMATCH[1]}
            [[ -z $attributes || $attributes =~ ^params= ]] ||
                fail "docs/guide.md line $start: a json block takes params=NAME,NAME,... and nothing else"
            printf '%s' "$body" >"$work/json/$start.json"
            echo "block=$start; loom check '$work/json/$start.json' --params '$params' >/dev/null" >>"$script"
            ;;
        cpp)
            if [[ $attributes =~ ^file=([A-Za-z0-9_./]+)$ ]]; then
                [[ -n $project ]] || fail "docs/guide.md line $start: a cpp file block before loom new"
                printf '%s' "$body" >"$work/snippets/file-$start"
                echo "block=$start; cp '$work/snippets/file-$start' \"\$(project_dir $project)/${BASH_REMATCH[1]}\"" >>"$script"
            elif [[ -z $attributes ]]; then
                printf '%s' "$body" >"$work/snippets/$start.part"
                snippets+=("$start")
            else
                fail "docs/guide.md line $start: a cpp block takes file=PATH or nothing"
            fi
            ;;
        *) fail "docs/guide.md line $start: a code block of kind '$kind' is not checked: use sh, json, cpp or text" ;;
    esac
    kind=''
done <"$guide"
[[ -z $kind ]] || fail "docs/guide.md line $start: the code block is never closed"
[[ -n $project ]] || fail "docs/guide.md never runs loom new"
echo "echo \"project=\$(project_dir $project)\"" >>"$script"

# The reader's shell: loom's tree, a home of its own, the compiler and generator of the build.
cd "$work/loom"
env -u CMAKE_PREFIX_PATH -u LV2_PATH HOME="$work/home" CXX="$cxx" CMAKE_GENERATOR="$generator" \
    bash "$script" >"$work/log" 2>&1 || { cat "$work/log" >&2; fail "a block of docs/guide.md failed"; }
dir=$(sed -n 's/^project=//p' "$work/log" | tail -n 1)
[[ -f $dir/CMakeLists.txt ]] || { cat "$work/log" >&2; fail "the project of loom new $project is not to be found"; }

# The pieces of C++, each in a namespace of its own, compiled in the project.
if ((${#snippets[@]} > 0)); then
    mkdir -p "$dir/guide"
    sources=''
    for start in "${snippets[@]}"; do
        {
            echo "// docs/guide.md, the block at line $start."
            echo "#include \"$project/$project.hpp\""
            echo "#include \"$project/identity.hpp\""
            echo '#include "loom/blocks/graph_plugin.hpp"'
            echo '#include "loom/core/param.hpp"'
            echo '#include <array>'
            echo '#include <cstdio>'
            echo '#include <span>'
            echo '#include <string>'
            echo '#include <string_view>'
            echo "namespace guide_block_$start {"
            cat "$work/snippets/$start.part"
            echo "} // namespace guide_block_$start"
        } >"$dir/guide/block_$start.cpp"
        sources+=" guide/block_$start.cpp"
    done
    {
        echo "add_library(guide_blocks OBJECT$sources)"
        echo "target_link_libraries(guide_blocks PRIVATE ${project}_design)"
    } >>"$dir/CMakeLists.txt"
    { cmake -S "$dir" -B "$dir/build" && cmake --build "$dir/build" --target guide_blocks; } >"$work/compile-log" 2>&1 ||
        { cat "$work/compile-log" >&2; fail "a C++ block of docs/guide.md does not compile"; }
fi
