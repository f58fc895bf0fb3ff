/*
 * Keeps textures in dictionaries and finds or loads them by name. TvTextureRead looks in the
 * current dictionary, or in every dictionary when none is current, and on a miss calls the read
 * callback, whose default turns an image file into a raster and wraps it in a texture. Each
 * dictionary holds a linked list, newest first, and a hash index over the same textures, which
 * must change together: a texture leaves the index before its name or list place changes and
 * enters it again afterwards. Free lists, the dictionary list and the settings live in the module
 * data reached through Mod(), so the module must be open before textures or dictionaries are made.
 */
#include "engine/core/texture.h"

#include <cstring>

#include "engine/core/bytes.h"
#include "engine/core/engine_modules.h"
#include "engine/core/error.h"
#include "engine/core/image.h"
#include "engine/core/link.h"
#include "engine/core/memory.h"
#include "engine/core/raster.h"
#include "engine/core/resample.h"

TvPluginRegistry TvTextureRegistry = TvPluginRegistryInitial(sizeof(TvTexture));
TvPluginRegistry TvTexDictionaryRegistry = TvPluginRegistryInitial(sizeof(TvTexDictionary));

namespace {

TvModuleGlobals textureModule;

TvTextureModule* Mod() {
    return TvEngineModuleData<TvTextureModule>(textureModule);
}

constexpr int32_t kStdTextureSetRaster = 8;

// Space the default reader leaves for a name's extension ("." and up to 18 characters, NUL).
constexpr size_t kExtensionRoom = 20;

TvTexture* FromLink(TvLink* link) {
    return TvContainerOf<TvTexture>(link, offsetof(TvTexture, inDictionary));
}
TvTexDictionary* DictionaryFromLink(TvLink* link) {
    return TvContainerOf<TvTexDictionary>(link, offsetof(TvTexDictionary, inDictionaries));
}

// Same length and the same characters once "a".."z" are mapped to "A".."Z".
bool NamesEqual(const char* a, const char* b) {
    auto up = [](char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; };
    while (*a && *b) {
        if (up(*a++) != up(*b++)) return false;
    }
    // Equal only if both strings ended together: "wall" against "wall2" stops with '\0' against
    // '2' and fails.
    return *a == *b;
}

// FNV-1a over the name with "a".."z" folded as NamesEqual folds them.
uint32_t NameHash(const char* name) {
    // The folding has to agree with NamesEqual, or names that compare equal could land in
    // different buckets and a lookup would miss them.
    uint32_t h = 2166136261u;
    for (; *name; ++name) {
        const char c = *name >= 'a' && *name <= 'z' ? char(*name - 'a' + 'A') : *name;
        // The cast to uint8_t keeps characters from 0x80 up from being sign-extended into the
        // upper bits of the hash.
        h = (h ^ uint8_t(c)) * 16777619u;
    }
    return h;
}

// ---- The name index of a dictionary ----
// While a dictionary has buckets, each named texture in its list sits in the bucket of its
// hash, and each bucket runs newest first as the list does, so a lookup finds what the walk of
// the list would find.

bool Listed(const TvTexture* texture) {
    // The dictionary pointer alone doesn't prove membership; a link that points to itself is in no
    // list.
    return texture->dictionary && texture->inDictionary.next != &texture->inDictionary;
}

TvTexture** BucketOf(const TvTexDictionary* dictionary, uint32_t hash) {
    // With a power-of-two count the mask is a remainder: 64 buckets and hash 0x1234A give 0x1234A
    // & 63 = bucket 10.
    return &dictionary->buckets[hash & (dictionary->bucketCount - 1)];
}

// Buckets for at least `wanted` names, filled from the list oldest first; false (the old
// buckets kept) when they cannot be allocated.
bool Rehash(TvTexDictionary* dictionary, uint32_t wanted) {
    // The count starts at the present size, or 64, and doubles until it covers `wanted`: 64
    // buckets asked for 65 names become 128. Stored hashes are reused, so no name is hashed again.
    uint32_t count = dictionary->bucketCount ? dictionary->bucketCount : 64;
    while (count < wanted && count < (1u << 30))
        count *= 2;
    auto* buckets = static_cast<TvTexture**>(TvCalloc(count, sizeof(TvTexture*)));
    if (!buckets) return false;
    // The old array goes only once the new one exists, so a failed allocation leaves the index
    // usable.
    if (dictionary->buckets) TvFree(dictionary->buckets);
    dictionary->buckets = buckets;
    dictionary->bucketCount = count;
    dictionary->named = 0;
    // Going from the tail and pushing each texture at the front of its bucket leaves the newest in
    // front.
    for (TvLink* l = dictionary->textures.prev; l != &dictionary->textures; l = l->prev) {
        TvTexture* texture = FromLink(l);
        if (!texture->name) continue;
        TvTexture** bucket = BucketOf(dictionary, texture->nameHash);
        texture->nameNext = *bucket;
        *bucket = texture;
        dictionary->named++;
    }
    return true;
}

// Enters a listed, named texture into its dictionary's buckets at its place by age.
void Index(TvTexture* texture) {
    if (!Listed(texture) || !texture->name) return;
    TvTexDictionary* d = texture->dictionary;
    // Growth comes when there are as many names as buckets, so the 65th name finds 64 buckets full
    // and doubles them. If that fails while old buckets exist, the texture still goes into them
    // and the chains just get longer.
    if (!d->buckets || d->named >= d->bucketCount) {
        if (Rehash(d, d->named + 1)) return; // the texture is in the list, so in the buckets
        if (!d->buckets) return;            // no index: lookups walk the list
    }
    TvTexture** at = BucketOf(d, texture->nameHash);
    // A renamed texture may be older than others in its new bucket, so it is placed by `joined`:
    // number 3 entering a bucket of 9, 5, 2 goes between 5 and 2. This keeps the newest of several
    // equal names the one found.
    while (*at && (*at)->joined > texture->joined)
        at = &(*at)->nameNext;
    texture->nameNext = *at;
    *at = texture;
    d->named++;
}

// Finds the bucket through the stored hash, so it must run while the name, hash, dictionary and
// list link are still those the texture was entered with. It does nothing for a texture that is
// unnamed, unlisted or in a dictionary without buckets.
void Unindex(TvTexture* texture) {
    if (!Listed(texture) || !texture->name || !texture->dictionary->buckets) return;
    TvTexDictionary* d = texture->dictionary;
    for (TvTexture** at = BucketOf(d, texture->nameHash); *at; at = &(*at)->nameNext) {
        if (*at != texture) continue;
        *at = texture->nameNext;
        texture->nameNext = nullptr;
        d->named--;
        return;
    }
}

char* CopyString(const char* text) {
    const size_t length = std::strlen(text);
    auto* copy = static_cast<char*>(TvMalloc(length + 1));
    if (!copy) {
        TvErrorCore(E_TV_NOMEM);
        return nullptr;
    }
    std::memcpy(copy, text, length + 1);
    return copy;
}

// The old string is freed before the new one is copied, so `text` must not point into it. If the
// copy fails the field is left null and null is returned, though the counter has moved on.
TvTexture* SetString(TvTexture* texture, char*& field, const char* text) {
    if (field) TvFree(field);
    texture->counter++;
    field = CopyString(text);
    return field ? texture : nullptr;
}

// Ensures at least `bytes` of shared name buffer, up to 32767. Growing may move the buffer, so
// pointers into it must be fetched again afterwards; on failure the old buffer and capacity stay.
bool GrowNameBuffer(size_t bytes) {
    TvTextureModule* m = Mod();
    if (bytes <= size_t(m->nameBufferCapacity) && m->nameBuffer) return true;
    if (bytes > INT16_MAX) { // the capacity is a 16-bit count
        TvErrorCore(E_TV_NOMEM);
        return false;
    }
    char* grown = static_cast<char*>(TvRealloc(m->nameBuffer, bytes));
    if (!grown) {
        TvErrorCore(E_TV_NOMEM);
        return false;
    }
    m->nameBuffer = grown;
    m->nameBufferCapacity = int16_t(bytes);
    return true;
}

// Writes `name` followed by the extension under which it exists along the search path (or
// nothing when none does) at `out`.
void NameWithExtension(char* out, const char* name) {
    // `out` needs the name's length plus kExtensionRoom bytes.
    const char* extension = TvImageFindFileExtension(name);
    std::strcpy(out, name);
    if (extension) std::strcat(out, extension);
}

// Brings an image to the driver's size: 8-bit pictures are widened first, then resampled.
TvImage* FitImage(TvImage* image, int32_t width, int32_t height) {
    // Takes over `image`: the caller gets back either the same image or a replacement, and on
    // failure null with the original already destroyed. An 8-bit 100x60 picture wanted at 128x64
    // becomes a 32-bit 100x60 copy, then a 32-bit 128x64 one.
    if (image->width == width && image->height == height) return image;
    if (image->depth == 8) {
        TvImage* wide = TvImageCreate(image->width, image->height, 32);
        if (!wide || !TvImageAllocatePixels(wide) || !TvImageCopy(wide, image)) {
            if (wide) TvImageDestroy(wide);
            TvImageDestroy(image);
            return nullptr;
        }
        TvImageDestroy(image);
        image = wide;
    }
    TvImage* sized = TvImageCreate(width, height, 32);
    if (!sized || !TvImageAllocatePixels(sized) || !TvImageResample(sized, image)) {
        if (sized) TvImageDestroy(sized);
        TvImageDestroy(image);
        return nullptr;
    }
    TvImageDestroy(image);
    return sized;
}

} // namespace

