#!/usr/bin/env bash
# Set-up, build and test entry point for a Debian 12 machine.
#
#   ./build.sh run             install what the library and qetm2v need, build only them, run the
#                              main job on samples/sample.m2v
#   ./build.sh test            install everything, build everything with -Werror, run every test
#                              (ctest: unit and host tests, layering, exports), then format-check
#   ./build.sh sanitize-test   the same build and tests with AddressSanitizer and UBSan, in build-sanitize/
#   ./build.sh fuzz-test       the library and the fuzz targets with clang (-Werror, -Wthread-safety,
#                              ASan) in build-fuzz/; each target replays its seeds in fuzz/corpus/<name>/
#   ./build.sh tsan-test       the indexer, storage and reader tests under ThreadSanitizer, in build-tsan/
#   ./build.sh wheel-test      after test: the Python wheel from its build (only the module brought up
#                              to date), installed in a fresh venv away from the tree, python/tests on it
#   ./build.sh format-check    clang-format --dry-run --Werror over the C++ sources (cmake/check-format.sh)
#   ./build.sh deps | build    the single steps (everything)
#
# run builds in build/ (QET_BUILD_DIR), test, wheel-test and build in build-test/
# (QET_TEST_BUILD_DIR), so that building the tests never takes away the tool run
# made; QET_JOBS (default: cores, at most 8) may be set;
# QET_FORMAT_CHECK=0 leaves format-check out of test (.ci/run runs it last instead);
# QET_CORPUS_DIR, when set, is where the tests find the conformance corpus (empty: none).
set -euo pipefail

cd "$(dirname "$0")"

# The library and qetm2v; then what the tests and benchmarks add (encoders and
# decoders for their streams, the frameworks, the peers they are compared with,
# the Python module and its tests).
RUN_PACKAGES=(build-essential cmake pkg-config libavcodec-dev libavutil-dev libswscale-dev libxml2-dev
              nlohmann-json3-dev libpng-dev libfreetype-dev fonts-dejavu-core libcli11-dev)
TEST_PACKAGES=(ffmpeg mjpegtools mpeg2dec libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev
               clang-format ffmsindex libffms2-dev python3-dev pybind11-dev python3-numpy python3-pytest python3-av
               python3-setuptools python3-wheel python3-wheel-whl python3-pip python3-build python3-venv
               python3-dask python3-distributed strace)
PACKAGES=("${RUN_PACKAGES[@]}" "${TEST_PACKAGES[@]}")

cores=$(nproc 2>/dev/null || echo 2)
JOBS=${QET_JOBS:-$(( cores > 8 ? 8 : cores ))}
BUILD_DIR=${QET_BUILD_DIR:-build}
TEST_BUILD_DIR=${QET_TEST_BUILD_DIR:-build-test}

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
    local corpus=()
    if [ -n "${QET_CORPUS_DIR+set}" ]; then corpus=(-DQET_CORPUS_DIR="$QET_CORPUS_DIR"); fi
    cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release "${corpus[@]}" "$@"
    cmake --build "$dir" -j "$JOBS"
}

run_tests() {
    local dir=$1
    ctest --test-dir "$dir" --output-on-failure -j "$JOBS"
}

