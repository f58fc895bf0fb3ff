#include "game/frontend/hudmessages.h"

#include "engine/core/camera.h"
#include "engine/core/frame.h"
#include "engine/world/random.h"
#include "engine/world/world_plugin.h"
#include "game/frontend/draw2d.h"
#include "game/frontend/font.h"
#include "game/frontend/hud.h"
#include "game/frontend/menus.h"
#include "game/effects/primitives.h"
#include "game/missions/missionflow.h"
#include "game/objects/camera.h"
#include "game/missions/missions.h"
#include "game/objects/objects.h"
#include "game/objects/objectsounds.h"
#include "game/player/player.h"
#include "platform/win32/win32.h"
#include "shell/bytes.h"
#include "shell/gamemain.h"
#include "shell/gamestate.h"
#include "shell/sounds.h"
#include "shell/voices.h"
#include "shell/frametimer.h"

#include <cmath>

MV2HudMessageRing gMV2HudMessages = {};
void (*gMV2HudMessageNotify)(int32_t, intptr_t) = [](int32_t event, intptr_t parameter) {
    MV2NotifyScripts(nullptr, event, parameter);
};

const MV2FaceRow kMV2FaceTable[kMV2FaceRows] = {
    {4, {269, 270, 271, 272}}, {4, {209, 210, 211, 212}}, {4, {213, 214, 215, 216}},
    {4, {221, 222, 223, 224}}, {4, {289, 290, 291, 292}}, {4, {253, 254, 255, 256}},
    {4, {209, 209, 209, 209}}, {4, {209, 209, 209, 209}}, {4, {209, 209, 209, 209}},
    {4, {225, 226, 227, 228}}, {4, {237, 238, 239, 240}}, {4, {241, 242, 243, 244}},
    {4, {217, 218, 219, 220}}, {4, {257, 258, 259, 260}}, {4, {245, 246, 247, 248}},
    {4, {277, 278, 279, 280}}, {4, {273, 274, 275, 276}}, {4, {285, 286, 287, 288}},
    {4, {233, 234, 235, 236}}, {4, {249, 250, 251, 252}}, {4, {261, 262, 263, 264}},
    {4, {265, 266, 267, 268}}, {4, {281, 282, 283, 284}}, {4, {229, 230, 231, 232}}};