TvTexture* TvTextureCreate(TvRaster* raster) {
    auto* texture = static_cast<TvTexture*>(TvFreeListAlloc(Mod()->textureFreeList));
    if (!texture) return nullptr;
    // Clears only the base record; plug-in data behind it is left to TvPluginInitObject, which
    // runs last, when the fields have their defaults.
    std::memset(texture, 0, sizeof(TvTexture));
    texture->raster = raster;
    TvLinkInit(&texture->inDictionary);
    texture->refCount = 1;
    texture->filterMode = 1;
    texture->addressing = 1;
    TvPluginInitObject(&TvTextureRegistry, texture);
    return texture;
}

TvTexture* TvTextureCreateNamed(TvRaster* raster, const char* name, const char* maskName) {
    TvTexture* texture = TvTextureCreate(raster);
    if (!texture) {
        TvRasterDestroy(raster);
        return nullptr;
    }
    // A missing mask name is stored as "", so a texture returned from here has a non-null
    // maskName.
    if (!TvTextureSetName(texture, name) ||
        !TvTextureSetMaskName(texture, maskName ? maskName : "")) {
        TvTextureDestroy(texture); // takes the raster with it
        return nullptr;
    }
    return texture;
}

// Drops one reference and frees the texture when none is left; true is returned either way.
// Plug-ins go first, while the record is whole, and Unindex must precede both the unlinking and
// the freeing of the name because it relies on both.
bool TvTextureDestroy(TvTexture* texture) {
    if (--texture->refCount >= 1) return true;
    TvPluginDeinitObject(&TvTextureRegistry, texture);
    Unindex(texture);
    TvLinkRemove(&texture->inDictionary);
    if (texture->raster) TvRasterDestroy(texture->raster);
    if (texture->name) TvFree(texture->name);
    if (texture->maskName) TvFree(texture->maskName);
    TvFreeListFree(Mod()->textureFreeList, texture);
    return true;
}

