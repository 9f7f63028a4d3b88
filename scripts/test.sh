#!/usr/bin/env bash
# Installs what is missing, builds Verallion and runs every test, the PostgreSQL and MariaDB ones against
# private servers that live only as long as this script (stopped and removed also when tests fail).
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
source "$ROOT/scripts/pg-test-server.sh"
source "$ROOT/scripts/mariadb-test-server.sh"
install_packages
build_project
private_runtime_dir
pg_test_server_start
mariadb_test_server_start
cd "$BUILD"
ctest --output-on-failure
