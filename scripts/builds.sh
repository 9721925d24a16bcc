# Sourced by scripts/test, scripts/fuzz and scripts/tsan: the configure lines of the builds they
# share, so each build is made once per run and every script finds it in the same place.
#
#   build-test     clang at -O0, AddressSanitizer + UndefinedBehaviorSanitizer + the fuzzer's
#                  coverage: the test suites and the fuzz targets
#   build-release  Release with tests on: the program, the benchmarks, the optimised thread repeats
#   build-tsan     gcc at -O0, ThreadSanitizer: only the suites of the threaded parts (gcc's
#                  runtime sees the order of Qt's queued calls that the suites rely on)
#
# Unity builds compile each folder in a few large units, which more than halves the compile time
# on a machine of two cores; the sanitizer builds keep only line tables for their stack traces.

jobs=$(nproc)
# lld links the large sanitizer executables several times faster than the default linker.
link=(-DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld -DCMAKE_SHARED_LINKER_FLAGS=-fuse-ld=lld -DCMAKE_MODULE_LINKER_FLAGS=-fuse-ld=lld)

configure_test() {
  cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_C_FLAGS_DEBUG=-gline-tables-only -DCMAKE_CXX_FLAGS_DEBUG=-gline-tables-only \
    -DGLIMORA_SANITIZE=ON -DGLIMORA_FUZZ=ON -DGLIMORA_TESTS=ON -DGLIMORA_BENCH=OFF \
    -DCMAKE_UNITY_BUILD=ON "${link[@]}" >/dev/null
}

configure_release() {
  cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DGLIMORA_TESTS=ON -DGLIMORA_BENCH=ON -DCMAKE_UNITY_BUILD=ON "${link[@]}" >/dev/null
}

configure_tsan() {
  cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_C_FLAGS_DEBUG=-g1 -DCMAKE_CXX_FLAGS_DEBUG=-g1 \
    -DGLIMORA_TSAN=ON -DGLIMORA_BENCH=OFF -DCMAKE_UNITY_BUILD=ON "${link[@]}" >/dev/null
}
