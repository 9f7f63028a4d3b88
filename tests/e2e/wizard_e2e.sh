#!/usr/bin/env bash
# Black-box run of the real program: starts `verallion` on a private X screen with a fresh configuration
# folder and a fresh SQLite file, drives the four pages with real input events (xdotool) and checks the new
# table in the database file afterwards.
#   usage: wizard_e2e.sh path/to/verallion
set -euo pipefail

PROGRAM="$(readlink -f "$1")"
for tool in Xvfb xdotool xdpyinfo sqlite3 import; do
    if ! command -v "$tool" >/dev/null; then
        # By hand a missing tool skips the test; in CI it is a failure.
        [ -n "${CI:-}" ] && { echo "FAIL: $tool is not installed" >&2; exit 1; }
        echo "SKIP: $tool is not installed"
        exit 77
    fi
done
WORK="$(mktemp -d)"
XVFB_PID=""
APP_PID=""
cleanup() {
    [ -n "$APP_PID" ] && kill "$APP_PID" 2>/dev/null || true
    [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null || true
    rm -rf "$WORK"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    # What the program said, and whether it still runs: the first clue when it is gone.
    if [ -n "$APP_PID" ]; then
        kill -0 "$APP_PID" 2>/dev/null || echo "the program is no longer running" >&2
        echo "--- program output:" >&2
        cat "$WORK/program.log" >&2 2>/dev/null || true
        echo "---" >&2
    fi
    [ -n "${DISPLAY:-}" ] && import -window root "$WORK/failure.png" 2>/dev/null &&
        cp "$WORK/failure.png" "${E2E_SCREENSHOT_ON_FAILURE:-/tmp/verallion-e2e-failure.png}" &&
        echo "screenshot: ${E2E_SCREENSHOT_ON_FAILURE:-/tmp/verallion-e2e-failure.png}" >&2
    exit 1
}

# A display of our own: Xvfb takes the first number free (its sockets included, which another machine
# sharing the network namespace may hold without a file in /tmp) and says which once it accepts clients.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$WORK/display" >"$WORK/xvfb.log" 2>&1 &
XVFB_PID=$!
for _ in $(seq 100); do [ -s "$WORK/display" ] && break; sleep 0.1; done
[ -s "$WORK/display" ] || { cat "$WORK/xvfb.log" >&2; fail "Xvfb did not start"; }
export DISPLAY=":$(head -n 1 "$WORK/display")"
xdpyinfo >/dev/null 2>&1 || { cat "$WORK/xvfb.log" >&2; fail "Xvfb on $DISPLAY takes no clients"; }

# A real window on that screen, whatever the caller's environment says.
export QT_QPA_PLATFORM=xcb
export XDG_CONFIG_HOME="$WORK/config"
export XDG_RUNTIME_DIR="$WORK/runtime"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
# No splash: this run is about the pages.
printf '[Verallion]\nShowAgain=1\n' > "$XDG_CONFIG_HOME/Kestrovan.ini"

DB="$WORK/contacts.db"
sqlite3 "$DB" <<'SQL'
CREATE TABLE CONTACTS (ID INTEGER, NAME TEXT, EMAIL TEXT);
INSERT INTO CONTACTS VALUES (1, 'Ann', 'ann@example.com'), (2, 'Bo', 'bo@example.com'),
  (3, 'Ann B.', 'ann@example.com'), (4, 'Cy', 'cy@example.com'), (5, 'Bo', 'bo@example.com'),
  (6, 'Ann', 'ann@example.com'), (7, 'Dee', 'Dee@example.com'), (8, 'dee', 'dee@example.com');
CREATE TABLE NOTES (ID INTEGER, BODY TEXT);
SQL
BEFORE="$(sqlite3 "$DB" 'SELECT * FROM CONTACTS')"

"$PROGRAM" >"$WORK/program.log" 2>&1 &
APP_PID=$!

# The visible page window of the given size in pixels (pages have no frame here: there is no window manager).
visible_page() {
    local id
    for _ in $(seq 100); do
        for id in $(xdotool search --onlyvisible --name '^Verallion$' 2>/dev/null || true); do
            local size
            size="$(xdotool getwindowgeometry --shell "$id" | sed -n 's/^WIDTH=//p;s/^HEIGHT=//p' | paste -sd x)"
            if [ "$size" = "$1x$2" ]; then echo "$id"; return 0; fi
        done
        sleep 0.1
    done
    fail "no visible page of $1x$2 pixels"
}
# Waits, polling every 50 ms for at most 10 s, until the command succeeds.
wait_until() {
    local what=$1
    shift
    for _ in $(seq 200); do
        "$@" && return 0
        sleep 0.05
    done
    fail "timed out waiting for $what"
}
# Clicks at a point given in twips inside a window.
click_twips() {
    local win=$1 x=$(( ($2 + 7) / 15 )) y=$(( ($3 + 7) / 15 )) clicks=${4:-1}
    xdotool mousemove --window "$win" "$x" "$y" click --repeat "$clicks" --delay 80 1
}
window_picture() { import -window "$1" rgb:- 2>/dev/null | md5sum; }
picture_differs() { [ "$(window_picture "$1")" != "$2" ]; }
# Clicks, then waits until the window shows the effect (its picture changes): the program has handled
# the click before the next action comes.
click_and_see() {
    local before
    before="$(window_picture "$1")"
    click_twips "$@"
    wait_until "the window to change after a click" picture_differs "$1" "$before"
}
sid_stored() { grep -qF "contacts.db" "$XDG_CONFIG_HOME/Kestrovan.ini" 2>/dev/null; }
# The "Done." box: a visible window of the program that is none of the pages.
done_box() {
    local id
    for id in $(xdotool search --onlyvisible --name '^Verallion$' 2>/dev/null || true); do
        [ "$(xdotool getwindowgeometry --shell "$id" | sed -n 's/^WIDTH=//p')" != 392 ] && { echo "$id"; return 0; }
    done
    return 1
}

# Connection page (536x210 px): type the SID, go on.
FORM1="$(visible_page 536 210)"
click_twips "$FORM1" $((120 + 1320 + 2700)) $((120 + 360 + 170))
xdotool type --delay 10 "sqlite:$DB"
# Every keystroke is stored as it is typed: once the whole SID is stored, the field holds it.
wait_until "the SID to be stored" sid_stored
click_twips "$FORM1" $((120 + 3900)) $((2640 + 200))

# Table page (392x179 px): CONTACTS is the first table and is selected; go on.
FORM2="$(visible_page 392 179)"
click_twips "$FORM2" $((3000 + 1380)) $((2160 + 200))

# Column page (392x331 px): double-click NAME (the second available column) into the chosen list,
# then move EMAIL with a click and ">".
FORM3="$(visible_page 392 331)"
ITEM_HEIGHT=$(( 17 * 15 ))
click_and_see "$FORM3" $((120 + 600)) $((2400 + 60 + ITEM_HEIGHT * 1 + 100)) 2
click_and_see "$FORM3" $((120 + 600)) $((2400 + 60 + ITEM_HEIGHT * 1 + 100))
click_and_see "$FORM3" $((2700 + 247)) $((2428 + 172))
click_twips "$FORM3" $((3000 + 1380)) $((4440 + 200))

# New-table page: the proposed name is CONTACTS2; Finish.
FORM4="$(visible_page 392 290)"
click_twips "$FORM4" $((3000 + 1380)) $((1680 + 200))

# The run ends with "Done."; the new table is complete by then.
wait_until "the Done. box" done_box
GOT="$(sqlite3 "$DB" 'SELECT * FROM CONTACTS2')"
echo "new table:"; echo "$GOT"
EXPECTED="$(printf '1|Ann|ann@example.com\n2|Bo|bo@example.com\n3|Ann B.|ann@example.com\n4|Cy|cy@example.com\n7|Dee|Dee@example.com\n8|dee|dee@example.com')"
[ "$GOT" = "$EXPECTED" ] || fail "new table holds:
$GOT
expected:
$EXPECTED"
COLUMNS="$(sqlite3 "$DB" "SELECT group_concat(name, ',') FROM pragma_table_info('CONTACTS2')")"
[ "$COLUMNS" = "ID,NAME,EMAIL" ] || fail "new table has the columns $COLUMNS"
[ "$(sqlite3 "$DB" 'SELECT * FROM CONTACTS')" = "$BEFORE" ] || fail "the chosen table changed"
# Close "Done." and keep a picture of the page with its grid when asked to.
if [ -n "${E2E_SCREENSHOT:-}" ]; then
    BOX="$(done_box)"
    xdotool mousemove --window "$BOX" 10 10 click 1 key Return
    box_gone() { ! done_box >/dev/null; }
    wait_until "the Done. box to close" box_gone
    eval "$(xdotool getwindowgeometry --shell "$FORM4")"
    import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$E2E_SCREENSHOT"
fi
kill "$APP_PID" 2>/dev/null || true
wait "$APP_PID" 2>/dev/null || true

# Cancel on a large table: the run holds the file (its snapshot) while it works; Cancel lets go of it
# within moments and leaves nothing behind.
BIG="$WORK/big.db"
sqlite3 "$BIG" "CREATE TABLE BIG (N INTEGER, K TEXT);
  WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < 2000000)
  INSERT INTO BIG SELECT n, 'k' || (n % 1000) FROM c;"
