# A private PostgreSQL server for the tests. Source it and call pg_test_server_start: it starts a cluster of
# its own in a temporary folder, listening only on 127.0.0.1 on a free port, with a role and database of
# its own, and exports VERALLION_PG_URL, VERALLION_PG_USER and VERALLION_PG_PASSWORD. The server is
# stopped and its folder removed when the calling shell exits, also when the tests fail.

source "$(dirname "${BASH_SOURCE[0]}")/test-server-common.sh"

PG_TEST_USER=verallion_test
PG_TEST_DATABASE=verallion_test
PG_TEST_ROOT=""

pg_bin_dir() {
    local dir
    dir="$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)"
    if [ -z "$dir" ] || [ ! -x "$dir/initdb" ]; then
        echo "The PostgreSQL server programs (Debian package postgresql) are not installed." >&2
        return 1
    fi
    echo "$dir"
}

# The server refuses to run as root, so as root the cluster belongs to the postgres system user.
pg_as_owner() {
    if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}

pg_test_server_stop() {
    [ -n "$PG_TEST_ROOT" ] || return 0
    if [ -f "$PG_TEST_ROOT/cluster/postmaster.pid" ]; then
        # The data is thrown away, so there is nothing to shut down cleanly.
        pg_as_owner "$PG_BIN/pg_ctl" -D "$PG_TEST_ROOT/cluster" -m immediate -w stop >/dev/null 2>&1 || true
    fi
    rm -rf "$PG_TEST_ROOT"
    PG_TEST_ROOT=""
}

pg_test_server_start() {
    PG_BIN="$(pg_bin_dir)" || return 1
    PG_TEST_ROOT="$(mktemp -d "${TMPDIR:-/tmp}/verallion-pg.XXXXXX")"
    on_exit pg_test_server_stop
    [ "$(id -u)" -ne 0 ] || chown postgres: "$PG_TEST_ROOT"
    chmod 700 "$PG_TEST_ROOT"
    local cluster="$PG_TEST_ROOT/cluster"

    local password
    password="$(head -c 12 /dev/urandom | od -An -tx1 | tr -d ' \n')"
    # Socket connections (the socket lives in the private folder) trust the cluster's owner; TCP
    # connections need the password, so a wrong one is refused by the server itself.
    if ! pg_as_owner "$PG_BIN/initdb" -D "$cluster" -U postgres --auth-local=trust --auth-host=scram-sha-256 \
        -E UTF8 --locale=C.UTF-8 >"$PG_TEST_ROOT/initdb.log" 2>&1; then
        cat "$PG_TEST_ROOT/initdb.log" >&2
        return 1
    fi

    local port="" attempt candidate
    for attempt in 1 2 3 4 5 6 7 8; do
        candidate=$((20000 + RANDOM % 40000))
        port_in_use "$candidate" && continue
        if pg_as_owner "$PG_BIN/pg_ctl" -D "$cluster" -l "$PG_TEST_ROOT/server.log" -w -t 60 \
            -o "-c listen_addresses=127.0.0.1 -p $candidate -k $cluster" start >/dev/null; then
            port="$candidate"
            break
        fi
    done
    if [ -z "$port" ]; then
        echo "The private PostgreSQL server did not start:" >&2
        cat "$PG_TEST_ROOT/server.log" >&2 || true
        return 1
    fi

    pg_as_owner "$PG_BIN/psql" -h "$cluster" -p "$port" -U postgres -d postgres -q -v ON_ERROR_STOP=1 \
        -c "CREATE ROLE $PG_TEST_USER LOGIN CREATEROLE PASSWORD '$password'" \
        -c "CREATE DATABASE $PG_TEST_DATABASE OWNER $PG_TEST_USER" >/dev/null || return 1
    # The benchmark writes out what one contender wrote before it times the next (PostgreSQL 15 and later).
    pg_as_owner "$PG_BIN/psql" -h "$cluster" -p "$port" -U postgres -d postgres -q \
        -c "GRANT pg_checkpoint TO $PG_TEST_USER" >/dev/null 2>&1 || true

    export VERALLION_PG_URL="postgresql://127.0.0.1:$port/$PG_TEST_DATABASE"
    export VERALLION_PG_USER="$PG_TEST_USER"
    export VERALLION_PG_PASSWORD="$password"
    echo "Private PostgreSQL server for the tests on 127.0.0.1:$port"
}
