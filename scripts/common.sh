# Shared by the set-up scripts: installs what is missing (Debian 12) and builds the project.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${VERALLION_BUILD_DIR:-$ROOT/build}"

PACKAGES=(build-essential cmake ninja-build qt6-base-dev libqt6sql6-sqlite libqt6sql6-odbc libqt6sql6-psql
          unixodbc unixodbc-dev libsqliteodbc odbc-postgresql sqlite3 libsqlite3-dev libpq-dev xvfb xauth x11-utils xdotool imagemagick
          fonts-liberation postgresql mariadb-server libqt6sql6-mysql libmariadb-dev)

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

install_packages() {
    local missing=()
    for p in "${PACKAGES[@]}" "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
    done
    if [ "${#missing[@]}" -gt 0 ]; then
        echo "Installing: ${missing[*]}"
        as_root apt-get update -qq
        as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
    fi
}

# Builds the project, or only the given targets.
build_project() {
    local launcher=()
    # Rebuilds of a second checkout (or after a branch switch) take seconds instead of minutes.
    if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
    cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE="${VERALLION_BUILD_TYPE:-RelWithDebInfo}" "${launcher[@]}" >/dev/null
    if [ "$#" -gt 0 ]; then
        cmake --build "$BUILD" --target "$@"
    else
        cmake --build "$BUILD"
    fi
}

# Qt wants a private runtime folder; as root none is set.
private_runtime_dir() {
    if [ -z "${XDG_RUNTIME_DIR:-}" ] || [ ! -d "$XDG_RUNTIME_DIR" ]; then
        export XDG_RUNTIME_DIR="$BUILD/runtime"
        mkdir -p "$XDG_RUNTIME_DIR"
        chmod 700 "$XDG_RUNTIME_DIR"
    fi
}
