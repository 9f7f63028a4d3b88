#!/usr/bin/env bash
# Installs what is missing, builds Verallion, creates the demo database and starts Verallion on it.
# The demo keeps its settings in its own configuration folder; the user's own settings are not touched.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
install_packages
build_project verallion verallion-cli

DEMO="$BUILD/demo"
DB="$DEMO/verallion-demo.db"
mkdir -p "$DEMO/config"
if [ ! -f "$DB" ]; then
    sqlite3 "$DB" < "$ROOT/demo/demo.sql"
    echo "Created the demo database $DB (delete it to start afresh)."
fi
if [ ! -f "$DEMO/config/Kestrovan.ini" ]; then
    printf '[Verallion]\nOracleSID=sqlite:%s\nOracleUser=\nOraclePassword=\n' "$DB" > "$DEMO/config/Kestrovan.ini"
    chmod 600 "$DEMO/config/Kestrovan.ini"
fi
export XDG_CONFIG_HOME="$DEMO/config"
private_runtime_dir

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display found: starting Verallion on a virtual X screen (xvfb-run)."
    exec xvfb-run -a -s "-screen 0 1280x1024x24" "$BUILD/src/verallion"
fi
exec "$BUILD/src/verallion"
