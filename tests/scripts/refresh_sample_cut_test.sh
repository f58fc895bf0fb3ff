#!/usr/bin/env bash
# scripts/refresh-sample cut short and run again: killed (SIGKILL, as a power loss would) at each of
# its steps and at random moments, and interrupted by SIGINT and SIGTERM while building and while
# swapping. After the next run the folder holds the new sample whole and every entry of the player's
# as it was (a symbolic link, a dangling one, read-only sub-folders and files, an empty sub-folder,
# names with newlines, spaces and a leading dash), with nothing left beside it, and a further run
# finds it current. The generators are small stand-ins writing a few files as the real one does.
set -euo pipefail
here="$(cd "$(dirname "$0")/../.." && pwd)"
refresh="$here/scripts/refresh-sample"
work="$(mktemp -d)"
trap 'chmod -R u+rwx "$work"; rm -rf "$work"' EXIT
data="$work/data"
failures=0
fail() {
    echo "FAILED: $*" >&2
    failures=$((failures + 1))
}

# Generator N writes version N of a sample of a few folders; with HOLD set it then waits, its
# files written, after saying so in the file HOLD names.
for version in 1 2 3; do
    cat >"$work/gen$version" <<GEN
#!/usr/bin/env bash
set -e
mkdir -p "\$1/DATA/MAPS" "\$1/CLUMP"
echo "level $version" >"\$1/DATA/LEVEL.DAT"
for i in 1 2 3 4 5 6 7 8; do echo "map \$i $version" >"\$1/DATA/MAPS/MAP\$i.DAT"; done
echo "model $version" >"\$1/CLUMP/PROP.DFF"
echo "default controls" >"\$1/ctrls_pc.con"
if [ -n "\${HOLD:-}" ]; then : >"\$HOLD"; exec sleep 20; fi
GEN
    chmod +x "$work/gen$version"
done

# What a player leaves in the folder. 13 files and links.
playIn() (
    cd "$1"
    echo "a save" >MAROVANT.000
    echo "rebound controls" >ctrls_pc.con
    echo "a shot" >dump0.bmp
    mkdir "my maps" empty kept kept/deeper
    echo "route one" >"my maps/route one.txt"
    ln -s MAROVANT.000 "latest save"
    ln -s /nowhere/at/all dangling
    echo "locked" >kept/inside.txt
    echo "deep" >kept/deeper/file
    chmod 555 kept/deeper kept
    echo "one" >$'note\none'
    echo "two" >$'note\ntwo'
    echo "dash" >-rf
    echo "mine" >DATA/mine.txt
    echo "read only" >readonly.txt
    chmod 444 readonly.txt
)
playersFiles=13

# Every entry below a folder, less the refresh's own list and stamp: its path, kind, mode and a
# link's target; then each file's checksum.
manifest() (
    cd "$1"
    find . -mindepth 1 ! -path ./.sample-files ! -path ./.sample-stamp -printf '%P|%y %m %l\0' | sort -z
    find . -type f ! -path ./.sample-files ! -path ./.sample-stamp -printf '%P\0' | sort -z | xargs -0 md5sum --
)
shoot() { manifest "$1" >"$1.manifest"; } # what a folder must hold, taken once
sameAs() { # what, the folder, the folder it must equal (shot)
    manifest "$2" >"$work/now.manifest"
    if ! cmp -s "$work/now.manifest" "$3.manifest"; then
        fail "$1: the folder differs from what it should hold:"
        diff <(tr '\0' '\n' <"$work/now.manifest") <(tr '\0' '\n' <"$3.manifest") >&2 || true
    fi
}
nothingBeside() { # what
    local left
    for left in "$data.new" "$data.old" "$data.refresh" "$data.refresh.tmp"; do
        if [ -e "$left" ] || [ -L "$left" ]; then fail "$1: $left is left"; fi
    done
}
fromScratch() { # the folder: the template, or nothing
    [ ! -e "$data" ] || chmod -R u+rwx "$data"
    rm -rf "$data" "$data".*
    if [ -n "$1" ]; then cp -a "$1" "$data"; fi
}
# The next run (with generator $2) finishes or undoes the cut, and says so; the folder then holds
# $3; one more run finds it current and says nothing.
finishedAfter() { # what, generator, the folder it must equal
    local said status=0
    said="$("$refresh" "$work/$2" "$data" 2>&1)" || status=$?
    [ "$status" = 0 ] || fail "$1: the run after the cut exited $status: $said"
    sameAs "$1" "$data" "$3"
    nothingBeside "$1"
    said="$("$refresh" "$work/$2" "$data" 2>&1)" || fail "$1: a further run failed: $said"
    [ -z "$said" ] || fail "$1: a further run did something: $said"
}

