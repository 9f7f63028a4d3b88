#!/usr/bin/env bash
# Installs what is missing, builds Verallion and runs every test, the PostgreSQL ones against a private
# server that lives only as long as this script.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
source "$ROOT/scripts/pg-test-server.sh"
install_packages
build_project
private_runtime_dir
pg_test_server_start
cd "$BUILD"
ctest --output-on-failure