namespace {

constexpr uint32_t kSpeechBit = 1u << 24;
constexpr uint32_t kNoSpeaker = 0xFFFFFFFFu;
// What a person needs to read a message: the reveal's 25 ms a character, then a moment to look
// up from flying and some 60 ms a character.
constexpr uint32_t kRevealMsPerCharacter = 25, kReadingMsPerCharacter = 60, kReadingBaseMs = 1500;

// Until a stored setting says otherwise, both the messages' and the briefings' subtitles show.
int32_t g_subtitlesShown = 1, g_briefingSubtitles = 1;

// By slot: its message has been drawn whole on screen since it was queued.
bool g_drawnWhole[kMV2HudMessageSlots] = {};
// By slot: the update pass in which its message was queued. The lines queued since the last
// pass were said together, as one telling.
uint32_t g_queuedIn[kMV2HudMessageSlots] = {};
uint32_t g_pass = 0;
// The messages' own clock (ms): it runs by the frames' own time while the message box is on
// screen, and stands still otherwise: through the menus, a pause, the help picture and a lost
// focus, which skip the update, as through a cut-scene, which hides the box. It starts at 1, as
// a message's start of 0 means not begun.
uint32_t g_clock = 1;

int32_t Step(int32_t i) {
    return (i + 1) % kMV2HudMessageSlots;
}
int32_t Back(int32_t i) {
    return (i + kMV2HudMessageSlots - 1) % kMV2HudMessageSlots;
}

bool HasSpeech(const MV2TextDescriptor* d) {
    return d->text && (MV2ReadU32(d->text) & kSpeechBit);
}

uint32_t Speaker(const MV2TextDescriptor* d) {
    return d->text ? MV2ReadU32(d->text + 4) : kNoSpeaker;
}

// The speech name after the text, copied bounded: at most 31 characters and never past the
// end of the language chunk. Null when there is none.
const char* SpeechName(const MV2TextDescriptor* d, char (&out)[32]) {
    out[0] = 0;
    const uint8_t* at = MV2TextRecordEnd(d);
    if (!at) return nullptr;
    const uint8_t* base = gMV2MenuResource.languages;
    const uint8_t* end = at + 31;
    if (base && at >= base) end = base + gMV2MenuResource.dir[MV2_CHUNK_LANGUAGES].size;
    size_t n = 0;
    while (n < 31 && at + n < end && at[n]) {
        out[n] = char(at[n]);
        ++n;
    }
    out[n] = 0;
    return n ? out : nullptr;
}

void PlayCue(const char* name) {
    const int32_t slot = MV2GetSoundSlot(MV2FindSoundByName(name));
    if (!slot) return;
    const int32_t channel = MV2PlaySound(slot, 0, 0);
    if (channel <= 0) return;
    TvV3d at = {}, still = {};
    if (gMV2MainCamera) {
        TvFrame* frame = TvObjectGetFrame(gMV2MainCamera);
        if (frame) at = TvFrameGetLTM(frame)->pos;
    }
    MV2PlaceSound3D(slot, channel, &at, &still, 0, -500.0f);
}

void BeginMessage(MV2HudMessage& m, uint32_t now) {
    m.start = now ? now : 1;
    if (!HasSpeech(&m.text)) {
        MV2Object* player = MV2GetPlayerObject();
        if (player && player->matrix)
            MV2PlaySoundAt(&player->matrix->pos, 10.0f, MV2FindSoundByName("MESSAGE"), 0, 0, 2000);
        return;
    }
    if (m.speechStarted || gMV2GameState.current == 7) return;
    PlayCue(Speaker(&m.text) == kNoSpeaker ? "MESSAGE" : "RADIO");
    char buffer[32];
    if (const char* name = SpeechName(&m.text, buffer)) MV2PlaySpeech(name, 0, 1);
    m.speechStarted = 1;
}

// The message at the read index is being drawn with every character revealed: the first such
// frame of its showing is told to whoever watches the mission layer's effects.
void NoteDrawnWhole(const MV2HudMessage& m) {
    bool& told = g_drawnWhole[gMV2HudMessages.read];
    if (told || !m.text.text) return;
    const int32_t characters = int32_t(MV2ReadU32(m.text.text) & 0xFFFF);
    if (m.text.revealCount >= 0 && m.text.revealCount < characters) return;
    told = true;
    MV2ReportMissionOutcome(kMV2OutcomeMessageDrawn, intptr_t(m.text.id));
}

// The reveal keeps pace with the message's own clock, on which its display time runs: the frame
// step it otherwise follows lags the real time on a slow machine, and the last words would still
// be hidden when the time runs out.
void KeepRevealPace(MV2HudMessage& m) {
    if (!m.start || m.text.revealCount < 0) return;
    const int32_t due = int32_t((g_clock - m.start) / kRevealMsPerCharacter);
    if (m.text.revealCount >= due) return;
    if (m.text.fadeFront != -1) m.text.fadeFront += due - m.text.revealCount;
    m.text.revealCount = due;
}

// A line to be shown again from its start, its speech and reveal with it.
void Requeue(MV2HudMessage& m) {
    m.state = kMV2MessageQueued;
    m.start = 0;
    m.speechStarted = 0;
    m.text.revealCount = 0;
    m.text.fadeFront = 0;
}

// The showing line has been on screen long enough for a person to read it through: its reveal
// and the reading time a line of its length is given.
bool ReadThrough(const MV2HudMessage& m) {
    const uint32_t characters = m.text.text ? (MV2ReadU32(m.text.text) & 0xFFFF) : 0;
    return m.state == kMV2MessageShowing && m.start &&
           g_clock - m.start >= kReadingBaseMs + characters * (kRevealMsPerCharacter + kReadingMsPerCharacter);
}

// A slot's message with what the ring keeps beside it.
struct Line {
    MV2HudMessage m;
    bool drawnWhole;
    uint32_t queuedIn;
};

// The line showing and the lines waiting, from the read index on in their order, taken out of
// the ring (their slots free).
int32_t TakeWaiting(Line (&lines)[kMV2HudMessageSlots]) {
    MV2HudMessageRing& r = gMV2HudMessages;
    int32_t n = 0;
    for (int32_t k = 0, i = r.read; k < kMV2HudMessageSlots; ++k, i = Step(i)) {
        MV2HudMessage& m = r.slots[i];
        if (m.state != kMV2MessageQueued && (k > 0 || m.state != kMV2MessageShowing)) break;
        lines[n++] = {m, g_drawnWhole[i], g_queuedIn[i]};
        m.state = kMV2MessageFree;
    }
    return n;
}

// `lines` put into the ring from slot `from` on, which becomes the read index; the slot after
// them is free for the next message. A ring that cannot hold them all keeps the first ones.
void PutBack(int32_t from, const Line* lines, int32_t n) {
    MV2HudMessageRing& r = gMV2HudMessages;
    if (n > kMV2HudMessageSlots - 1) {
        OutputDebugStringA("Too many messages\n");
        n = kMV2HudMessageSlots - 1;
    }
    int32_t i = from;
    for (int32_t k = 0; k < n; ++k, i = Step(i)) {
        r.slots[i] = lines[k].m;
        g_drawnWhole[i] = lines[k].drawnWhole;
        g_queuedIn[i] = lines[k].queuedIn;
    }
    r.read = from;
    r.write = i;
    r.slots[i].state = kMV2MessageFree;
}

// The line showing ends where it stands, kept in the history (finished): the read index moves on
// past it. Its end is for the caller to tell, once the ring is whole again.
void EndShowingLine(const Line& line) {
    MV2HudMessageRing& r = gMV2HudMessages;
    r.slots[r.read] = line.m;
    r.slots[r.read].state = kMV2MessageFinished;
    g_drawnWhole[r.read] = line.drawnWhole;
    MV2ResetTalkingFace();
}

// A new line's slot: queued with its text, revealed from its first character.
void NewLine(MV2HudMessage& m, uint32_t textId) {
    m.state = kMV2MessageQueued;
    m.speechStarted = 0;
    m.start = 0;
    m.text = {};
    m.text.id = textId;
    MV2GetText(&m.text);
    m.text.revealCount = 0;
    m.text.fadeFront = 0;
    m.displayTime = MV2GetHudMessageDuration(&m.text);
}

void TellEnded(intptr_t id) {
    if (gMV2HudMessageNotify) gMV2HudMessageNotify(kMV2ScriptEventMessageDone, id);
}

} // namespace