void TvTextureAddRef(TvTexture* texture) {
    texture->refCount++;
}

TvTexture* TvTextureSetRaster(TvTexture* texture, TvRaster* raster) {
    // Null only detaches: the previous raster is not destroyed here, and the counter stays as it
    // was.
    if (!raster) {
        texture->raster = nullptr;
        return texture;
    }
    if (raster->type != kTvRasterTypeTexture) return nullptr;
    if (!TV_ENGINE->standardFunctions[kStdTextureSetRaster](texture, raster, 0)) return nullptr;
    texture->counter++;
    return texture;
}

TvRaster* TvTextureGetRaster(const TvTexture* texture) {
    return texture->raster;
}

TvTexture* TvTextureSetName(TvTexture* texture, const char* name) {
    // The bucket follows from the old hash, so the texture has to leave the index before the name
    // changes. Should the copy fail, it stays in the dictionary's list unnamed and Index skips it.
    Unindex(texture);
    TvTexture* result = SetString(texture, texture->name, name);
    if (texture->name) texture->nameHash = NameHash(texture->name);
    Index(texture);
    return result;
}

TvTexture* TvTextureSetMaskName(TvTexture* texture, const char* maskName) {
    return SetString(texture, texture->maskName, maskName);
}

TvTexture* TvTextureSetFilterMode(TvTexture* texture, uint32_t mode) {
    texture->filterMode = mode;
    texture->counter++;
    return texture;
}

