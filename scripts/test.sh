#!/usr/bin/env bash
# Installs what is missing, builds and runs the whole test suite.
#   test.sh [plain|address|thread|windows]   (default: plain; windows: the
#   Windows build's tests, run under wine)
# Every flavour installs scripts/packages.txt; windows also its own list
# (scripts/build.sh installs it). Environment: JOBS, the compile jobs at once
# (default: every processor); TEST_JOBS, the tests at once (default: three
# per processor, since most wait on the network); REQUIRE_PEERS=1 fails a
# test whose independent peer (FFmpeg) is missing instead of skipping it.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/.." && pwd)"
flavour="${1:-plain}"

"$here/install-deps.sh"
"$here/build.sh" "$flavour"

export REQUIRE_PEERS="${REQUIRE_PEERS:-0}"
case "$flavour" in
  # intercept_tls_get_addr=0: the runtime of GCC 12 and clang 14 takes a
  # dynamic TLS block (the library's thread_local, loaded with dlopen) that
  # happens to start 16 bytes into a page for the header of an old glibc,
  # and its leak checker then dies reading it ("Tracer caught signal 11")
  # after a test that passed.
  address) export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1:intercept_tls_get_addr=0"
           export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" ;;
  thread)  export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$root/tests/tsan.supp" ;;
esac
runner=()
if [ "$flavour" = thread ] && command -v setarch >/dev/null; then
  # ThreadSanitizer needs the classic address-space layout on kernels with
  # high mmap randomisation.
  runner=(setarch "$(uname -m)" -R)
fi
# Most tests wait on the network and on time-outs, not on the processor, so
# three run per core.
test_jobs="${TEST_JOBS:-$(( $(nproc) * 3 ))}"
"${runner[@]}" ctest --test-dir "$root/build/$flavour" --output-on-failure -j "$test_jobs" \
  --timeout 600