uint32_t MV2GetHudMessageDuration(const MV2TextDescriptor* text) {
    uint32_t shown = 5500;
    if (HasSpeech(text)) {
        char buffer[32];
        const float seconds = MV2GetWavDuration(SpeechName(text, buffer));
        const uint32_t ms = uint32_t(std::lround(double(seconds) * 1000.0));
        shown = (ms ? ms : 4000) + 1500;
    }
    // A long text stays until a person has watched it revealed and read it through, however
    // short its speech: the next message waits.
    const uint32_t characters = text->text ? (MV2ReadU32(text->text) & 0xFFFF) : 0;
    const uint32_t reading = kReadingBaseMs + characters * (kRevealMsPerCharacter + kReadingMsPerCharacter);
    return shown > reading ? shown : reading;
}

void MV2ResetHudMessages() {
    for (MV2HudMessage& m : gMV2HudMessages.slots) m.state = kMV2MessageFree;
    gMV2HudMessages.write = gMV2HudMessages.read = 0;
    gMV2HudMessages.initialised = 1;
    MV2ResetTalkingFace();
}

void MV2ResetHudMessagesKeepingUnread() {
    MV2HudMessageRing& r = gMV2HudMessages;
    MV2HudMessage kept[kMV2HudMessageSlots];
    int32_t n = 0;
    if (r.initialised) {
        for (int32_t k = 0, i = r.read; k < kMV2HudMessageSlots; ++k, i = Step(i)) {
            const MV2HudMessage& m = r.slots[i];
            if ((m.state != kMV2MessageQueued && m.state != kMV2MessageShowing) || g_drawnWhole[i] || !m.text.text)
                continue;
            MV2HudMessage& again = kept[n++];
            again = m;
            Requeue(again);
        }
    }
    MV2ResetHudMessages();
    for (int32_t i = 0; i < n; ++i) {
        gMV2HudMessages.slots[i] = kept[i];
        g_drawnWhole[i] = false;
        g_queuedIn[i] = 0;
    }
    gMV2HudMessages.write = n % kMV2HudMessageSlots;
}