TvTexture* TvTextureSetAddressing(TvTexture* texture, uint32_t mode) {
    texture->addressing = mode;
    texture->counter++;
    return texture;
}

uint32_t TvTextureGetFilterMode(const TvTexture* texture) {
    return texture->filterMode;
}
uint32_t TvTextureGetAddressing(const TvTexture* texture) {
    return texture->addressing;
}

bool TvTextureSetMipmapping(bool on) {
    Mod()->mipmapping = on ? 1 : 0;
    return true;
}
bool TvTextureGetMipmapping() {
    return Mod()->mipmapping != 0;
}

bool TvTextureSetReadCallBack(TvTextureReadCallBack callBack) {
    // With a null callback, TvTextureRead reports each texture it can't find in the dictionaries
    // as not found.
    Mod()->readCallBack = callBack;
    return true;
}
TvTextureReadCallBack TvTextureGetReadCallBack() {
    return Mod()->readCallBack;
}

TvTexDictionary* TvTexDictionaryCreate() {
    auto* dictionary = static_cast<TvTexDictionary*>(TvFreeListAlloc(Mod()->dictionaryFreeList));
    if (!dictionary) return nullptr;
    std::memset(dictionary, 0, sizeof(TvTexDictionary));
    dictionary->object.type = kTvTexDictionaryType;
    TvLinkInit(&dictionary->textures);
    // The new dictionary joins the module's list but does not become current. Its buckets stay
    // null until the first named texture is added.
    TvLinkInsertHead(&Mod()->dictionaries, &dictionary->inDictionaries);
    TvPluginInitObject(&TvTexDictionaryRegistry, dictionary);
    return dictionary;
}

bool TvTexDictionaryDestroy(TvTexDictionary* dictionary) {
    TvTextureModule* m = Mod();
    // Clearing the current dictionary avoids a dangling pointer; TvTextureRead then searches all
    // the remaining dictionaries.
    if (m->current == dictionary) m->current = nullptr;
    // Dropping the buckets first makes Unindex return at once for each texture destroyed below.
    if (dictionary->buckets) TvFree(dictionary->buckets);
    dictionary->buckets = nullptr;
    // Every texture goes, whoever else still holds a reference.
    while (!TvLinkEmpty(&dictionary->textures)) {
        TvTexture* texture = FromLink(dictionary->textures.next);
        // With a count of 1, TvTextureDestroy frees the texture and unlinks it, which is what ends
        // the loop.
        texture->refCount = 1;
        TvTextureDestroy(texture);
    }
    TvPluginDeinitObject(&TvTexDictionaryRegistry, dictionary);
    TvLinkRemove(&dictionary->inDictionaries);
    TvFreeListFree(m->dictionaryFreeList, dictionary);
    return true;
}