printf '[Verallion]\nShowAgain=1\nOracleSID=sqlite:%s\n' "$BIG" > "$XDG_CONFIG_HOME/Kestrovan.ini"
"$PROGRAM" >"$WORK/program2.log" 2>&1 &
APP_PID=$!
# The stored SID connects: the program opens on the table page.
FORM2="$(visible_page 392 179)"
click_twips "$FORM2" $((3000 + 1380)) $((2160 + 200))
FORM3="$(visible_page 392 331)"
click_and_see "$FORM3" $((120 + 600)) $((2400 + 60 + ITEM_HEIGHT * 1 + 100)) 2
click_twips "$FORM3" $((3000 + 1380)) $((4440 + 200))
FORM4="$(visible_page 392 290)"
file_locked() { ! sqlite3 -cmd ".timeout 0" "$BIG" "BEGIN IMMEDIATE; ROLLBACK;" >/dev/null 2>&1; }
file_free() { ! file_locked; }
click_twips "$FORM4" $((3000 + 1380)) $((1680 + 200))
wait_until "the run to hold the file" file_locked
START=$(date +%s%N)
click_twips "$FORM4" $((3000 + 1380)) $((1680 + 200))
wait_until "Cancel to let go of the file" file_free
echo "Cancel took $(( ($(date +%s%N) - START) / 1000000 )) ms"
[ "$(sqlite3 "$BIG" "SELECT count(*) FROM sqlite_master WHERE name = 'BIG2'")" = 0 ] || fail "Cancel left a new table"
[ "$(sqlite3 "$BIG" "SELECT count(*) FROM BIG")" = 2000000 ] || fail "the chosen table changed"
! done_box >/dev/null || fail "a box came after Cancel"
echo "2 passed, 0 failed"
