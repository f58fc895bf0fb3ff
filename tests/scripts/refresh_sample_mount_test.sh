#!/usr/bin/env bash
# scripts/refresh-sample on a folder holding what is not its own to move: another file system
# mounted in it or on it, and a save of another owner that cannot be read. Nothing on a mount is
# deleted and the folder stays one the game starts from, with a word saying what to do; the
# unreadable save stays where the player had it. Mounting a tmpfs and playing another user take
# root: without it this test fails, it does not skip.
set -euo pipefail
here="$(cd "$(dirname "$0")/../.." && pwd)"
refresh="$here/scripts/refresh-sample"
work="$(mktemp -d)"
cleanUp() { # every mount below the work folder, wherever a refresh put it, then the folder
    local m
    exec 8<&- || true
    for m in $(awk -v at="$work/" 'index($5, at) == 1 { print $5 }' /proc/self/mountinfo | sort -r); do
        umount "$m" || true
    done
    rm -rf --one-file-system "$work"
}
trap cleanUp EXIT
data="$work/data"
failures=0
fail() {
    echo "FAILED: $*" >&2
    failures=$((failures + 1))
}
holds() { [ -f "$1" ] && [ "$(cat "$1")" = "$2" ]; }
mountTmpfs() {
    mount -t tmpfs marovant-test "$1" || {
        echo "FAILED: this test mounts a tmpfs and must run as root (mount -t tmpfs refused)" >&2
        exit 1
    }
}

for version in 1 2; do
    cat >"$work/gen$version" <<GEN
#!/usr/bin/env bash
set -e
mkdir -p "\$1/DATA"
echo "level $version" >"\$1/DATA/LEVEL.DAT"
echo "default controls" >"\$1/ctrls_pc.con"
GEN
    chmod 755 "$work/gen$version"
done
chmod 755 "$work"

# A run of the refresh: its status in STATUS, what it said (both streams) in SAID.
run() { # generator, then a command to run it as (optional)
    STATUS=0
    SAID="$("${@:2}" "$refresh" "$work/$1" "$data" 2>&1)" || STATUS=$?
}
nothingBeside() { # what
    local left
    for left in "$data.new" "$data.old" "$data.refresh"; do
        if [ -e "$left" ]; then fail "$1: $left is left"; fi
    done
}
# The folder as the first generator wrote it, played in; then checks that it stands so, whole.
played() {
    rm -rf --one-file-system "$data" "$data".*
    "$refresh" "$work/gen1" "$data" >/dev/null
    echo "a save" >"$data/MAROVANT.000"
}
asItWas() { # what
    holds "$data/DATA/LEVEL.DAT" "level 1" || fail "$1: the sample's files changed"
    holds "$data/MAROVANT.000" "a save" || fail "$1: the save on the folder lost"
    [ -f "$data/.sample-stamp" ] || fail "$1: the folder lost its stamp"
    nothingBeside "$1"
}
saysToUnmount() { # what, the mount
    grep -qF "umount $2" <<<"$SAID" || fail "$1: no word to unmount $2: $SAID"
    grep -qF "the game starts from it" <<<"$SAID" || fail "$1: no word that the game starts: $SAID"
}

# Another file system on a sub-folder of the player's, three saves on it. Every run refuses, tells
# to unmount, deletes nothing on the device and leaves the folder whole for the game (status 3).
played
mkdir "$data/saves"
mountTmpfs "$data/saves"
for n in 1 2 3; do echo "save $n" >"$data/saves/MAROVANT.00$n"; done
exec 8<"$data/saves" # the device itself, wherever a refresh might move it
for attempt in first second; do
    run gen2
    [ "$STATUS" = 3 ] || fail "a mount in the folder, $attempt run: exited $STATUS: $SAID"
    for n in 1 2 3; do
        holds "/proc/$$/fd/8/MAROVANT.00$n" "save $n" || fail "a mount in the folder, $attempt run: save $n deleted on the device"
    done
    mountpoint -q "$data/saves" || fail "a mount in the folder, $attempt run: no longer mounted there"
    saysToUnmount "a mount in the folder, $attempt run" "$data/saves"
    asItWas "a mount in the folder, $attempt run"
