#!/usr/bin/env bash
# Builds the benchmark in release mode and runs its MariaDB mode against a private server that lives only as
# long as this script. Arguments go to the benchmark (for example --rows 100000).
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
source "$ROOT/scripts/mariadb-test-server.sh"
install_packages
BUILD="${VERALLION_BENCH_BUILD_DIR:-$ROOT/build-rel}"
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$BUILD" --target verallion_bench
mariadb_test_server_start
"$BUILD/bench/verallion_bench" --mariadb "$@"
