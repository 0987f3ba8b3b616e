#!/bin/sh
# The tests of the libFuzzer build (see CMakeLists.txt beside this file):
#
#   libfuzzer.sh build CMAKE CLANG CLANGXX SOURCE_DIR BUILD_DIR
#       configures the toolkit's fuzz build (QV_FUZZ) with the planted
#       targets in BUILD_DIR and builds it
#   libfuzzer.sh replay FUZZER INPUT...
#       runs the target once over the given files and folders
#   libfuzzer.sh planted PLAIN PLANTED FAULT ROOT HOOKED CORPUS DICT MAX_LEN RUNS SEED WORK
#       fuzzes PLANTED from CORPUS with a fixed seed for at most RUNS
#       inputs and passes only when it finds its planted fault: a sanitizer
#       report in HOOKED (the file of the fault's hook, from ROOT), for an
#       input that PLAIN takes cleanly
#
# Without clang or its libFuzzer runtime each ends with status 77, which
# ctest reports as skipped, and says why.
set -u
skip=77

not_built() {
    echo "SKIPPED: $1 was not built: the libFuzzer build needs clang and its runtime" \
         "(Debian: clang, libclang-rt-dev); see the test fuzz_build"
    exit $skip
}

case $1 in
build)
    cmake=$2 clang=$3 clangxx=$4 src=$5 build=$6
    if [ -z "$clangxx" ] || [ -z "$clang" ] || [ ! -x "$clangxx" ]; then
        echo "SKIPPED: clang is not installed; the libFuzzer targets are not built"
        exit $skip
    fi
    # A folder configured from another source folder (an older layout of
    # the tree built its fuzz targets from fuzz/) is made again.
    if [ -f "$build/CMakeCache.txt" ] &&
        ! grep -qx "CMAKE_HOME_DIRECTORY:INTERNAL=$src" "$build/CMakeCache.txt"; then
        rm -rf "$build"
    fi
    mkdir -p "$build"
    probe=$build/probe.cpp
    printf '%s\n' '#include <cstddef>' '#include <cstdint>' \
        'extern "C" int LLVMFuzzerTestOneInput(const uint8_t*, size_t) { return 0; }' >"$probe"
    if ! "$clangxx" -fsanitize=fuzzer,address,undefined "$probe" -o "$build/probe" 2>"$build/probe.log"; then
        cat "$build/probe.log"
        echo "SKIPPED: $clangxx cannot link a libFuzzer target (is libclang-rt-dev installed?)"
        exit $skip
    fi
    CC=$clang CXX=$clangxx "$cmake" -S "$src" -B "$build" -DQV_FUZZ=ON -DQV_FUZZ_PLANTED=ON >/dev/null &&
        "$cmake" --build "$build" -j4
    ;;

replay)
    fuzzer=$2
    shift 2
    [ -x "$fuzzer" ] || not_built "$fuzzer"
    exec "$fuzzer" -runs=0 "$@"
    ;;

planted)
    plain=$2 planted=$3 fault=$4 root=$5 hooked=$6 corpus=$7 dict=$8 max_len=$9 runs=${10} seed=${11}
    work=${12}
    [ -x "$plain" ] || not_built "$plain"
    [ -x "$planted" ] || not_built "$planted"
    if [ ! -f "$root/$hooked" ]; then
        echo "FAIL: $hooked, the file named for the hook of $fault, is not in $root"
        exit 1
    fi
    rm -rf "$work"
    mkdir -p "$work/new" "$work/found"
    log=$work/fuzz.log
    # New inputs go to a folder of the build, never into the committed corpus.
    UBSAN_OPTIONS=print_stacktrace=1 "$planted" -seed="$seed" -runs="$runs" \
        -dict="$dict" -max_len="$max_len" -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$work/found/" "$work/new" "$corpus" >"$log" 2>&1
    status=$?
    executed=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    fail() {
        tail -n 40 "$log"
        echo "FAIL: $*"
        exit 1
    }
    [ $status -ne 0 ] || fail "$(basename "$planted") did not find its planted fault $fault in $executed of $runs runs (seed $seed)"
    found=
    for f in "$work/found"/crash-*; do
        [ -e "$f" ] && found=${f##*/}
        break
    done
    [ -n "$found" ] || fail "the fuzzer stopped without a crash input (a timeout, a leak or too much memory is not the planted fault)"
    grep -q -e 'ERROR: AddressSanitizer' -e 'runtime error:' "$log" || fail "no sanitizer report"
    # The faulty access itself may go unseen (a byte into the next row) and
    # the report come from where the damage shows, in the same file.
    grep -q "$hooked:[0-9]" "$log" ||
        fail "the sanitizer report does not name $hooked, where the fault is planted"
    if ! "$plain" -runs=0 "$work/found/$found" >"$work/plain.log" 2>&1; then
        tail -n 40 "$work/plain.log"
        echo "FAIL: the unplanted target fails on $work/found/$found too: a real fault, not the planted one"
        exit 1
    fi
    when="while fuzzing"
    grep -q 'INITED' "$log" || when="while reading the corpus"
    echo "found the planted fault $fault after $executed runs of $runs ($when, seed $seed):"
    grep -m 1 '^SUMMARY' "$log"
    ;;

*)
    echo "libfuzzer.sh: unknown command $1" >&2
    exit 2
    ;;
esac
