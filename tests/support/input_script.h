// Writes input recordings (the platform layer's replay files) from a script of key presses,
// as a player at the keyboard would make them: one message pump per frame, each ending with
// an empty queue at the frame's time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct ScriptKey {
    uint32_t frame;     // the pump that delivers it
    uint8_t scan;       // set-1 scan code
    bool extended;      // an extended key (0x80 added in the game's codes)
    bool down;
    uint32_t virtualKey;
};

struct InputScript {
    uint32_t startMs = 100000;
    uint32_t frameMs = 33;
    uint32_t frames = 0;
    uint32_t window = 1; // the serial of the window the keys go to
    // The game acquires the keyboard once, as its window gets the focus: the answer comes first.
    bool keyboardAcquire = true;
    std::vector<ScriptKey> keys;
    // Longer frames for a stretch where nothing is pressed (a wait to a game-time limit): from
    // frame `from` on, each frame lasts `ms`. The frame timer's step stops at 4 ticks (133 ms).
    struct Span {
        uint32_t from;
        uint32_t ms;
    };
    std::vector<Span> spans;
    // Adds a press at `frame` and its release `held` frames later.
    void Press(uint32_t frame, uint8_t scan, uint32_t virtualKey, uint32_t held = 3,
               bool extended = false);
    // How long frame `frame` lasts, by the spans.
    uint32_t FrameMs(uint32_t frame) const;
};

std::vector<uint8_t> WriteInputScript(const InputScript& script);
// The recording's header, and one frame of it (the `count` keys of frame `frame`, then the empty
// queue at the frame's end; `now` moves on by the frame's length): WriteInputScript writes the
// header and then each frame in turn, and a recording fed as it goes is made of the same pieces.
std::vector<uint8_t> WriteInputScriptHeader(const InputScript& script);
void WriteInputScriptFrame(std::vector<uint8_t>& out, const InputScript& script, uint32_t frame,
                           const ScriptKey* const* keys, size_t count, uint32_t& now);
// The script's keys by the frame they are pressed in, for its first `frames` frames: what a
// recording fed as it goes hands WriteInputScriptFrame frame by frame.
std::vector<std::vector<const ScriptKey*>> InputScriptKeysByFrame(const InputScript& script, uint32_t frames);
// A script as text, a line for each setting, span and key, and read back (false, `script`
// unchanged, for text that is not such a script).
std::string InputScriptText(const InputScript& script);
bool ReadInputScriptText(const std::string& text, InputScript& script);

// The keys from the start-up pictures to the title, the main menu's Play, a new game and a new
// profile, after which the campaign's first level starts (frames 200 to 363).
void AddCampaignStartKeys(InputScript& script);

// The keys from the start-up pictures to the title, the main menu's Play, the new-game menu's
// chapters and chapter `chapter` (0 the first) of them, whose missions show by frame 420
// (frames 200 to 403).
void AddChapterKeys(InputScript& script, uint32_t chapter);

// The frame of the recording made with AddCampaignStartKeys by which the first mission's opening
// has ended in the console (mode 9) with the mission pending.
inline constexpr uint32_t kScriptConsoleFrame = 420 + 760;

// The keys a player presses in the console, from `fromFrame` (the console shown, as at
// kScriptConsoleFrame): Down and Return for the pending mission's briefing, whose movie plays
// through, then Left and Return for back to play. Returns the frame by which the mission's race
// start has launched the rivals and piloted the player's craft out of the city, and play runs
// (mode 0, mission row 1 in play).
uint32_t AddLaunchKeys(InputScript& script, uint32_t fromFrame);
