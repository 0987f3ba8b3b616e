#!/usr/bin/env bash
# Set-up, build, demo and tests in one place.
#   ./build.sh demo   install what the demo needs, build only the programs,
#                     play the demo; one line per stage, the tools' output
#                     in build/demo.log (shown when a stage fails)
#   ./build.sh test   install what is missing, check the shell scripts and the
#                     layout of the C++ code (tools/check-format.sh), build
#                     everything twice with GCC (plain and with sanitizers)
#                     and run every test in both builds, then build with
#                     clang and run the unit tests there; warnings are errors
set -euo pipefail
cd "$(dirname "$0")"

# Debian packages the programs need, and with them the demo.
DEMO_PACKAGES=(
  cmake make g++ pkg-config
  libcairo2-dev libpng-dev libsdl2-dev
)
# Debian packages the build, the tests and the demo need.
PACKAGES=(
  "${DEMO_PACKAGES[@]}"
  libx11-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  hershey-fonts-data
  netpbm imagemagick
  hyperfine yabasic brandy lua5.4 time
  librsvg2-bin poppler-utils hp2xx
  strace
  xvfb xdotool x11-apps
  clang libclang-rt-dev clang-format
  shellcheck
  emscripten chromium-headless-shell
)

install_packages() {  # install_packages PACKAGE...
  local missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -eq 0 ]; then
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
  else
    echo "These Debian packages are missing; install them with:" >&2
    echo "  sudo apt-get install -y ${missing[*]}" >&2
    exit 1
  fi
}

JOBS=${JOBS:-$(nproc 2>/dev/null || echo 2)}

build() {  # build PRESET [cmake options...]: a preset of CMakePresets.json
  local preset=$1; shift
  cmake --preset "$preset" "$@" >/dev/null
  cmake --build --preset "$preset" -j "$JOBS"
}

run_tests() {  # run_tests DIR [ctest options...]
  ctest --test-dir "$1" -j "$JOBS" --output-on-failure --timeout 600 "${@:2}"
}

# Every shell script of the tree, build folders and downloaded packages aside.
check_shell_scripts() {
  find . -type d \( -name '.git' -o -name 'build*' -o -name node_modules \) -prune -o \
    -type f \( -name '*.sh' -o -path ./.ci/run \) -print0 | xargs -0 shellcheck
}

# stage NAME COMMAND...: one line for the stage; the command's output goes
# to the log and is shown only when it fails.
stage() {
  local name=$1; shift
  printf 'build.sh: %-9s ' "$name"
  local from
  from=$(wc -l <"$log")
  if "$@" >>"$log" 2>&1; then
    echo ok
  else
    echo "failed; its output (all of it in $log):"
    tail -n +"$((from + 1))" "$log" | tail -n 40 >&2
    exit 1
  fi
}

case "${1:-}" in
  demo)
    shift
    mkdir -p build
    log=$PWD/build/demo.log
    : >"$log"
    stage packages install_packages "${DEMO_PACKAGES[@]}"
    stage configure cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_BUILD_TESTS=OFF -DQV_BUILD_BENCH=OFF
    stage build cmake --build build -j "$JOBS" --target dosplay dosdemo
    echo "build.sh: play"
    exec tools/run-demo.sh build "$@"
    ;;
  test)
    install_packages "${PACKAGES[@]}"
    check_shell_scripts
    tools/check-format.sh
    # The presets' folders: release in build/, sanitizers in build-asan/,
    # clang in build-clang/.
    build release -DQV_WERROR=ON -DQV_BUILD_TESTS=ON -DQV_BUILD_BENCH=ON
    run_tests build
    build sanitizers -DQV_WERROR=ON -DQV_BUILD_TESTS=ON
    ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 run_tests build-asan
    # The second compiler is there for its warnings and its optimizer: the
    # programs and unit tests again, not the fuzzers, the page or the install.
    build clang -DQV_WERROR=ON -DQV_BUILD_TESTS=ON
    run_tests build-clang -LE '^web$' -E '^install\.'
    ;;
  *)
    echo "usage: $0 demo|test" >&2
    exit 2
    ;;
esac