void MV2ClearHudMessages() {
    if (!gMV2HudMessages.initialised) return;
    MV2ResetTalkingFace();
    for (MV2HudMessage& m : gMV2HudMessages.slots) m.state = kMV2MessageFree;
}

uint32_t MV2AddHudMessage(uint32_t textId) {
    MV2HudMessageRing& r = gMV2HudMessages;
    if (MV2GetGameOverState() != 0) return 0;
    const int32_t previous = Back(r.write);
    if (r.read == r.write && r.slots[previous].state != kMV2MessageFree &&
        r.slots[previous].text.id == textId) {
        r.write = previous;
        r.read = Back(r.read);
    }
    MV2HudMessage& m = r.slots[r.write];
    g_drawnWhole[r.write] = false;
    g_queuedIn[r.write] = g_pass;
    NewLine(m, textId);
    const uint32_t displayTime = m.displayTime;
    r.write = Step(r.write);
    MV2HudMessage& next = r.slots[r.write];
    bool cut = false;
    const intptr_t cutId = intptr_t(next.text.id);
    switch (next.state) {
    case kMV2MessageQueued: OutputDebugStringA("Too many messages\n"); return displayTime;
    case kMV2MessageShowing:
        OutputDebugStringA("Almost too many messages\n");
        cut = true;
        r.read = Step(r.read);
        [[fallthrough]];
    case kMV2MessageFinished:
        if (r.read == r.write) r.read = Step(r.read);
        next.state = kMV2MessageFree;
        break;
    default: break;
    }
    // A script chaining on the cut message still hears that it ended, once the ring is whole:
    // it may queue its next message from the notice.
    if (cut) TellEnded(cutId);
    return displayTime;
}

uint32_t MV2AddHudMessageFirst(uint32_t textId) {
    MV2HudMessageRing& r = gMV2HudMessages;
    if (MV2GetGameOverState() != 0) return 0;
    if (!r.initialised) return MV2AddHudMessage(textId);
    Line lines[kMV2HudMessageSlots];
    const int32_t n = TakeWaiting(lines);
    const bool showing = n > 0 && lines[0].m.state == kMV2MessageShowing;
    // The line showing already: it goes on, and no copy of it waits behind.
    if (showing && lines[0].m.text.id == textId) {
        Line rest[kMV2HudMessageSlots];
        int32_t k = 0;
        for (int32_t i = 0; i < n; ++i)
            if (i == 0 || lines[i].m.text.id != textId) rest[k++] = lines[i];
        PutBack(r.read, rest, k);
        return lines[0].m.displayTime;
    }
    Line order[kMV2HudMessageSlots + 1];
    int32_t k = 0;
    // What was said with it, in the same pass, leads into it.
    for (int32_t i = showing ? 1 : 0; i < n; ++i)
        if (lines[i].queuedIn == g_pass && lines[i].m.text.id != textId) order[k++] = lines[i];
    Line& added = order[k++];
    added = {{}, false, g_pass};
    NewLine(added.m, textId);
    const uint32_t displayTime = added.m.displayTime;
    int32_t from = r.read;
    intptr_t ended = -1;
    if (showing) {
        // Cut, the line showing ends there once a person has read it through; else it is shown
        // again, from its start, after this one (told drawn whole once only).
        if (ReadThrough(lines[0].m)) {
            EndShowingLine(lines[0]);
            ended = intptr_t(lines[0].m.text.id);
            from = Step(r.read);
        } else {
            Line& again = order[k++];
            again = lines[0];
            Requeue(again.m);
            MV2ResetTalkingFace();
        }
    }
    for (int32_t i = showing ? 1 : 0; i < n; ++i)
        if (lines[i].queuedIn != g_pass && lines[i].m.text.id != textId) order[k++] = lines[i];
    PutBack(from, order, k);
    if (ended >= 0) TellEnded(ended);
    return displayTime;
}

