#include "tests/support/input_script.h"

#include "tools/sampledata/briefings.h"

#include <cstdio>
#include <sstream>

namespace {

void Put8(std::vector<uint8_t>& out, uint8_t v) { out.push_back(v); }
void Put16(std::vector<uint8_t>& out, uint16_t v) {
    Put8(out, uint8_t(v));
    Put8(out, uint8_t(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) Put8(out, uint8_t(v >> (8 * i)));
}
void Put64(std::vector<uint8_t>& out, uint64_t v) {
    Put32(out, uint32_t(v));
    Put32(out, uint32_t(v >> 32));
}

} // namespace

void InputScript::Press(uint32_t frame, uint8_t scan, uint32_t virtualKey, uint32_t held,
                        bool extended) {
    keys.push_back({frame, scan, extended, true, virtualKey});
    keys.push_back({frame + held, scan, extended, false, virtualKey});
}

uint32_t InputScript::FrameMs(uint32_t frame) const {
    uint32_t ms = frameMs;
    for (const Span& span : spans)
        if (frame >= span.from) ms = span.ms;
    return ms;
}

std::vector<uint8_t> WriteInputScriptHeader(const InputScript& script) {
    std::vector<uint8_t> out = {'M', 'V', 'I', 'R'};
    Put16(out, 1); // version
    Put16(out, 1); // a driven clock
    Put32(out, script.startMs);
    if (script.keyboardAcquire) {
        Put8(out, 6);
        Put32(out, 0);
    }
    return out;
}

std::vector<std::vector<const ScriptKey*>> InputScriptKeysByFrame(const InputScript& script, uint32_t frames) {
    std::vector<std::vector<const ScriptKey*>> byFrame(frames);
    for (const ScriptKey& k : script.keys)
        if (k.frame < frames) byFrame[k.frame].push_back(&k);
    return byFrame;
}

void WriteInputScriptFrame(std::vector<uint8_t>& out, const InputScript& script, uint32_t frame,
                           const ScriptKey* const* keys, size_t count, uint32_t& now) {
    const uint32_t frameMs = script.FrameMs(frame);
    for (size_t i = 0; i < count; ++i) {
        const ScriptKey& k = *keys[i];
        // Key messages as the layer posts them: repeat count 1, the scan code in bits 16-23,
        // bit 24 for extended keys, bits 30 and 31 on a release.
        uint32_t lp = 1u | uint32_t(k.scan) << 16;
        if (k.extended) lp |= 1u << 24;
        if (!k.down) lp |= 3u << 30;
        Put8(out, 2);
        Put32(out, script.window);
        Put32(out, k.down ? 0x0100 : 0x0101);
        Put64(out, k.virtualKey);
        Put64(out, lp);
        Put32(out, now);
        Put32(out, 0);
        Put32(out, 0);
    }
    Put8(out, 1);
    Put32(out, now + frameMs);
    now += frameMs;
}

std::vector<uint8_t> WriteInputScript(const InputScript& script) {
    std::vector<uint8_t> out = WriteInputScriptHeader(script);
    // Each frame's keys in the order the script holds them.
    std::vector<std::vector<const ScriptKey*>> byFrame(script.frames);
    for (const ScriptKey& k : script.keys)
        if (k.frame < script.frames) byFrame[k.frame].push_back(&k);
    uint32_t now = script.startMs;
    for (uint32_t frame = 0; frame < script.frames; ++frame)
        WriteInputScriptFrame(out, script, frame, byFrame[frame].data(), byFrame[frame].size(), now);
    return out;
}

std::string InputScriptText(const InputScript& script) {
    std::string out = "marovant key script 1\n";
    char line[96];
    std::snprintf(line, sizeof line, "start %u\nframe %u\nframes %u\nwindow %u\nacquire %d\n",
                  script.startMs, script.frameMs, script.frames, script.window,
                  int(script.keyboardAcquire));
    out += line;
    for (const InputScript::Span& span : script.spans) {
        std::snprintf(line, sizeof line, "span %u %u\n", span.from, span.ms);
        out += line;
    }
    for (const ScriptKey& k : script.keys) {
        std::snprintf(line, sizeof line, "key %u %s %u %u %d\n", k.frame, k.down ? "down" : "up",
                      unsigned(k.scan), k.virtualKey, int(k.extended));
        out += line;
    }
    return out;
}

bool ReadInputScriptText(const std::string& text, InputScript& script) {
    std::istringstream in(text);
    std::string line;
    if (!std::getline(in, line) || line != "marovant key script 1") return false;
    InputScript s;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string word;
        words >> word;
        if (word == "start") {
            words >> s.startMs;
        } else if (word == "frame") {
            words >> s.frameMs;
        } else if (word == "frames") {
            words >> s.frames;
        } else if (word == "window") {
            words >> s.window;
        } else if (word == "acquire") {
            int on = 0;
            words >> on;
            s.keyboardAcquire = on != 0;
        } else if (word == "span") {
            InputScript::Span span{};
            words >> span.from >> span.ms;
            // The frame timer never steps further than 4 ticks.
            if (span.ms == 0 || span.ms > 133) return false;
            s.spans.push_back(span);
        } else if (word == "key") {
            ScriptKey k{};
            std::string updown;
            unsigned scan = 0;
            int extended = 0;
            words >> k.frame >> updown >> scan >> k.virtualKey >> extended;
            if (scan > 0xFF || (updown != "down" && updown != "up")) return false;
            k.scan = uint8_t(scan);
            k.down = updown == "down";
            k.extended = extended != 0;
            s.keys.push_back(k);
        } else if (!word.empty()) {
            return false;
        }
        if (words.fail()) return false;
    }
    script = std::move(s);
    return true;
}

