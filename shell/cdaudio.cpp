/*
 * Plays CD music through three layers, each with its own file-level record: a drive layer that
 * needs an opened drive, a playlist state machine above it, and a music control that adds timed
 * fades. Requests travel downwards, and the queue adds one to its track numbers when it calls the
 * drive layer. Nothing advances by itself: MV2UpdateMusic has to be called regularly to notice
 * finished tracks, end gaps, move a cross-fade and restart loops, and MV2UpdateMusicFade to move a
 * volume fade. Times are milliseconds from the clock in the call table.
 */
#include "shell/cdaudio.h"

#include "engine/world/random.h"
#include "platform/sound/mss.h"

const MV2CdCalls kMV2LibraryCdCalls = {
    AIL_redbook_open,   AIL_redbook_close,      AIL_redbook_tracks, AIL_redbook_track_info,
    AIL_redbook_play,   AIL_redbook_stop,       AIL_redbook_pause,  AIL_redbook_resume,
    AIL_redbook_status, AIL_redbook_set_volume, AIL_ms_count,
};
// The writable copy that the code below calls for both drive and clock, so replacing its entries
// redirects the whole layer, timing included.
MV2CdCalls gMV2CdCalls = kMV2LibraryCdCalls;

namespace {

// A null drive means closed; closing puts the whole record back to these defaults.
struct CdLayer {
    MssRedbook* drive = nullptr;
    bool opened = false;
    uint32_t tracks = 0;
    int32_t loopTrack = 0;
    uint32_t loopEnd = 0; // 0: not looping
    uint32_t pausedAt = 0;
    float volume = 1.0f;
};

struct Entry {
    int32_t track;
    uint32_t played;
};

// The special track lives beside the list and takes precedence over it in MV2MusicPlay while
// specialSet holds. Gaps are in seconds; delay, delayStart and gapEnd are in milliseconds.
struct Queue {
    int32_t state = kMV2MusicStopped;
    int32_t savedState = kMV2MusicStopped;
    Entry list[kMV2MusicTracks]{};
    int32_t count = 0;
    int32_t chosen = -1;
    int32_t repeat = 0;
    int32_t current = 0;
    float volume = 1.0f;
    int32_t special = 0;
    bool specialSet = false;
    int32_t specialLooping = 0;
    uint32_t delay = 0;
    uint32_t delayStart = 0;
    int32_t gapMin = 0;
    int32_t gapMax = 0;
    uint32_t gapEnd = 0;
};

// The level sent to the queue during a fade is musicVolume times current, so the user's setting
// survives fades.
struct MusicControl {
    int32_t track = 0;
    int32_t repeat = 0;
    bool started = false;
    int32_t special = 0;
    float from = 1.0f, target = 1.0f;
    uint32_t start = 0, end = 0;
    float current = 1.0f;
    bool fading = false;
    float musicVolume = 1.0f;
    uint32_t pausedAt = 0;
};

CdLayer g_cd;
Queue g_queue;
MusicControl g_music;

// The counter wraps at 32 bits, so deadlines are tested by the sign of a difference: with an end
// of 0xFFFFFFF0 and a clock of 0x10 the difference is 32, which counts as passed.
uint32_t Now() {
    return gMV2CdCalls.clock();
}

// Random numbers from the engine's generator.
int32_t Random() {
    return TvRandom();
}

void ClearPlayed() {
    for (int32_t i = 0; i < g_queue.count; ++i)
        g_queue.list[i].played = 0;
}

} // namespace

// CD layer -------------------------------------------------------------------------------

int32_t MV2CdOpen() {
    if (g_cd.opened) return 1;
    g_cd.drive = gMV2CdCalls.open(0);
    if (!g_cd.drive) return 0;
    g_cd.opened = true;
    g_cd.tracks = gMV2CdCalls.tracks(g_cd.drive);
    return 1;
}

// Full volume is restored while the handle is still valid; the reset then drops the loop, track
// count and stored volume as well.
void MV2CdClose() {
    if (!g_cd.drive) return;
    gMV2CdCalls.setVolume(g_cd.drive, 127);
    gMV2CdCalls.close(g_cd.drive);
    g_cd = CdLayer{};
}

// Looping is done by timing: the track's length is added to the clock, and MV2CdServiceLooping
// plays it again once that moment passes. A track outside 1 to the drive's count answers 0 and
// leaves the current loop alone.
int32_t MV2CdPlay(int32_t track, int32_t looping) {
    if (!g_cd.drive || track < 1 || uint32_t(track) > g_cd.tracks) return 0;
    uint32_t start = 0, end = 0;
    gMV2CdCalls.trackInfo(g_cd.drive, uint32_t(track), &start, &end);
    gMV2CdCalls.play(g_cd.drive, start + 1, end);
    if (looping) {
        g_cd.loopTrack = track;
        g_cd.loopEnd = Now() + (end - start);
    } else {
        g_cd.loopEnd = 0;
    }
    return 1;
}

