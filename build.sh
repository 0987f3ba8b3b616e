#!/usr/bin/env bash
# Set-up, build, demo and tests in one place.
#   ./build.sh demo   install what is missing, build, play the demo
#   ./build.sh test   install what is missing, build twice (plain and with
#                     sanitizers) and run every test in both builds
set -euo pipefail
cd "$(dirname "$0")"

# Debian packages the build, the tests and the demo need.
PACKAGES=(
  cmake make g++ pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libcairo2-dev libpng-dev libsdl2-dev
  hershey-fonts-data
  netpbm imagemagick
  strace
  xvfb xdotool x11-apps
  clang libclang-rt-dev
  emscripten chromium-headless-shell
)

install_packages() {
  local missing=()
  for p in "${PACKAGES[@]}"; do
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

JOBS=$(nproc 2>/dev/null || echo 2)

build() {  # build DIR [cmake options...]
  local dir=$1; shift
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
  cmake --build "$dir" -j "$JOBS"
}

run_tests() {  # run_tests DIR
  ctest --test-dir "$1" -j "$JOBS" --output-on-failure --timeout 600
}

case "${1:-}" in
  demo)
    install_packages
    build build
    shift
    exec tools/run-demo.sh build "$@"
    ;;
  test)
    install_packages
    build build
    run_tests build
    build build-asan -DQV_SANITIZE=ON -DQV_BUILD_BENCH=OFF
    ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 run_tests build-asan
    ;;
  *)
    echo "usage: $0 demo|test" >&2
    exit 2
    ;;
esac
