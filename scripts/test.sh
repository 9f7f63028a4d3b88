#!/usr/bin/env bash
# Installs what is missing, builds Verallion and runs every test.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
install_packages
build_project
private_runtime_dir
cd "$BUILD"
ctest --output-on-failure