void AddCampaignStartKeys(InputScript& script) {
    constexpr uint8_t kReturn = 0x1C, kDown = 0x50;
    constexpr uint32_t kVkReturn = 0x0D, kVkDown = 0x28;
    script.Press(200, kReturn, kVkReturn); // the title gives the main menu, Play focused
    script.Press(240, kReturn, kVkReturn); // Play: the new-game menu
    script.Press(280, kReturn, kVkReturn); // a new game: the profile menu
    script.Press(320, kDown, kVkDown, 3, true);
    script.Press(340, kDown, kVkDown, 3, true);
    script.Press(360, kReturn, kVkReturn); // confirm the profile: the level starts
}

uint32_t AddLaunchKeys(InputScript& script, uint32_t fromFrame) {
    constexpr uint8_t kReturn = 0x1C, kDown = 0x50, kLeft = 0x4B;
    constexpr uint32_t kVkReturn = 0x0D, kVkDown = 0x28, kVkLeft = 0x25;
    // The console opens with the mouse cursor shown and nothing highlighted: an arrow hides the
    // cursor and highlights the only choice, the briefing.
    script.Press(fromFrame, kDown, kVkDown, 3, true);
    script.Press(fromFrame + 10, kReturn, kVkReturn);
    // The briefing movie plays through (a frame of the script for each of its passes), then the
    // console again, now with all three choices and nothing highlighted: Left from there lands
    // on back to play.
    constexpr uint32_t kBriefingFrames =
        uint32_t(float(kSampleBriefingLines) * kSampleBriefingLine * 1000.0f / 33.0f) + 20;
    const uint32_t back = fromFrame + 80 + kBriefingFrames;
    script.Press(back, kLeft, kVkLeft, 3, true);
    script.Press(back + 10, kReturn, kVkReturn);
    // The race's launches, then the craft piloted out of the city: play starts by then.
    return back + 440;
}

void AddChapterKeys(InputScript& script, uint32_t chapter) {
    constexpr uint8_t kReturn = 0x1C, kDown = 0x50;
    constexpr uint32_t kVkReturn = 0x0D, kVkDown = 0x28;
    script.Press(200, kReturn, kVkReturn); // the title gives the main menu, Play focused
    script.Press(240, kReturn, kVkReturn); // Play: the new-game menu
    script.Press(280, kDown, kVkDown, 3, true);
    script.Press(300, kReturn, kVkReturn); // the chapters
    for (uint32_t i = 0; i < chapter; ++i)
        script.Press(330 + 15 * i, kDown, kVkDown, 3, true);
    script.Press(400, kReturn, kVkReturn); // the chapter's missions
}
