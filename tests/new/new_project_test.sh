#!/usr/bin/env bash
# A project made by `loom new`, as its author meets it: installs loom's build into a temporary
# prefix, runs `loom new my_drive` in a temporary folder, builds the project against the prefix
# with no edits and runs its tests (its own first test and the modules' export checks). Then,
# for every module its README lists (one a format), loads it (`loom info`, or lv2info for the
# LV2 bundle) and renders one file through it (`loom render`, or lv2apply) with the same
# settings, comparing each render with `loom render --graph` of the project's own description.
# Last, installs the project into a temporary home.
#
#   new_project_test.sh CMAKE CTEST CXX_COMPILER GENERATOR BUILD_DIR LOOM
set -euo pipefail
cmake=$1 ctest=$2 cxx=$3 generator=$4 build=$5 loom=$6
work=$(mktemp -d "${TMPDIR:-/tmp}/loom-new.XXXXXX")
trap '[[ -n ${KEEP:-} ]] || rm -rf "$work"' EXIT

fail() {
    echo "new project test: $*" >&2
    exit 1
}

# Runs a command quietly; on failure shows what it printed.
step() {
    "$@" >"$work/log" 2>&1 || { cat "$work/log" >&2; fail "failed: $*"; }
}

# Every pattern must match a whole line of the file.
expect_lines() {
    local file=$1 pattern
    shift
    for pattern in "$@"; do
        grep -Eqx -- "$pattern" "$file" || { cat "$file" >&2; fail "$file: no line matches '$pattern'"; }
    done
}

step "$cmake" --install "$build" --prefix "$work/prefix"
cd "$work"
step "$loom" new my_drive
project=$work/my_drive
step "$cmake" -S "$project" -B "$project/build" -G "$generator" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_PREFIX_PATH="$work/prefix"
step "$cmake" --build "$project/build" --parallel 2
step "$ctest" --test-dir "$project/build" --output-on-failure
expect_lines "$work/log" '.*my_drive_test \.+ +Passed.*' '100% tests passed, 0 tests failed out of [0-9]+'
cd "$project"

# What hosts see: the identity texts derived from the name and the five parameters.
"$loom" info build/my_drive.clap >"$work/clap-info" || fail "loom info build/my_drive.clap failed"
expect_lines "$work/clap-info" \
    'build/my_drive\.clap: CLAP 1\.2\.10, 1 plug-in' \
    'My Drive 0\.1\.0 by Example Audio' \
    '  id +com\.example\.my_drive' \
    '  features +audio-effect, distortion' \
    'Parameters: 5' \
    ' +0 +Drive +Drive +0 to 36 +12 \(12\.00 dB\) +automatable' \
    ' +128 +Shape +Drive +0 to 1 \(Soft, Hard\) +0 \(Soft\) +stepped, automatable, enum' \
    ' +256 +Tone +Tone +500 to 16000 +6000 \(6000\.00 Hz\) +automatable' \
    ' +384 +Mix +0 to 100 +100 \(100\.00 %\) +automatable' \
    ' +512 +Bypass +0 to 1 \(Off, On\) +0 \(Off\) +stepped, bypass, automatable'
"$loom" info build/libmy_drive_au.so >"$work/au-info" || fail "loom info build/libmy_drive_au.so failed"
expect_lines "$work/au-info" \
    'build/libmy_drive_au\.so: Audio Unit v2, factory MyDriveFactory' \
    'Parameters: 5' \
    ' +0 +Drive +dB +0 to 36 +12 \(12\.00 dB\) .*' \
    ' +256 +Tone +Hz +500 to 16000 +6000 \(6000\.00 Hz\) .*display logarithmic.*'