void MV2TakeHudMessageOff(uint32_t textId) {
    MV2HudMessageRing& r = gMV2HudMessages;
    if (!r.initialised) return;
    Line lines[kMV2HudMessageSlots];
    const int32_t n = TakeWaiting(lines);
    if (n == 0) return;
    Line rest[kMV2HudMessageSlots];
    int32_t k = 0, from = r.read;
    bool ended = false;
    for (int32_t i = 0; i < n; ++i) {
        if (lines[i].m.text.id != textId) {
            rest[k++] = lines[i];
        } else if (lines[i].m.state == kMV2MessageShowing) {
            EndShowingLine(lines[i]);
            ended = true;
            from = Step(r.read);
        }
    }
    PutBack(from, rest, k);
    if (k < n) MV2ReportMissionOutcome(kMV2OutcomeMessageTakenOff, intptr_t(textId));
    if (ended) TellEnded(intptr_t(textId));
}

// The HUD's chase and cockpit views show the line; a cut-scene's camera shows none. Elsewhere
// (cut-scenes, openings, the console, the other screens) a message waits, its time still, so that
// every line a row plays is read.
bool MV2HudMessageLineOnScreen() {
    const int8_t mode = gMV2GameState.current;
    if (mode == 1) return true;
    const int32_t camera = MV2GetCameraMode();
    return mode == 0 && !MV2IsLetterboxShown() && camera >= 0 && camera <= 2;
}

uint32_t MV2HudMessageClock() {
    return g_clock;
}

uint32_t MV2HudMessagesFinished() {
    return gMV2HudMessages.slots[gMV2HudMessages.read].state == kMV2MessageFree ? 1 : 0;
}

bool MV2HudMessageUnread(uint32_t textId) {
    const MV2HudMessageRing& r = gMV2HudMessages;
    if (!r.initialised) return false;
    for (int32_t k = 0, i = r.read; k < kMV2HudMessageSlots; ++k, i = Step(i)) {
        const MV2HudMessage& m = r.slots[i];
        if ((m.state == kMV2MessageQueued || m.state == kMV2MessageShowing) && m.text.id == textId &&
            !g_drawnWhole[i])
            return true;
    }
    return false;
}

void MV2UpdateHudMessages() {
    ++g_pass;
    MV2HudMessageRing& r = gMV2HudMessages;
    MV2HudMessage& m = r.slots[r.read];
    if (m.state == kMV2MessageQueued) {
        m.state = kMV2MessageShowing;
        m.start = 0;
        return;
    }
    if (m.state != kMV2MessageShowing && m.state != kMV2MessageFinished) return;
    const bool onScreen = MV2HudMessageLineOnScreen();
    // The time this frame took, as the frame timer measured it: a frame after a menu, a pause or
    // the help picture counts only its own pass, never the time the game stood still. Hidden, a
    // begun message's clock (its time and its reveal) stands still; one not begun waits with its
    // speech until it shows.
    if (onScreen) g_clock += gMV2FrameTimer.frameClock - gMV2FrameTimer.previousClock;
    const uint32_t now = g_clock;
    if (m.start == 0 && !onScreen && m.state != kMV2MessageFinished) return;
    if (m.start == 0 || now - m.start < m.displayTime) {
        if (m.start == 0 && m.state != kMV2MessageFinished) BeginMessage(m, now);
        const uint32_t speaker = Speaker(&m.text);
        // Speakers beyond the face table show no face.
        if (m.text.text && speaker < uint32_t(kMV2FaceRows)) {
            if (gMV2TalkingFace.row != int32_t(speaker)) gMV2TalkingFace.row = int32_t(speaker);
        } else {
            MV2ResetTalkingFace();
        }
        return;
    }
    const bool shown = m.state == kMV2MessageShowing;
    const intptr_t id = intptr_t(m.text.id);
    m.state = kMV2MessageFinished;
    MV2ResetTalkingFace();
    int32_t i = r.read;
    for (;;) {
        i = Step(i);
        if (i == r.write) break;
        if (r.slots[i].state != kMV2MessageFinished) {
            r.slots[i].start = 0;
            break;
        }
    }
    r.read = i;
    // Told after the ring's bookkeeping: a script may queue its next message from the notice.
    if (shown) TellEnded(id);
}

