#!/usr/bin/env bash
# scripts/play's refresh of the sample folder (scripts/refresh-sample) on a folder a player has
# played from: a save, rebound controls, a screenshot and a file of the player's own outlast a new
# generator, which replaces the sample's own files and drops the game's collision caches; a
# sample file the new generator no longer writes goes; a folder its generator wrote is left alone,
# and one missing a file of the sample's is written again; a file named as the sample's but for case
# is kept apart. The generators are small stand-ins
# writing a few files as the real one does.
set -euo pipefail
here="$(cd "$(dirname "$0")/../.." && pwd)"
refresh="$here/scripts/refresh-sample"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
data="$work/data"
failures=0
check() { # what, then the command that must succeed
    local what="$1"
    shift
    if ! "$@"; then
        echo "FAILED: $what" >&2
        failures=$((failures + 1))
    fi
}
holds() { [ -f "$1" ] && [ "$(cat "$1")" = "$2" ]; }

# A generator writing the sample's files of version $1 (the extra file in version 2 only).
generator() {
    cat >"$work/sampledata" <<GEN
#!/usr/bin/env bash
set -e
mkdir -p "\$1/DATA" "\$1/CLUMP"
echo "level $1" >"\$1/DATA/LEVEL.DAT"
echo "model $1" >"\$1/CLUMP/PROP.DFF"
echo "default controls" >"\$1/ctrls_pc.con"
[ "$1" != 2 ] || echo "extra" >"\$1/DATA/EXTRA.DAT"
GEN
    chmod +x "$work/sampledata"
}

# A folder written by the first generator before the refresh kept a list, then played from: a
# save, the controls rebound, a screenshot, a note of the player's, the game's collision cache.
mkdir -p "$data/DATA" "$data/CLUMP"
echo "level 1" >"$data/DATA/LEVEL.DAT"
echo "model 1" >"$data/CLUMP/PROP.DFF"
echo "rebound controls" >"$data/ctrls_pc.con"
echo "a save" >"$data/MAROVANT.000"
echo "a shot" >"$data/dump0.bmp"
echo "my notes" >"$data/notes.txt"
echo "grids of model 1" >"$data/CLUMP/PROP.COL"
generator 2
said="$("$refresh" "$work/sampledata" "$data")"
check "a line says what was done and kept" grep -q "kept the player's 4 files" <<<"$said"
check "the save kept" holds "$data/MAROVANT.000" "a save"
check "the rebound controls kept" holds "$data/ctrls_pc.con" "rebound controls"
check "the screenshot kept" holds "$data/dump0.bmp" "a shot"
check "the player's own file kept" holds "$data/notes.txt" "my notes"
check "the sample's level written afresh" holds "$data/DATA/LEVEL.DAT" "level 2"
check "the collision cache of the old model dropped" test ! -e "$data/CLUMP/PROP.COL"
check "nothing left beside the folder" test ! -e "$data.old" -a ! -e "$data.new"

# Played on: the controls put back to the sample's, a second save; a newer generator writes no
# extra file. Then the generator is not rebuilt: nothing is done.
echo "default controls" >"$data/ctrls_pc.con"
echo "another save" >"$data/MAROVANT.001"
generator 3
"$refresh" "$work/sampledata" "$data" >/dev/null
check "both saves kept" holds "$data/MAROVANT.001" "another save"
check "the first save still kept" holds "$data/MAROVANT.000" "a save"
check "the sample's level written afresh again" holds "$data/DATA/LEVEL.DAT" "level 3"
check "a sample file no longer written gone" test ! -e "$data/DATA/EXTRA.DAT"
check "controls the player left as the sample's stay the sample's" holds "$data/ctrls_pc.con" "default controls"
echo "a third save" >"$data/MAROVANT.002"
check "an up-to-date folder: nothing said" test -z "$("$refresh" "$work/sampledata" "$data")"
check "an up-to-date folder: nothing changed" holds "$data/MAROVANT.002" "a third save"

# A file of the sample's gone from a folder newer than its generator: the folder is written again.
rm "$data/DATA/LEVEL.DAT"
touch "$data"
"$refresh" "$work/sampledata" "$data" >/dev/null
check "a sample file gone: written again" holds "$data/DATA/LEVEL.DAT" "level 3"
check "a sample file gone: the saves kept" holds "$data/MAROVANT.002" "a third save"

# A file of the player's named as one of the sample's but for case: the game would read either for
# the other, so it is kept apart, the sample's written afresh, and the line says so.
echo "my level" >"$data/DATA/level.dat"
generator 4
said="$("$refresh" "$work/sampledata" "$data")"
check "a name clashing by case: the sample's file written afresh" holds "$data/DATA/LEVEL.DAT" "level 4"
check "a name clashing by case: the player's file kept apart" holds "$data/kept-apart/DATA/level.dat" "my level"
check "a name clashing by case: nothing else in the sample's folder" test "$(ls "$data/DATA")" = LEVEL.DAT
check "a name clashing by case: told" grep -qF "kept apart in $data/kept-apart: DATA/level.dat as kept-apart/DATA/level.dat" <<<"$said"

[ "$failures" -eq 0 ] || exit 1
echo "the player's files outlast the sample's refresh"
