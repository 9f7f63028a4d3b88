# A private MariaDB server for the tests. Source it and call mariadb_test_server_start: it starts a server
# of its own in a temporary folder, listening only on 127.0.0.1 on a free port, with a user and database of
# its own, and exports VERALLION_MYSQL_URL, VERALLION_MYSQL_USER and VERALLION_MYSQL_PASSWORD. The server
# is stopped and its folder removed when the calling shell exits, also when the tests fail.

source "$(dirname "${BASH_SOURCE[0]}")/test-server-common.sh"

MARIADB_TEST_USER=verallion_test
MARIADB_TEST_DATABASE=verallion_test
MARIADB_TEST_ROOT=""
MARIADB_TEST_PID=""
MARIADB_TEST_ADMIN=""

mariadb_test_server_stop() {
    [ -n "$MARIADB_TEST_ROOT" ] || return 0
    if [ -n "$MARIADB_TEST_PID" ]; then
        # The data is thrown away, so there is nothing to shut down cleanly.
        kill -KILL "$MARIADB_TEST_PID" 2>/dev/null || true
        wait "$MARIADB_TEST_PID" 2>/dev/null || true
        MARIADB_TEST_PID=""
    fi
    rm -rf "$MARIADB_TEST_ROOT"
    MARIADB_TEST_ROOT=""
}

# The administrator's client, over the socket in the private folder.
mariadb_test_admin() {
    local program="$1"
    shift
    "$program" --no-defaults --socket="$MARIADB_TEST_ROOT/mysqld.sock" --user="$MARIADB_TEST_ADMIN" "$@"
}

# Waits until the server answers; fails at once when it has ended (a port taken meanwhile, say).
mariadb_test_server_wait() {
    for _ in $(seq 600); do
        if ! kill -0 "$MARIADB_TEST_PID" 2>/dev/null; then
            wait "$MARIADB_TEST_PID" 2>/dev/null || true
            MARIADB_TEST_PID=""
            return 1
        fi
        if [ -S "$MARIADB_TEST_ROOT/mysqld.sock" ] && mariadb_test_admin mariadb-admin ping >/dev/null 2>&1; then
            return 0
        fi
        sleep 0.1
    done
    return 1
}

mariadb_test_server_start() {
    local program
    for program in /usr/sbin/mariadbd /usr/bin/mariadb-install-db /usr/bin/mariadb /usr/bin/mariadb-admin; do
        if [ ! -x "$program" ]; then
            echo "The MariaDB server programs (Debian package mariadb-server) are not installed." >&2
            return 1
        fi
    done
    mariadb_test_server_stop
    MARIADB_TEST_ROOT="$(mktemp -d "${TMPDIR:-/tmp}/verallion-mariadb.XXXXXX")"
    on_exit mariadb_test_server_stop

    # The server refuses to run as root, so as root it runs as the mysql system user, which must reach the
    # folder. Only the user who starts it may log in as its administrator, through the socket.
    local owner=()
    if [ "$(id -u)" -eq 0 ]; then
        owner=(--user=mysql)
        MARIADB_TEST_ADMIN=root
        chown mysql: "$MARIADB_TEST_ROOT"
    else
        MARIADB_TEST_ADMIN="$(id -un)"
    fi
    chmod 700 "$MARIADB_TEST_ROOT"
    local data="$MARIADB_TEST_ROOT/data"

    # No option file is read (--no-defaults comes first): the machine's own server settings stay out.
    if ! /usr/bin/mariadb-install-db --no-defaults "${owner[@]}" --datadir="$data" --skip-test-db \
        --skip-name-resolve --auth-root-authentication-method=socket --auth-root-socket-user="$MARIADB_TEST_ADMIN" \
        >"$MARIADB_TEST_ROOT/install.log" 2>&1; then
        cat "$MARIADB_TEST_ROOT/install.log" >&2
        return 1
    fi

    local password
    password="$(head -c 12 /dev/urandom | od -An -tx1 | tr -d ' \n')"
    local port="" candidate
    for _ in 1 2 3 4 5 6 7 8; do
        candidate=$((20000 + RANDOM % 40000))
        port_in_use "$candidate" && continue
        # Texts as utf8mb4 with Debian's default collation, which its server configuration sets and
        # --no-defaults leaves unread (the built-in default is latin1).
        /usr/sbin/mariadbd --no-defaults "${owner[@]}" --datadir="$data" --socket="$MARIADB_TEST_ROOT/mysqld.sock" \
            --pid-file="$MARIADB_TEST_ROOT/mysqld.pid" --log-error="$MARIADB_TEST_ROOT/server.log" \
            --bind-address=127.0.0.1 --port="$candidate" --skip-name-resolve \
            --character-set-server=utf8mb4 --collation-server=utf8mb4_general_ci </dev/null >/dev/null 2>&1 &
        MARIADB_TEST_PID=$!
        if mariadb_test_server_wait; then
            port="$candidate"
            break
        fi
    done
    if [ -z "$port" ]; then
        echo "The private MariaDB server did not start:" >&2
        cat "$MARIADB_TEST_ROOT/server.log" >&2 || true
        return 1
    fi

    # The test user owns its database: tables, sequences, views, and KILL QUERY of its own connections,
    # which needs no privilege. Nothing beyond it, so the tests see what an ordinary user sees.
    mariadb_test_admin mariadb --batch -e "
        CREATE DATABASE $MARIADB_TEST_DATABASE;
        CREATE USER '$MARIADB_TEST_USER'@'127.0.0.1' IDENTIFIED BY '$password';
        GRANT ALL PRIVILEGES ON $MARIADB_TEST_DATABASE.* TO '$MARIADB_TEST_USER'@'127.0.0.1';" || return 1

    export VERALLION_MYSQL_URL="mysql://127.0.0.1:$port/$MARIADB_TEST_DATABASE"
    export VERALLION_MYSQL_USER="$MARIADB_TEST_USER"
    export VERALLION_MYSQL_PASSWORD="$password"
    echo "Private MariaDB server for the tests on 127.0.0.1:$port"
}