void MV2DrawTalkingFace(int32_t x, int32_t y, uint8_t alpha) {
    MV2TalkingFace& f = gMV2TalkingFace;
    if (f.row < 0 || f.row >= kMV2FaceRows) return;
    const MV2FaceRow& row = kMV2FaceTable[f.row];
    const uint32_t now = MV2GetGameTime();
    if (int32_t(now - f.nextChange) > 0 && row.frames >= 2) {
        f.frame += 1;
        if (row.frames > 2) f.frame += TvRandom() % (row.frames - 1);
        while (f.frame >= row.frames) f.frame -= row.frames;
        f.nextChange = now + 120 + uint32_t(TvRandom() & 127);
    }
    if (f.frame < 0 || f.frame >= row.frames || f.frame >= 4) f.frame = 0;
    const int8_t mode = gMV2GameState.current;
    if (mode == 1) gMV2GameState.current = 0;
    MV2SpriteDraw q = {};
    q.x = x, q.y = y, q.sprite = row.sprites[f.frame], q.scaleX = q.scaleY = 1.0f;
    q.colour0 = q.colour1 = (uint32_t(alpha) << 24) | (kMV2HudColour & 0xFFFFFF);
    MV2Draw2DSprite(&q);
    gMV2GameState.current = mode;
}

void MV2DrawHudMessageText(const MV2HudTextBox* box) {
    MV2HudMessageRing& r = gMV2HudMessages;
    MV2HudMessage& m = r.slots[r.read];
    if (m.state != kMV2MessageShowing && m.state != kMV2MessageFinished) return;
    const bool intro = gMV2GameState.current == 7;
    if (!g_subtitlesShown && !intro) return;
    KeepRevealPace(m);
    MV2TextDescriptor* list[2] = {&m.text, nullptr};
    const int32_t half = box->width / 2, cx = box->x + half;
    MV2Set2DColourARGB(kMV2HudColour);
    if (intro) {
        const int32_t top = box->y - (MV2HudScreenWidth() == 800 ? 32 : 0);
        MV2DrawTextWrapped(cx, top, -half, list, 0, 8);
        NoteDrawnWhole(m);
        MV2AdvanceTextReveal(&m.text);
        return;
    }
    const uint32_t backdrop = gMV2GameState.current == 1 ? 0xC0000000u : box->colour;
    const bool bottom = (box->flags & 2) != 0;
    const int32_t saved = m.text.revealCount;
    const int32_t height = MV2DrawTextWrapped(cx, box->y, -half, list, 0x200, 8);
    m.text.revealCount = saved;
    if (backdrop >> 24) {
        MV2Set2DColourARGB(backdrop);
        const int32_t boxBottom = box->y + box->height;
        if (bottom)
            MV2Draw2DRect(box->x, boxBottom - height, box->x + box->width, boxBottom, 0);
        else
            MV2Draw2DRect(box->x, box->y, box->x + box->width, box->y + height, 0);
    }
    MV2Set2DColourARGB(kMV2HudColour);
    if (bottom)
        MV2DrawTextWrapped(cx, box->y + box->height - 20, half, list, 0, 8);
    else
        MV2DrawTextWrapped(cx, box->y, -half, list, 0, 8);
    NoteDrawnWhole(m);
    // The text is revealed character by character as frames pass.
    MV2AdvanceTextReveal(&m.text);
}