// Moves the texture from any dictionary it was in to the front of this one. No reference is taken,
// so the list doesn't keep a texture alive once its holders have destroyed it.
TvTexture* TvTexDictionaryAddTexture(TvTexDictionary* dictionary, TvTexture* texture) {
    Unindex(texture);
    TvLinkRemove(&texture->inDictionary);
    texture->dictionary = dictionary;
    TvLinkInsertHead(&dictionary->textures, &texture->inDictionary);
    texture->joined = ++dictionary->joins;
    // Must come after the linking and the `joined` stamp: Rehash fills the buckets from the list,
    // and a plain insertion orders by the stamp.
    Index(texture);
    texture->counter++;
    dictionary->counter++;
    return texture;
}

TvTexture* TvTexDictionaryFindNamedTexture(TvTexDictionary* dictionary, const char* name) {
    // The index covers every named texture in the list, so a miss here is final. Comparing the
    // full hashes first spares most string comparisons. The result carries no new reference.
    if (dictionary->buckets) {
        const uint32_t hash = NameHash(name);
        for (TvTexture* t = *BucketOf(dictionary, hash); t; t = t->nameNext)
            if (t->nameHash == hash && NamesEqual(t->name, name)) return t;
        return nullptr;
    }
    for (TvLink* l = dictionary->textures.next; l != &dictionary->textures; l = l->next) {
        TvTexture* texture = FromLink(l);
        if (texture->name && NamesEqual(texture->name, name)) return texture;
    }
    return nullptr;
}

TvTexDictionary* TvTexDictionaryGetCurrent() {
    return Mod()->current;
}

TvTexture* TvTextureRead(const char* name, const char* maskName) {
    TvTextureModule* m = Mod();
    TvTexture* found = nullptr;
    if (m->current) {
        found = TvTexDictionaryFindNamedTexture(m->current, name);
    } else {
        for (TvLink* l = m->dictionaries.next; l != &m->dictionaries && !found; l = l->next)
            found = TvTexDictionaryFindNamedTexture(DictionaryFromLink(l), name);
    }
    if (found) {
        // The caller receives a reference of its own: with the default callback, reading "brick"
        // twice gives one texture with a count of 2, which two calls of TvTextureDestroy release.
        found->refCount++;
        return found;
    }
    TvTexture* texture = m->readCallBack ? m->readCallBack(name, maskName) : nullptr;
    if (texture) {
        // The callback may have changed the current dictionary.
        if (Mod()->current) TvTexDictionaryAddTexture(Mod()->current, texture);
        return texture;
    }
    TvErrorCore(E_TV_TEXTURENOTFOUND);
    return nullptr;
}

TvTexture* TvTextureDefaultRead(const char* name, const char* maskName) {
    const bool useMask = maskName && maskName[0] != '\0';
    const size_t nameLength = std::strlen(name);
    const size_t maskLength = useMask ? std::strlen(maskName) : 0;
    // The mask's name sits after room for the texture's name and its longest extension.
    const size_t maskOffset = nameLength + kExtensionRoom;
    // For name "wall" and mask "wallm" the mask starts at 4 + 20 = 24, and 24 + 5 + 20 = 49 bytes
    // are needed.
    if (!GrowNameBuffer(maskOffset + (useMask ? maskLength + kExtensionRoom : 0))) return nullptr;
    NameWithExtension(Mod()->nameBuffer, name);
    if (useMask) NameWithExtension(Mod()->nameBuffer + maskOffset, maskName);

    // Fetched only after GrowNameBuffer, which may have moved the buffer.
    char* buffer = Mod()->nameBuffer;
    TvImage* image = TvImageReadMasked(buffer, useMask ? buffer + maskOffset : nullptr);
    if (!image) return nullptr;

    const uint32_t wanted =
        Mod()->mipmapping ? kTvRasterFormatMipMap | kTvRasterTypeTexture : kTvRasterTypeTexture;
    int32_t width, height, depth;
    uint32_t flags;
    // The raster format search picks the size, depth and flags for this image; the size may differ
    // from the image's own, hence the fitting below.
    if (!TvImageFindRasterFormat(image, wanted, &width, &height, &depth, &flags)) {
        TvImageDestroy(image);
        TvErrorCore(E_TV_FORMATCONVERSION);
        return nullptr;
    }
    image = FitImage(image, width, height);
    // FitImage has already destroyed the image when it returns null.
    if (!image) return nullptr;
    TvImageGammaCorrect(image);

    TvRaster* raster = TvRasterCreate(width, height, depth, flags);
    if (!raster || !TvRasterSetFromImage(raster, image)) {
        if (raster) TvRasterDestroy(raster);
        TvImageDestroy(image);
        return nullptr;
    }
    TvImageDestroy(image);

    // The texture keeps the name as requested, without the extension found, so a later lookup by
    // the same name matches. The raster now belongs to TvTextureCreateNamed, which destroys it on
    // failure.
    return TvTextureCreateNamed(raster, name, useMask ? maskName : "");
}

