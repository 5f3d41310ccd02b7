#!/usr/bin/env bash
# Set-up, build and test entry point for a Debian 12 machine.
#
#   ./build.sh run             install what the library and qetm2v need, build only them, run the
#                              main job on samples/sample.m2v
#   ./build.sh test            install everything, build everything, run every test
#   ./build.sh sanitize-test   the same with AddressSanitizer and UBSan, in build-sanitize/
#   ./build.sh deps | build    the single steps (everything)
#
# QET_BUILD_DIR (default build/) and QET_JOBS (default: cores, at most 8) may be set.
set -euo pipefail

cd "$(dirname "$0")"

# The library and qetm2v; then what the tests and benchmarks add (encoders and
# decoders for their streams, the frameworks, the peers they are compared with,
# the Python module and its tests).
RUN_PACKAGES=(build-essential cmake pkg-config libavcodec-dev libavutil-dev libswscale-dev libxml2-dev
              nlohmann-json3-dev libpng-dev libfreetype-dev fonts-dejavu-core)
TEST_PACKAGES=(ffmpeg mjpegtools mpeg2dec libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev
               ffmsindex libffms2-dev python3-dev pybind11-dev python3-numpy python3-pytest python3-av)
PACKAGES=("${RUN_PACKAGES[@]}" "${TEST_PACKAGES[@]}")

cores=$(nproc 2>/dev/null || echo 2)
JOBS=${QET_JOBS:-$(( cores > 8 ? 8 : cores ))}
BUILD_DIR=${QET_BUILD_DIR:-build}

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# deps [PACKAGE...]: installs those of the packages (default: all) that are missing.
deps() {
    local wanted=("$@")
    [ ${#wanted[@]} -gt 0 ] || wanted=("${PACKAGES[@]}")
    local missing=()
    for p in "${wanted[@]}"; do
        if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$p")
        fi
    done
    if [ ${#missing[@]} -gt 0 ]; then
        echo "installing: ${missing[*]}"
        as_root env DEBIAN_FRONTEND=noninteractive apt-get update
        as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
    fi
}

build() {
    local dir=$1; shift
    cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release "$@"
    cmake --build "$dir" -j "$JOBS"
}

run_tests() {
    local dir=$1
    ctest --test-dir "$dir" --output-on-failure -j "$JOBS"
}

main_job() {
    local tool="$BUILD_DIR/tools/qetm2v"
    local sample=samples/sample.m2v
    local sheet="$BUILD_DIR/sample-sheet.png"
    echo "== qetm2v info $sample"
    "$tool" info "$sample"
    echo "== qetm2v thumbs $sample -o $sheet"
    "$tool" thumbs "$sample" -o "$sheet"
    echo "open $sheet to see one picture per random-access entry, labelled with its time, under a title line"
}

case "${1:-}" in
    deps) deps ;;
    build) deps; build "$BUILD_DIR" -DQET_BUILD_TESTS=ON -DQET_BUILD_BENCH=ON ;;
    run)
        deps "${RUN_PACKAGES[@]}"
        build "$BUILD_DIR" -DQET_BUILD_TESTS=OFF -DQET_BUILD_BENCH=OFF
        main_job
        ;;
    test) deps; build "$BUILD_DIR" -DQET_BUILD_TESTS=ON -DQET_BUILD_BENCH=ON; run_tests "$BUILD_DIR" ;;
    sanitize-test)
        deps
        build "${QET_SANITIZE_BUILD_DIR:-build-sanitize}" -DQET_SANITIZE=ON -DQET_BUILD_TESTS=ON -DQET_BUILD_BENCH=ON
        run_tests "${QET_SANITIZE_BUILD_DIR:-build-sanitize}"
        ;;
    *)
        sed -n '2,10p' "$0" | sed 's/^# \{0,1\}//'
        exit 2
        ;;
esac
