/*
 * Moves the player's options between the registry and the modules that use them. A read passes a
 * number through ReadNumber to Apply, which hands it to its owner. A write asks Current for the
 * value in force and stores that, so a menu has to change the option first and call
 * MV2WriteSetting afterwards. The player name takes its own path as text, and gMV2Settings holds
 * the values kept here.
 */
#include "shell/settings.h"

#include <cstdio>
#include <cstring>

#include "game/effects/shadows.h"
#include "game/frontend/hudmessages.h"
#include "game/frontend/movies.h"
#include "game/objects/caustics.h"
#include "platform/win32/registry.h"
#include "shell/cdaudio.h"
#include "shell/errors.h"
#include "shell/voices.h"

// Indexed by MV2Setting, so the order must follow the enum.
const char* const MV2SettingNames[MV2_SETTING_COUNT] = {"SFXVolume",   "CDVolume",  "SpeechVolume",
                                                        "Subtitles",   "Shadows",   "Detail",
                                                        "NetworkName", "FragLimit", "Dappling"};

MV2Settings gMV2Settings = {"PLAYER", 10, 1, 1, 0};

namespace {

// A setting that could not be stored keeps its stored value; the player is told once per
// message shown.
void TellNotWritten() {
    MV2ShowMessage(kMV2NoteSlot, 1, 0, "Could not save the settings");
}

void Apply(int32_t index, int32_t value) {
    switch (index) {
    case MV2_SETTING_SFX_VOLUME: MV2SetSfxVolume(value); break;
    case MV2_SETTING_CD_VOLUME: MV2SetCdVolume(value); break;
    case MV2_SETTING_SPEECH_VOLUME: MV2SetSpeechVolume(value); break;
    case MV2_SETTING_SUBTITLES: MV2SetSubtitles(value); break;
    case MV2_SETTING_SHADOWS: MV2SetShadows(value); break;
    case MV2_SETTING_FRAG_LIMIT: gMV2Settings.fragLimit = value; break;
    case MV2_SETTING_DAPPLING:
        // One stored value drives both kinds of caustics. Current reads it back from
        // worldCaustics, so a different atomicCaustics would not be saved.
        gMV2Settings.worldCaustics = value;
        gMV2Settings.atomicCaustics = value;
        MV2SetWorldCaustics(value);
        MV2SetAtomicCaustics(gMV2Settings.atomicCaustics);
        break;
    default: break;
    }
}

int32_t Current(int32_t index) {
    switch (index) {
    case MV2_SETTING_SFX_VOLUME: return MV2GetSfxVolume();
    case MV2_SETTING_CD_VOLUME: return MV2GetCdVolume();
    case MV2_SETTING_SPEECH_VOLUME: return MV2GetSpeechVolume();
    case MV2_SETTING_SUBTITLES: return MV2GetSubtitles();
    case MV2_SETTING_SHADOWS: return MV2GetShadows();
    case MV2_SETTING_FRAG_LIMIT: return gMV2Settings.fragLimit;
    // MV2WriteSetting turns away the detail index and handles the name itself, so of its indices
    // just dappling ends up here.
    default: return gMV2Settings.worldCaustics;
    }
}

// A numeric value: a 4-byte REG_DWORD; false for anything else.
bool ReadNumber(HKEY key, const char* name, int32_t* value) {
    uint8_t data[4] = {};
    // size goes in as the room in the buffer and comes back as the value's length: a longer value
    // fails the call, a shorter one the size test.
    DWORD type = REG_NONE, size = sizeof data;
    if (RegQueryValueExA(key, name, nullptr, &type, data, &size) != ERROR_SUCCESS || type != REG_DWORD ||
        size != sizeof data)
        return false;
    std::memcpy(value, data, sizeof *value);
    return true;
}

} // namespace

void MV2SetPlayerName(const char* name) {
    std::snprintf(gMV2Settings.playerName, sizeof gMV2Settings.playerName, "%s", name);
}

int32_t MV2ReadSetting(int32_t index) {
    if (index < 0 || index >= MV2_SETTING_COUNT) return 0;
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kMV2SettingsKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return 0;
    if (index == MV2_SETTING_NETWORK_NAME) {
        char name[kMV2NetworkNameBufferSize] = {};
        DWORD type = REG_NONE, size = sizeof name;
        const LONG result = RegQueryValueExA(key, MV2SettingNames[index], nullptr, &type,
                                  reinterpret_cast<BYTE*>(name), &size);
        RegCloseKey(key);
        if (result != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return 0;
        // The registry does not promise a terminator on string values, so the last byte is forced
        // to zero before the name is used as text.
        name[sizeof name - 1] = 0;
        MV2SetPlayerName(name);
        return 1;
    }
    int32_t value;
    const bool read = ReadNumber(key, MV2SettingNames[index], &value);
    RegCloseKey(key);
    if (!read) return 0;
    Apply(index, value);
    return 1;
}

int32_t MV2ReadAllSettings() {
    int32_t result = 0;
    // A value that is missing or of the wrong type never reaches Apply, so that option keeps what
    // it had.
    for (int32_t i = 0; i < MV2_SETTING_COUNT; i++)
        result = MV2ReadSetting(i);
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kMV2SettingsKey, 0, KEY_READ, &key) == ERROR_SUCCESS) {
        int32_t scroller;
        if (ReadNumber(key, kMV2CreditsScrollerSetting, &scroller)) gMV2Settings.creditsScroller = scroller;
        RegCloseKey(key);
    }
    return result;
}

int32_t MV2WriteSetting(int32_t index) {
    if (index < 0 || index >= MV2_SETTING_COUNT || index == MV2_SETTING_DETAIL) return 0;
    HKEY key = nullptr;
    // Creates the key when it is not there yet and opens it otherwise, so the first write needs no
    // set-up.
    if (RegCreateKeyExA(HKEY_CURRENT_USER, kMV2SettingsKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS) {
        TellNotWritten();
        return 0;
    }
    LONG result;
    if (index == MV2_SETTING_NETWORK_NAME) {
        const char* name = gMV2Settings.playerName;
        // The stored size counts the terminating zero: "PLAYER" goes in as 7 bytes.
        result = RegSetValueExA(key, MV2SettingNames[index], 0, REG_SZ,
                                reinterpret_cast<const BYTE*>(name), DWORD(std::strlen(name) + 1));
    } else {
        int32_t value = Current(index);
        result = RegSetValueExA(key, MV2SettingNames[index], 0, REG_DWORD,
                                reinterpret_cast<const BYTE*>(&value), sizeof value);
    }
    RegCloseKey(key);
    if (result != ERROR_SUCCESS) TellNotWritten();
    return result == ERROR_SUCCESS ? 1 : 0;
}