# The played folder: version 1 written by the refresh, played in, a collision cache built by the
# game. What it must become: version 2 (or 3) with the same play; and a first write.
"$refresh" "$work/gen1" "$work/played" >/dev/null
playIn "$work/played"
echo "grids" >"$work/played/CLUMP/PROP.COL"
for version in 2 3; do
    "$work/gen$version" "$work/want$version"
    playIn "$work/want$version"
    shoot "$work/want$version"
done
"$work/gen2" "$work/first"
shoot "$work/first"
shoot "$work/played"

# An uncut run, timed for the random kills below; its line names every entry kept, on one line.
fromScratch "$work/played"
start=$(date +%s%N)
said="$("$refresh" "$work/gen2" "$data")"
took=$((($(date +%s%N) - start) / 1000000))
sameAs "an uncut refresh" "$data" "$work/want2"
nothingBeside "an uncut refresh"
for name in "kept the player's $playersFiles files in it: " " \$'note\\none'" " \$'note\\ntwo'" " -rf" " latest\\ save" " kept/"; do
    grep -qF -- "$name" <<<"$said" || fail "the line does not tell ${name@Q}: $said"
done
[ "$(wc -l <<<"$said")" = 1 ] || fail "the line is not one line: $said"

# Cut at each step, on a played folder and on a first write.
steps=(recorded-build carried-1 carried recording-swap recorded-swap renamed-old renamed-new stamped
    cleaned)
cutAt() { # step, the folder to start from (or ""), generator of the next run, what it must become
    local status=0
    fromScratch "$2"
    { REFRESH_SAMPLE_CUT_AT="$1" "$refresh" "$work/gen2" "$data" >/dev/null 2>&1 || status=$?; } 2>/dev/null
    if [ "$status" != 137 ]; then
        fail "cut at $1: the refresh was not cut there (it exited $status)"
        return
    fi
    finishedAfter "cut at $1${2:+ of a played folder}" "$3" "$4"
}
for step in "${steps[@]}"; do
    cutAt "$step" "$work/played" gen2 "$work/want2"
done
# A first write cut between its record and its one rename.
cutAt recorded-swap "" gen2 "$work/first"
# Cut between the renames, then a newer generator: its sample, the play kept.
cutAt renamed-old "$work/played" gen3 "$work/want3"

# Interrupted while the generator runs: it stops by the signal, the folder as it was and nothing
# beside it (the next run is then an uncut one).
for signal in INT TERM; do
    fromScratch "$work/played"
    rm -f "$work/holding"
    HOLD="$work/holding" env --default-signal=INT "$refresh" "$work/gen2" "$data" >/dev/null 2>&1 &
    pid=$!
    for _ in $(seq 100); do
        [ ! -e "$work/holding" ] || break
        sleep 0.1
    done
    kill -s "$signal" "$pid" || fail "SIG$signal: the refresh ended before the generator held"
    status=0
    wait "$pid" || status=$?
    [ "$status" = $((128 + $(kill -l "$signal"))) ] || fail "SIG$signal: the refresh exited $status"
    sameAs "SIG$signal while generating" "$data" "$work/played"
    nothingBeside "SIG$signal while generating"
done

# Interrupted while linking the player's entries: stopped, the folder as it was. Interrupted between
# the renames: the swap finished first, then stopped.
while read -r step signal want; do
    fromScratch "$work/played"
    status=0
    { REFRESH_SAMPLE_CUT_AT="$step" REFRESH_SAMPLE_CUT_BY="$signal" env --default-signal=INT \
        "$refresh" "$work/gen2" "$data" >/dev/null 2>&1 || status=$?; } 2>/dev/null
    [ "$status" = $((128 + $(kill -l "$signal"))) ] || fail "SIG$signal at $step: the refresh exited $status"
    sameAs "SIG$signal at $step" "$data" "$work/$want"
    nothingBeside "SIG$signal at $step"
done <<'CASES'
carried-1 TERM played
renamed-old INT want2
CASES

# Killed whole at random moments of a run (the uncut run took $took ms).
for round in 1 2 3 4; do
    fromScratch "$work/played"
    delay=$((RANDOM % (took + 1)))
    setsid "$refresh" "$work/gen2" "$data" >/dev/null 2>&1 &
    pid=$!
    printf -v pause '%d.%03d' $((delay / 1000)) $((delay % 1000))
    sleep "$pause"
    kill -KILL -- "-$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    finishedAfter "killed at ${delay} ms (round $round)" gen2 "$work/want2"
done

# A folder beside with no record is not this refresh's: it is left, and nothing is done.
fromScratch "$work/played"
mkdir "$data.new"
echo "a file of the player's" >"$data.new/mine"
if "$refresh" "$work/gen2" "$data" >/dev/null 2>&1; then
    fail "a stray $data.new went unremarked"
fi
[ -f "$data.new/mine" ] || fail "a stray $data.new was touched"
sameAs "beside a stray folder" "$data" "$work/played"

[ "$failures" -eq 0 ] || exit 1
echo "a refresh cut at any step is finished or undone by the next, the player's entries whole"