int32_t TvTextureRegisterPlugin(int32_t size, uint32_t pluginId, TvPluginObjectConstructor ctor,
                                TvPluginObjectDestructor dtor, TvPluginObjectCopy copy) {
    return TvPluginRegister(&TvTextureRegistry, size, pluginId, ctor, dtor, copy);
}

int32_t TvTexDictionaryRegisterPlugin(int32_t size, uint32_t pluginId,
                                      TvPluginObjectConstructor ctor, TvPluginObjectDestructor dtor,
                                      TvPluginObjectCopy copy) {
    return TvPluginRegister(&TvTexDictionaryRegistry, size, pluginId, ctor, dtor, copy);
}

const int32_t _TvTextureModuleDataSize = sizeof(TvTextureModule);

void* _TvTextureModuleOpen(void* instance, int32_t offset, int32_t) {
    auto* m = static_cast<TvTextureModule*>(TvEngineInstanceData(instance, offset));
    // Zeroing leaves the name buffer null with capacity 0, so the first default read allocates it.
    std::memset(m, 0, sizeof(TvTextureModule));
    TvLinkInit(&m->dictionaries);
    // Record sizes are taken from the registries here, so plug-ins that add data to textures or
    // dictionaries must be registered before the module opens.
    m->textureFreeList = TvFreeListCreate(size_t(TvTextureRegistry.sizeOfStruct), 7);
    m->dictionaryFreeList = TvFreeListCreate(size_t(TvTexDictionaryRegistry.sizeOfStruct), 3);
    if (!m->textureFreeList || !m->dictionaryFreeList) {
        if (m->textureFreeList) TvFreeListDestroy(m->textureFreeList);
        if (m->dictionaryFreeList) TvFreeListDestroy(m->dictionaryFreeList);
        return nullptr;
    }
    // Has to precede TvTexDictionaryCreate, which reaches the free list and the dictionary list
    // through Mod().
    TvModuleOpened(textureModule, instance, offset);
    m->current = TvTexDictionaryCreate();
    if (!m->current) {
        TvFreeListDestroy(m->textureFreeList);
        TvFreeListDestroy(m->dictionaryFreeList);
        TvModuleClosed(textureModule, instance);
        return nullptr;
    }
    m->readCallBack = TvTextureDefaultRead;
    m->mipmapping = 0;
    return instance;
}

void* _TvTextureModuleClose(void* instance, int32_t offset, int32_t) {
    auto* m = static_cast<TvTextureModule*>(TvEngineInstanceData(instance, offset));
    if (m->nameBuffer) TvFree(m->nameBuffer);
    m->nameBuffer = nullptr;
    // Dictionaries go before the free lists their records return to, and before TvModuleClosed,
    // since their destruction uses Mod(). Textures in no dictionary are not reached here; their
    // holders must destroy them earlier.
    while (!TvLinkEmpty(&m->dictionaries))
        TvTexDictionaryDestroy(DictionaryFromLink(m->dictionaries.next));
    TvFreeListDestroy(m->textureFreeList);
    TvFreeListDestroy(m->dictionaryFreeList);
    return TvModuleClosed(textureModule, instance);
}