# The fuzz targets with clang, each run once over its seed corpus: a crash or
# a failed check in a target fails the step.
fuzz_test() {
    local dir=${QET_FUZZ_BUILD_DIR:-build-fuzz}
    cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        -DQET_BUILD_FUZZ=ON -DQET_SANITIZE=ON -DQET_WERROR=ON \
        -DQET_BUILD_TESTS=OFF -DQET_BUILD_BENCH=OFF -DQET_BUILD_PYTHON=OFF
    # qet_reader: every subsystem of the library.  (The shared library itself is
    # not linked: clang leaves the ASan runtime to the executable, so
    # --no-undefined refuses it.)
    local targets=(qet_reader)
    local src name
    for src in fuzz/*.cpp; do
        targets+=("fuzz_$(basename "$src" .cpp)")
    done
    cmake --build "$dir" -j "$JOBS" --target "${targets[@]}"
    for src in fuzz/*.cpp; do
        name=$(basename "$src" .cpp)
        local seeds=(fuzz/corpus/"$name"/*)
        if [ ! -f "${seeds[0]}" ]; then
            echo "fuzz/corpus/$name/ holds no seeds"
            return 1
        fi
        echo "== fuzz_$name: ${#seeds[@]} seeds"
        "$dir/fuzz/fuzz_$name" -runs=0 "${seeds[@]}"
    done
}

# The tests of the threaded parts under ThreadSanitizer: only their programs,
# the helper processes they start and the tool some reader tests run are built.
# AccessFault* is left out: those tests recover from SIGBUS inside memcpy, and
# under ThreadSanitizer the fault is raised in its memcpy interceptor, which
# cannot be jumped out of (the process dies with SIGBUS).
tsan_test() {
    local dir=${QET_TSAN_BUILD_DIR:-build-tsan}
    local suites=(test_storage test_indexer test_reader)
    cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DQET_TSAN=ON -DQET_BUILD_TESTS=ON \
        -DQET_BUILD_BENCH=OFF -DQET_BUILD_PYTHON=OFF
    cmake --build "$dir" -j "$JOBS" --target "${suites[@]}" qetm2v
    local t i pids=() failed=0
    for t in "${suites[@]}"; do
        TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/cmake/tsan.supp" \
            "$dir/tests/$t" --gtest_brief=1 --gtest_filter='-AccessFault*' > "$dir/$t.log" 2>&1 &
        pids+=($!)
    done
    for i in "${!suites[@]}"; do
        if wait "${pids[$i]}"; then
            echo "== ${suites[$i]}: $(grep -E '^\[  PASSED  \]' "$dir/${suites[$i]}.log")"
        else
            failed=1
            echo "== ${suites[$i]} FAILED under ThreadSanitizer:"
            cat "$dir/${suites[$i]}.log"
        fi
    done
    return $failed
}

# The wheel as a user installs it: made by python3-build from the tree that
# test built, installed into a new venv (Debian's numpy through the system
# site) in a temporary folder away from the tree, checked to find the library
# beside the module, and python/tests run against it there, on the streams
# the tests of test made.
wheel_test() {
    local root=$PWD
    local py=/usr/bin/python3
    local work
    work=$(mktemp -d "${TMPDIR:-/tmp}/qet-wheel-test.XXXXXX")
    QET_CMAKE_BUILD_DIR="$root/$TEST_BUILD_DIR" QET_JOBS="$JOBS" "$py" -m build --no-isolation --wheel --outdir "$work/dist" .
    "$py" -m venv --system-site-packages "$work/venv"
    "$work/venv/bin/pip" install --no-index "$work"/dist/qetm2v-*.whl
    local package
    package=$(cd "$work" && venv/bin/python -c 'import os, qetm2v; print(os.path.dirname(qetm2v.__file__))')
    case "$package" in
        "$work/venv/"*) ;;
        *) echo "qetm2v was imported from $package, not from the venv in $work"; return 1 ;;
    esac
    if ! readelf -d "$package"/_qetm2v*.so | grep -q 'R[UN]*PATH.*\[\$ORIGIN\]'; then
        echo "the installed module's run path is not \$ORIGIN:"
        readelf -d "$package"/_qetm2v*.so | grep -i path
        return 1
    fi
    (cd "$work" && env -u PYTHONPATH QET_TEST_STREAM_DIR="$root/$TEST_BUILD_DIR/test-streams/python" \
        QET_CORPUS_DIR="${QET_CORPUS_DIR:-$root/../shared/corpus}" QET_TOOL="$root/$TEST_BUILD_DIR/tools/qetm2v" \
        venv/bin/python -m pytest -q -p no:cacheprovider "$root/python/tests")
    rm -rf "$work"
}

format_check() {
    cmake/check-format.sh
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
    build) deps; build "$TEST_BUILD_DIR" -DQET_BUILD_TESTS=ON -DQET_BUILD_BENCH=ON ;;
    run)
        deps "${RUN_PACKAGES[@]}"
        build "$BUILD_DIR" -DQET_BUILD_TESTS=OFF -DQET_BUILD_BENCH=OFF
        main_job
        ;;
    test)
        deps
        build "$TEST_BUILD_DIR" -DQET_WERROR=ON -DQET_BUILD_TESTS=ON -DQET_BUILD_BENCH=ON
        run_tests "$TEST_BUILD_DIR"
        if [ "${QET_FORMAT_CHECK:-1}" != 0 ]; then format_check; fi
        ;;
    sanitize-test)
        deps
        build "${QET_SANITIZE_BUILD_DIR:-build-sanitize}" -DQET_SANITIZE=ON -DQET_WERROR=ON -DQET_BUILD_TESTS=ON \
            -DQET_BUILD_BENCH=ON
        run_tests "${QET_SANITIZE_BUILD_DIR:-build-sanitize}"
        ;;
    fuzz-test) deps; fuzz_test ;;
    tsan-test) deps; tsan_test ;;
    wheel-test) deps; wheel_test ;;
    format-check) deps clang-format; format_check ;;
    *)
        sed -n '2,18p' "$0" | sed 's/^# \{0,1\}//'
        exit 2
        ;;
esac