done
# Done as told: unmounted, refreshed, mounted again in its place.
exec 8<&-
umount "$data/saves"
run gen2
[ "$STATUS" = 0 ] || fail "unmounted as told: the refresh exited $STATUS: $SAID"
holds "$data/DATA/LEVEL.DAT" "level 2" || fail "unmounted as told: the sample not refreshed"
[ -d "$data/saves" ] || fail "unmounted as told: the folder it was mounted on is gone"
mount -t tmpfs marovant-test "$data/saves" 2>/dev/null || fail "unmounted as told: cannot mount it again"
umount "$data/saves"

# The data folder itself a mount point: every run says so, changes nothing on it, and the game
# starts from the sample on it; an empty one (never written) is not started from.
rm -rf "$data" "$data".*
mkdir "$data"
mountTmpfs "$data"
run gen1
[ "$STATUS" = 1 ] || fail "an empty mount point as the folder: exited $STATUS: $SAID"
grep -qF "umount $data" <<<"$SAID" || fail "an empty mount point as the folder: no word to unmount: $SAID"
[ -z "$(ls -A "$data")" ] || fail "an empty mount point as the folder: something written on it"
nothingBeside "an empty mount point as the folder"
umount "$data"
played
cp -a "$data" "$work/played"
rm -rf "$data"
mkdir "$data"
mount -t tmpfs marovant-test "$data"
cp -a "$work/played/." "$data/"
for attempt in first second; do
    run gen2
    [ "$STATUS" = 3 ] || fail "the folder a mount point, $attempt run: exited $STATUS: $SAID"
    saysToUnmount "the folder a mount point, $attempt run" "$data"
    mountpoint -q "$data" || fail "the folder a mount point, $attempt run: no longer mounted"
    asItWas "the folder a mount point, $attempt run"
done
umount "$data"

# A save of root's that the player (here nobody) can neither read nor link: the refresh goes on,
# the save stays where it was, unread, and is told. Also when cut after moving it over, and when
# cut between the renames.
asNobody=(setpriv --reuid=65534 --regid=65534 --clear-groups)
mkdir "$work/home"
chown 65534 "$work/home"
data="$work/home/data"
for cut in "" moved renamed-new; do
    rm -rf "$data" "$data".*
    "${asNobody[@]}" "$refresh" "$work/gen1" "$data" >/dev/null
    echo "a save of its own" >"$data/MAROVANT.001"
    chmod 600 "$data/MAROVANT.001"
    echo "a save" >"$data/MAROVANT.000"
    chown 65534 "$data/MAROVANT.000"
    what="an unreadable save${cut:+, cut at $cut}"
    if [ -n "$cut" ]; then
        run gen2 env REFRESH_SAMPLE_CUT_AT="$cut" "${asNobody[@]}"
        [ "$STATUS" = 137 ] || fail "$what: not cut there (exited $STATUS): $SAID"
    fi
    run gen2 "${asNobody[@]}"
    [ "$STATUS" = 0 ] || fail "$what: exited $STATUS: $SAID"
    holds "$data/MAROVANT.001" "a save of its own" || fail "$what: the save not where it was"
    [ "$(stat -c '%U %a' "$data/MAROVANT.001")" = "root 600" ] || fail "$what: the save's owner or mode changed"
    holds "$data/MAROVANT.000" "a save" || fail "$what: the readable save lost"
    holds "$data/DATA/LEVEL.DAT" "level 2" || fail "$what: the sample not refreshed"
    [ -z "$cut" ] || continue
    grep -qF "could not be read to be copied" <<<"$SAID" || fail "$what: not told: $SAID"
    grep -qF "MAROVANT.001" <<<"$SAID" || fail "$what: the save not named: $SAID"
    nothingBeside "$what"
done
nothingBeside "an unreadable save, cut"

[ "$failures" -eq 0 ] || exit 1
echo "nothing on a mount or unreadable is lost by the refresh, and the game still starts"
