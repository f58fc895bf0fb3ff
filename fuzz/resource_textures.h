// Shared by the targets that load the menu resource file: texture calls that stand in for the
// engine's, so that loading goes on past the texture rows and the font pages.
#pragma once

#include "shell/resfile.h"

namespace resource_textures {

inline bool Destroy(TvTexture*) {
    return true;
}
inline bool g_mipmapping;
inline bool GetMipmapping() {
    return g_mipmapping;
}
inline bool SetMipmapping(bool on) {
    return g_mipmapping = on, true;
}

// Every texture the file names is read as what `read` gives.
inline void Use(TvTexture* (*read)(const char* name, const char* mask)) {
    gMV2ResourceTextureCalls = {read, Destroy, GetMipmapping, SetMipmapping};
}

} // namespace resource_textures
