#!/usr/bin/env bash
# loom's installed package, used from outside the tree as a plug-in developer uses it:
# installs the build into a temporary prefix, builds Tiny (tiny/, copied to a temporary folder)
# against it with find_package(loom) and the four plug-in functions, runs that project's
# export checks, then loads Tiny's CLAP module, Audio Unit and VST 3 bundle with the loom tool. `loom info`
# must show what tiny.hpp declares, and `loom render` at Level -6.0206 dB must give every
# sample times 10^(-6.0206 / 20), one half, as the gain block's formula says.
#
#   package_test.sh CMAKE CTEST CXX_COMPILER GENERATOR BUILD_DIR LOOM
set -euo pipefail
cmake=$1 ctest=$2 cxx=$3 generator=$4 build=$5 loom=$6
fixture=$(cd "$(dirname "$0")" && pwd)/tiny
work=$(mktemp -d "${TMPDIR:-/tmp}/loom-package.XXXXXX")
trap 'rm -rf "$work"' EXIT

fail() {
    echo "package test: $*" >&2
    exit 1
}

# Runs a command quietly; on failure shows what it printed.
step() {
    "$@" >"$work/log" 2>&1 || { cat "$work/log" >&2; fail "failed: $*"; }
}

step "$cmake" --install "$build" --prefix "$work/prefix"
cp -R "$fixture" "$work/tiny"
step "$cmake" -S "$work/tiny" -B "$work/build" -G "$generator" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_PREFIX_PATH="$work/prefix"
step "$cmake" --build "$work/build" --parallel 2
cd "$work/build"
step "$ctest" --output-on-failure
grep -Fxq '<https://outside.invalid/plugins/tiny>' tiny.lv2/manifest.ttl ||
    fail "tiny.lv2/manifest.ttl does not name https://outside.invalid/plugins/tiny"
grep -Fq '"Name": "tiny"' tiny.vst3/Contents/Resources/moduleinfo.json ||
    fail "tiny.vst3/Contents/Resources/moduleinfo.json does not name tiny"

# Every line of the pattern file must match a line of what `loom info` printed.
expect_lines() {
    local what=$1
    shift
    local pattern
    for pattern in "$@"; do
        grep -Eqx -- "$pattern" "$work/info" || { cat "$work/info" >&2; fail "$what: no line matches '$pattern'"; }
    done
}
"$loom" info tiny.clap >"$work/info"
expect_lines "loom info tiny.clap" \
    'tiny\.clap: CLAP 1\.2\.10, 1 plug-in' \
    'Tiny 1\.0\.0 by Outside' \
    '  id +outside\.tiny' \
    '  description +Turns the level up or down\.' \
    '  features +audio-effect, utility' \
    ' +0 +Level +-48 to 12 +0 \(0\.00 dB\) +automatable'
"$loom" info libtiny_au.so >"$work/info"
expect_lines "loom info libtiny_au.so" \
    'libtiny_au\.so: Audio Unit v2, factory TinyFactory' \
    ' +0 +Level +dB +-48 to 12 +0 \(0\.00 dB\) .*'
"$loom" info tiny.vst3 >"$work/info"
expect_lines "loom info tiny.vst3" \
    'tiny\.vst3: VST 3 module by Outside, 1 plug-in' \
    'Tiny 1\.0\.0 by Outside' \
    ' +0 +Level +dB +-48 to 12 +0 \(0\.00 dB\) +automatable'

# The input: 64 frames of 16-bit stereo at 48000 Hz, a ramp on the left and a sawtooth on the
# right.
frames=64
samples=()
for ((n = 0; n < frames; n++)); do
    samples+=($(((n - 32) * 512)) $(((n % 8) * 4096 - 16384)))
done
le16() { printf %b "$(printf '\\x%02x\\x%02x' $(($1 & 255)) $((($1 >> 8) & 255)))"; }
le32() { le16 $(($1 & 65535)); le16 $(($1 >> 16)); }
{
    printf RIFF; le32 $((36 + frames * 4)); printf WAVEfmt\ ; le32 16
    le16 1; le16 2; le32 48000; le32 $((48000 * 4)); le16 4; le16 16
    printf data; le32 $((frames * 4))
    for s in "${samples[@]}"; do le16 $((s & 65535)); done
} >in.wav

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

for module in tiny.clap libtiny_au.so tiny.vst3; do
    step "$loom" render in.wav out.wav --plugin "$module" --set level=-6.0206
    float_samples out.wav >"$work/out"
    printf '%s\n' "${samples[@]}" | paste - "$work/out" | awk -v module="$module" -v count=$((frames * 2)) '
        { expected = $1 / 32768 * exp(log(10) * -6.0206 / 20)
          if ($2 - expected > 1e-6 || expected - $2 > 1e-6) {
              printf "%s: sample %d is %s, not %.9g\n", module, NR - 1, $2, expected; bad = 1 } }
        END { if (NR != count) { printf "%s: %d samples, not %d\n", module, NR, count; bad = 1 }
              exit bad }' >&2 || fail "loom render --plugin $module"
done
