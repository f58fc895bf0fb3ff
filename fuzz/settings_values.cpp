// The player's options come from the settings file, which anyone may edit: each option's value
// is given any type and any bytes, then all are read and applied as at the end of the game's
// start-up. Values of the wrong type or size are refused; what is applied keeps the volumes
// within 0..100 and the player's name terminated.
#include "fuzz/input_file.h"
#include "platform/win32/registry.h"
#include "shell/cdaudio.h"
#include "shell/settings.h"
#include "shell/voices.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string file = FuzzFolder("options") + "/settings.reg";
    std::remove(file.c_str());
    PlatformSetRegistryFile(file);
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, kMV2SettingsKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS)
        std::abort();
    // Per option: a type byte, a length byte, then that many bytes of value.
    size_t at = 0;
    for (int32_t i = 0; i < MV2_SETTING_COUNT && at + 2 <= size; ++i) {
        const DWORD type = data[at] % 8;
        size_t length = data[at + 1];
        at += 2;
        if (length > size - at) length = size - at;
        RegSetValueExA(key, MV2SettingNames[i], 0, type, data + at, DWORD(length));
        at += length;
    }
    RegCloseKey(key);

    MV2ReadAllSettings();
    for (int32_t volume : {MV2GetSfxVolume(), MV2GetSpeechVolume(), MV2GetCdVolume()})
        if (volume < 0 || volume > 100) __builtin_trap();
    if (strnlen(gMV2Settings.playerName, kMV2PlayerNameSize) >= size_t(kMV2PlayerNameSize))
        __builtin_trap();
    return 0;
}