void MV2CdServiceLooping() {
    if (!g_cd.drive || !g_cd.loopEnd) return;
    if (int32_t(Now() - g_cd.loopEnd) >= 0) MV2CdPlay(g_cd.loopTrack, 1);
}

void MV2CdStop() {
    // Cleared even without a drive; a deadline left behind would make the loop service start the
    // track again after a stop.
    g_cd.loopEnd = 0;
    if (g_cd.drive) gMV2CdCalls.stop(g_cd.drive);
}

void MV2CdSetVolume(float volume) {
    g_cd.volume = volume < 0.0f ? 0.0f : volume > 1.0f ? 1.0f : volume;
    // Maps 0..1 to the library's 0..127, truncating: 0.5 gives 63.
    if (g_cd.drive) gMV2CdCalls.setVolume(g_cd.drive, int32_t(g_cd.volume * 127.0f));
}

void MV2CdPause() {
    if (!g_cd.drive) return;
    g_cd.pausedAt = Now();
    gMV2CdCalls.pause(g_cd.drive);
}

void MV2CdResume() {
    if (!g_cd.drive) return;
    // Moves the loop deadline by the time spent paused: a track with 10 s left, paused for 4 s,
    // still has 10 s left on resuming.
    if (g_cd.loopEnd) g_cd.loopEnd += Now() - g_cd.pausedAt;
    gMV2CdCalls.resume(g_cd.drive);
}

int32_t MV2CdStatus(int32_t* finished) {
    if (finished) *finished = 0;
    if (!g_cd.drive) return 0;
    if (finished) *finished = gMV2CdCalls.status(g_cd.drive) == REDBOOK_STOPPED ? 1 : 0;
    return 1;
}

// Queue ----------------------------------------------------------------------------------

void MV2MusicStop() {
    MV2CdStop();
    g_queue.state = kMV2MusicStopped;
}

void MV2MusicShutdown() {
    MV2MusicStop();
    MV2CdClose();
}

int32_t MV2MusicAddTrack(int32_t track, int32_t choose) {
    if (g_queue.count >= kMV2MusicTracks) return 0;
    if (choose) g_queue.chosen = g_queue.count;
    // A track already listed is not added twice; its played mark is cleared so that it can be
    // picked again. A full list answers 0 before this search.
    for (int32_t i = 0; i < g_queue.count; ++i) {
        if (g_queue.list[i].track == track) {
            g_queue.list[i].played = 0;
            return 1;
        }
    }
    g_queue.list[g_queue.count++] = {track, 0};
    return 1;
}

// Stops the drive first if the queue is active. Repeat, gap limits and volume are kept for the
// next playlist.
void MV2MusicClear() {
    if (g_queue.state != kMV2MusicStopped) MV2MusicStop();
    g_queue.count = 0;
    g_queue.specialSet = false;
    g_queue.special = 0;
    g_queue.delay = 0;
    g_queue.delayStart = 0;
    g_queue.chosen = -1;
}

// Starts only from the stopped state. If the drive refuses the track, the state stays stopped and
// 0 is returned.
int32_t MV2MusicPlay(int32_t repeat) {
    if (g_queue.state != kMV2MusicStopped) return 0;
    if (g_queue.count == 0 && !g_queue.specialSet) return 0;
    ClearPlayed();
    g_queue.repeat = repeat;
    int32_t index = -1;
    int32_t track = 0;
    if (g_queue.specialSet) {
        track = g_queue.special;
    } else {
        index = g_queue.chosen >= 0 && g_queue.chosen < g_queue.count
                    ? g_queue.chosen
                    : Random() & (g_queue.count - 1);
        if (index >= g_queue.count) index = g_queue.count - 1;
        track = g_queue.list[index].track;
    }
    if (!MV2CdPlay(track + 1, 0)) return 0;
    g_queue.current = track;
    // Without repeat, a listed track is marked so that later picks pass over it; a special track
    // has no list entry to mark.
    if (!repeat && index >= 0) g_queue.list[index].played = 1;
    g_queue.state = kMV2MusicPlaying;
    return 1;
}