# One input, rendered at drive 18 dB, Hard, tone 3000 Hz, mix 70 % through every module the
# project's README lists (one a format): the LV2 bundle by lilv's lv2apply, every other one by
# `loom render`, once `loom info` has loaded it and found the five parameters; and through loom's
# engine on the description in src/my_drive.cpp.
step "$loom" demo "$work/demo"
in=$work/demo/test-signal.wav
mapfile -t modules < <(sed -n 's/^| [^|]* | `\(build\/[^`]*\)` | .*/\1/p' README.md)
((${#modules[@]} >= 4)) || fail "README.md lists ${#modules[@]} modules, not one a format"
renders=()
for module in "${modules[@]}"; do
    name=$(basename "$module")
    if [[ $module == *.lv2/ ]]; then
        uri=https://example.com/plugins/my_drive
        LV2_PATH="$project/build:/usr/lib/lv2" lv2info "$uri" >"$work/info" 2>/dev/null || fail "lv2info $uri failed"
        expect_lines "$work/info" '.*Name: +My Drive' '.*Symbol: +"?drive"?' '.*Symbol: +"?enabled"?'
        LV2_PATH="$project/build:/usr/lib/lv2" step lv2apply -i "$in" -o "$work/$name.wav" \
            -c drive 18 -c shape 1 -c tone 3000 -c mix 70 -c enabled 1 "$uri"
    else
        "$loom" info "$module" >"$work/info" || fail "loom info $module failed"
        expect_lines "$work/info" 'Parameters: 5'
        step "$loom" render "$in" "$work/$name.wav" --plugin "$module" \
            --set drive=18 --set shape=Hard --set tone=3000 --set mix=70
    fi
    renders+=("$name")
done
sed -n '/R"graph(/,/)graph"/p' src/my_drive.cpp | sed -e 's/.*R"graph(//' -e 's/)graph".*//' >"$work/graph.json"
step "$loom" render "$in" "$work/graph.wav" --graph "$work/graph.json" \
    --set drive=18 --set shape=1 --set tone=3000 --set mix=70 --set bypass=0

# The 32-bit float samples of a WAV file's data chunk, one a line.
float_samples() {
    local file=$1 offset=12 id size
    while :; do
        id=$(dd if="$file" bs=1 skip=$offset count=4 2>/dev/null)
        size=$(od -A n -t u4 -j $((offset + 4)) -N 4 "$file" | tr -d ' ')
        [[ -n $size ]] || fail "$file has no data chunk"
        [[ $id == data ]] && break
        offset=$((offset + 8 + size + size % 2))
    done
    od -A n -v -w4 -t f4 -j $((offset + 8)) -N "$size" "$file"
}
float_samples "$work/graph.wav" >"$work/graph.txt"
[[ $(wc -l <"$work/graph.txt") -eq $((192000 * 2)) ]] || fail "graph.wav does not hold 192000 stereo frames"
# The modules loom hosts run the same blocks on the same host blocks as the engine: the same
# samples, bit for bit. lv2apply hands the plug-in blocks of its own size, and blocks set memory
# below 1e-20 to 0 at the end of each block, so a decay into silence may stop a block sooner or
# later: its samples agree within 1e-15.
for name in "${renders[@]}"; do
    float_samples "$work/$name.wav" >"$work/$name.txt"
    if [[ $name != *.lv2 ]]; then
        cmp -s "$work/graph.txt" "$work/$name.txt" || fail "the render through $name differs from the engine's"
        continue
    fi
    paste "$work/graph.txt" "$work/$name.txt" | awk -v name="$name" '
        { d = $1 - $2
          if (d > 1e-15 || d < -1e-15 || NF != 2) {
              printf "sample %d: the engine %s, %s %s\n", NR - 1, $1, name, $2; bad = 1; exit } }
        END { if (NR != 384000) { printf "%s: %d samples, not 384000\n", name, NR; bad = 1 } exit bad }' >&2 ||
        fail "the render through $name differs from the engine's"
done
float_samples "$in" >"$work/in.txt"
cmp -s "$work/in.txt" "$work/graph.txt" && fail "the render is its input: the settings did nothing"

# The install: where CLAP, LV2 and VST 3 hosts on Linux look.
step "$cmake" --install build --prefix "$work/home"
[[ -f $work/home/.clap/my_drive.clap ]] || fail "cmake --install did not put my_drive.clap into ~/.clap"
[[ -f $work/home/.lv2/my_drive.lv2/manifest.ttl ]] || fail "cmake --install did not put my_drive.lv2 into ~/.lv2"
[[ -f $work/home/.vst3/my_drive.vst3/Contents/$(uname -m)-linux/my_drive.so ]] ||
    fail "cmake --install did not put my_drive.vst3 into ~/.vst3"