bool MV2HudMessageRows(const MV2HudTextBox* box, int32_t* top, int32_t* bottom) {
    const MV2HudMessageRing& r = gMV2HudMessages;
    const MV2HudMessage& m = r.slots[r.read];
    if (m.state != kMV2MessageShowing && m.state != kMV2MessageFinished) return false;
    if (!g_subtitlesShown || gMV2GameState.current == 7) return false;
    // Measured on a copy: a measure moves the text's reveal on as a draw does, and the line's
    // reveal is the drawing's alone.
    MV2TextDescriptor text = m.text;
    MV2TextDescriptor* list[2] = {&text, nullptr};
    const int32_t half = box->width / 2;
    const int32_t height = MV2DrawTextWrapped(box->x + half, box->y, -half, list, 0x200, 8);
    if (box->flags & 2) {
        *bottom = box->y + box->height;
        *top = std::min(box->y, *bottom - height);
    } else {
        *top = box->y;
        *bottom = box->y + std::max(box->height, height);
    }
    return true;
}

void MV2DrawHudMessageHistory() {
    MV2HudMessageRing& r = gMV2HudMessages;
    const int32_t width = MV2HudScreenWidth(), height = MV2HudScreenHeight();
    const int32_t half = 300 * width / 640, cx = width / 2;
    int32_t i = r.read;
    const uint32_t s = r.slots[i].state;
    if (s != kMV2MessageShowing && s != kMV2MessageFinished) i = Back(i);
    int32_t y = 10;
    const int32_t first = i;
    bool offScreen = false;
    do {
        MV2HudMessage& m = r.slots[i];
        if (m.state != kMV2MessageShowing && m.state != kMV2MessageFinished) break;
        MV2TextDescriptor* list[2] = {&m.text, nullptr};
        const int32_t saved = m.text.revealCount;
        const int32_t h = MV2DrawTextWrapped(cx, y, -half, list, 0x200, 8);
        m.text.revealCount = saved;
        if (y + h >= height) {
            offScreen = true;
            break;
        }
        MV2Set2DColourARGB(0x40000000u);
        MV2Draw2DRect(cx - half - 2, y - 2, cx + half + 2, y + h + 2, 0);
        MV2Set2DColourARGB(kMV2HudColour);
        MV2DrawTextWrapped(cx, y, -half, list, 0, 8);
        y += h + 8;
        i = Back(i);
    } while (i != first);
    if (offScreen) return;
    MV2Set2DColourARGB(0x40000000u);
    MV2Draw2DRect(cx - half - 2, y, cx + half + 2, y + 24, 0);
    float sx, sy;
    MV2GetScreenScale(&sx, &sy);
    const int32_t bar = int32_t(200.0f * sx);
    MV2Set2DColourARGB(0xC0000000u | (kMV2HudColour & 0xFFFFFF));
    MV2Draw2DRect(cx - bar / 2, y + 9, cx + bar / 2, y + 11, 0);
}

void MV2DrawBuiltInSubtitle(int32_t screenWidth) {
    struct Place {
        MV2HudTextBox box;
        int32_t faceX, faceY;
    };
    static const Place places[3] = {
        {{70, 390, 500, 60, 2, 0x40000000u}, 3, 413},
        {{87, 487, 625, 75, 2, 0x40000000u}, 4, 516},
        {{112, 624, 800, 96, 2, 0x40000000u}, 5, 661}};
    const Place& p = places[screenWidth == 640 ? 0 : (screenWidth == 800 ? 1 : 2)];
    MV2DrawHudMessageText(&p.box);
    MV2DrawTalkingFace(p.faceX, p.faceY, 255);
}

void MV2SetSubtitles(int32_t value) {
    g_subtitlesShown = value == 1 || value == 2;
    g_briefingSubtitles = value == 2;
}

int32_t MV2GetSubtitles() {
    return g_briefingSubtitles ? 2 : (g_subtitlesShown ? 1 : 0);
}

int32_t MV2SubtitlesShown() {
    return g_subtitlesShown;
}

int32_t MV2BriefingSubtitles() {
    return g_briefingSubtitles;
}

// The game clock in milliseconds is the frame timer's clock.
uint32_t MV2GetGameTime() {
    return gMV2FrameTimer.frameClock;
}