int32_t MV2MusicPlayTrack(int32_t track, float delaySeconds, int32_t looping, int32_t add) {
    if (add) MV2MusicAddTrack(track, 1);
    // A cross-fade needs something to fade from, so a stopped queue, or a zero delay, starts the
    // track at once. Otherwise the request is only recorded here and MV2UpdateMusic carries it
    // out.
    if (delaySeconds != 0.0f && g_queue.state != kMV2MusicStopped) {
        g_queue.special = track;
        g_queue.specialSet = true;
        g_queue.specialLooping = looping;
        g_queue.delay = uint32_t(delaySeconds * 1000.0f);
        g_queue.delayStart = Now();
        g_queue.state = kMV2MusicSwitching;
        return 1;
    }
    if (!MV2CdPlay(track + 1, looping)) return 0;
    g_queue.current = track;
    g_queue.special = track;
    g_queue.specialSet = true;
    g_queue.state = kMV2MusicPlaying;
    return 1;
}

int32_t MV2MusicStopTrack() {
    if (g_queue.state == kMV2MusicStopped) return 0;
    MV2CdStop();
    g_queue.state = kMV2MusicGap;
    // The gap ends immediately, so the next MV2UpdateMusic picks a playlist track, or stops when
    // the list is empty.
    g_queue.gapEnd = Now();
    g_queue.specialSet = false;
    return 1;
}

int32_t MV2SetMusicGap(int32_t minSeconds, int32_t maxSeconds) {
    if (minSeconds < 0 || minSeconds > maxSeconds) return 0;
    g_queue.gapMin = minSeconds;
    g_queue.gapMax = maxSeconds;
    return 1;
}

void MV2MusicSetVolume(float volume) {
    g_queue.volume = volume;
    MV2CdSetVolume(volume);
}

void MV2MusicPause() {
    MV2CdPause();
    // There is one saved state, so a pause must be followed by its resume before the next pause.
    g_queue.savedState = g_queue.state;
    g_queue.state = kMV2MusicPaused;
}

void MV2MusicResume() {
    MV2CdResume();
    g_queue.state = g_queue.savedState;
}

int32_t MV2MusicCurrentTrack() {
    // 0 stands both for track 0 and for a queue that is not playing; MV2MusicState tells them
    // apart.
    return g_queue.state == kMV2MusicPlaying ? g_queue.current : 0;
}

int32_t MV2MusicState() {
    return g_queue.state;
}

int32_t MV2MusicPlaylistCount() {
    return g_queue.count;
}

// Moves the queue one step according to its state. Playing turns into a gap when the drive reports
// the end, a gap turns into the next track or a stop, and switching turns back into playing. The
// paused and stopped states change nothing here.
void MV2UpdateMusic() {
    Queue& q = g_queue;
    if (q.state == kMV2MusicPlaying) {
        int32_t finished = 0;
        if (MV2CdStatus(&finished) && finished) {
            q.specialSet = false;
            q.current = 0;
            if (q.count == 0) {
                q.state = kMV2MusicStopped;
            } else {
                int32_t span = (Random() & (q.gapMax - q.gapMin)) + q.gapMin;
                q.gapEnd = Now() + uint32_t(span) * 1000u;
                q.state = kMV2MusicGap;
            }
        }
    } else if (q.state == kMV2MusicGap && int32_t(Now() - q.gapEnd) >= 0) {
        if (q.count == 0) {
            q.state = kMV2MusicStopped;
        } else {
            int32_t i = Random() & (q.count - 1);
            if (i >= q.count) i = q.count - 1;
            bool found = true;
            if (!q.repeat) {
                found = false;
                // Looks for an unplayed entry from the random start, wrapping round: with 5
                // entries and a start of 3 the order is 3, 4, 0, 1, 2. If all have been played,
                // the music stops.
                for (int32_t k = 0; k < q.count && !found; ++k) {
                    int32_t at = (i + k) % q.count;
                    if (!q.list[at].played) {
                        i = at;
                        found = true;
                    }
                }
            }
            if (!found) {
                MV2MusicStop();
            } else if (MV2CdPlay(q.list[i].track + 1, 0)) {
                q.current = q.list[i].track;
                if (!q.repeat) q.list[i].played = 1;
                q.specialSet = false;
                q.state = kMV2MusicPlaying;
            } else {
                MV2MusicStop();
            }
        }
    } else if (q.state == kMV2MusicSwitching) {
        // Fraction of the switch done. The first half fades the old track out, the second fades
        // the new one in: with a 6000 ms delay, 1500 ms gives t = 0.25 and half volume, and 4500
        // ms gives 0.75 and half volume again.
        float t = q.delay ? float(Now() - q.delayStart) / float(q.delay) : 1.0f;
        if (t < 0.5f) {
            MV2CdSetVolume((0.5f - t) * 2.0f * q.volume);
        } else {
            // Once the new track has started, current equals special, so later updates do not
            // restart it. A refused play is tried again on the next update.
            if (q.current != q.special) {
                if (MV2CdPlay(q.special + 1, q.specialLooping)) q.current = q.special;
            }
            MV2CdSetVolume((t - 0.5f) * 2.0f * q.volume);
            if (t >= 1.0f) {
                // The last update usually lands past t = 1, where the ramp exceeds the wanted
                // level, so the exact volume is set.
                MV2CdSetVolume(q.volume);
                q.state = kMV2MusicPlaying;
            }
        }
    }
    MV2CdServiceLooping();
}

