# What the private test servers share: a free port, and their removal when the calling shell exits. Sourced
# by pg-test-server.sh and mariadb-test-server.sh, which one shell may both start.

port_in_use() {
    (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}

# Runs the command when the shell exits, before what was registered earlier (the caller's own EXIT trap
# too): each server adds its stop to the trap instead of replacing the other's. A failing command does not
# keep the others from running.
on_exit() {
    local command="$1" previous=""
    # trap -p prints the trap as a command; its third word is the trap's text.
    eval "set -- $(trap -p EXIT)"
    [ "$#" -lt 3 ] || previous="$3"
    trap -- "$command || true${previous:+; $previous}" EXIT
    # A signal ends the shell through exit, so the EXIT trap runs then too.
    trap 'exit 130' INT
    trap 'exit 143' TERM
}
