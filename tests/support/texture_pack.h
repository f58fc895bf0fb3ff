// The textures as the game finds them once its engine has started and its display is open: the
// BMP reader registered, the texture pack mounted and the engine's image path set to the data
// folder's texture folder. Fixtures that load the sample's menu resource file (whose menu
// textures live in the pack) hold one of these first.
#pragma once

#include "engine/core/bmp.h"
#include "engine/core/image.h"
#include "shell/pack.h"

#include <string>

class TexturePackMounted {
public:
    TexturePackMounted()
        : pack_(MV2MountPackFile(".\\texture.pak")),
          savedPath_(TvImageGetPath() ? TvImageGetPath() : "") {
        TvImageRegisterImageFormat("bmp", TvImageReadBMP, nullptr);
        TvImageSetPath(".\\TEXTURE\\");
    }
    ~TexturePackMounted() {
        TvImageSetPath(savedPath_.c_str());
        if (pack_) MV2UnmountPackFile(pack_);
    }
    TexturePackMounted(const TexturePackMounted&) = delete;
    TexturePackMounted& operator=(const TexturePackMounted&) = delete;
    bool ok() const { return pack_ != nullptr; }

private:
    MV2PackFile* pack_;
    std::string savedPath_;
};