// Music control --------------------------------------------------------------------------

void MV2InitialiseMusic() {
    MV2MusicShutdown();
    g_music.track = 0;
    g_music.repeat = 0;
    g_music.started = false;
    g_music.special = 0;
}

int32_t MV2AddMusicTrack(int32_t track, int32_t repeat) {
    if (track < 0) return 0;
    // Tracks added before a start collect in one list; the first one added after a start begins a
    // new list.
    if (g_music.started) {
        g_music.started = false;
        MV2MusicClear();
    }
    g_music.track = track;
    g_music.repeat = repeat;
    return MV2MusicAddTrack(track, 0);
}

int32_t MV2StartMusic() {
    MV2MusicStop();
    if (g_music.track < 1) return 0;
    // A leftover special track would otherwise be played in place of the playlist.
    g_queue.specialSet = false;
    if (!MV2MusicPlay(g_music.repeat)) return 0;
    g_music.started = true;
    return 1;
}

void MV2ResetMusic() {
    MV2MusicStop();
    MV2MusicClear();
    g_music.from = 1.0f;
    g_music.current = 1.0f;
    g_music.target = 1.0f;
    g_music.start = g_music.end = 0;
    // With current equal to target, the next MV2UpdateMusicFade just clears this flag and leaves
    // the volume alone.
    g_music.fading = true;
    g_music.special = 0;
    g_music.track = 0;
    g_music.started = false;
}

void MV2SetCdVolume(int32_t percent) {
    percent = percent < 0 ? 0 : percent > 100 ? 100 : percent;
    g_music.musicVolume = float(percent) * 0.01f;
    MV2MusicSetVolume(g_music.musicVolume);
}

// Rounded to the nearest percent, as the effects volume.
int32_t MV2GetCdVolume() {
    return int32_t(g_music.musicVolume * 100.0f + 0.5f);
}

void MV2PlayMusicTrack(int32_t track) {
    g_music.special = track;
    // Three seconds out and three in, then looping; when the queue is stopped the track starts at
    // once.
    MV2MusicPlayTrack(track, 6.0f, 1, 0);
}

void MV2StopMusicTrack() {
    g_music.special = 0;
    MV2MusicStopTrack();
}

void MV2PauseMusic() {
    g_music.pausedAt = Now();
    // Brings the fade up to date before the state is saved; a fade to silence that ends here stops
    // the queue first.
    MV2UpdateMusicFade();
    MV2MusicPause();
}

void MV2ResumeMusic() {
    MV2MusicResume();
}

void MV2FadeMusic(float target, float seconds) {
    // Starting from the present level lets a new fade take over from an unfinished one without a
    // jump.
    g_music.from = g_music.current;
    g_music.start = Now();
    g_music.end = g_music.start + uint32_t(seconds * 1000.0f);
    g_music.target = target;
    g_music.fading = true;
}

void MV2UpdateMusicFade() {
    MusicControl& m = g_music;
    if (!m.fading) return;
    uint32_t now = Now();
    // Both time tests cannot hold when start equals end, so a fade of zero length never reaches
    // the division below. Example: from 1.0 to 0.25 over 2000 ms, 500 ms in, gives 1.0 - 0.25 x
    // 0.75 = 0.8125.
    if (int32_t(now - m.start) >= 0 && int32_t(m.end - now) > 0 && m.current != m.target) {
        m.current = m.from - float(now - m.start) / float(m.end - m.start) * (m.from - m.target);
        MV2MusicSetVolume(m.musicVolume * m.current);
        return;
    }
    if (m.target == 1.0f) {
        m.fading = false;
    } else if (m.target == 0.0f) {
        // A completed fade to silence also empties the playlist, so tracks must be added again
        // before the next start. Current stays at 0 so that a following fade rises from silence.
        MV2MusicStop();
        MV2MusicClear();
        m.special = 0;
        m.track = 0;
        m.started = false;
        m.current = 0.0f;
        m.target = 1.0f;
        m.fading = false;
    } else if (m.current != m.target) {
        // For an in-between target, fading stays set, but once current equals target further calls
        // change nothing.
        MV2MusicSetVolume(m.musicVolume * m.target);
        m.current = m.target;
    }
}
