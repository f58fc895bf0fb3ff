/*
 * Keeps the loaded samples in numbered slots, each with a few voices so that one sound can overlap
 * itself, and steers those voices for the rest of the game. Starting brings up the voice system
 * and reads the list file; loading then turns each record into a slot and ties it to a built-in
 * name. Callers go from name to id to slot, play the slot, and use the channel number they get
 * back for volume, position, attachment and stopping. Slots and channels count from 1, with 0 for
 * none. Looping channels are also linked in a list so that one call can muffle them together.
 */
#include "shell/sounds.h"

#include "engine/core/camera.h"
#include "engine/core/engine.h"
#include "engine/core/file_interface.h"
#include "engine/core/frame.h"
#include "engine/core/vector.h"
#include "game/objects/camera.h"
#include "shell/gamemain.h"
#include "game/objects/objectsounds.h"
#include "shell/audio.h"
#include "shell/errors.h"
#include "shell/voices.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

// clang-format off
const char* const MV2SoundNames[kMV2SoundNames] = {
    "WATERSURFACE", "GP1ENGINE", "GP2ENGINE", "GROUNDCOLLISION", "METALCOLLISION", "BOLTFIRING",
    "EXPLOSION", "BOLTMOVING", "SPLASH1", "COMMS", "FAN", "DRILL", "PROCESS", "TANK", "SKID",
    "GEIGER", "CARRIER", "DEPTHWARNING", "EXPLOSION2", "HITMETAL2", "MESSAGE", "MGHATTACH",
    "MGHRELEASE", "CRUISER", "MISSILE", "ORS", "STUNDART", "AMBIENCE", "JELLY", "QUAKE", "SNAP",
    "EATER", "TBLAST1", "LIFT", "RADIO", "LEVER1", "UPLINK", "DOCKINGAMBIENT",
    "LOADUPSHOWWEAPONSELECTION", "LOADUPSHOWINFO", "LOADUPSELECTWEAPON", "LOADUPCHANGESUB",
    "DOCKINGTELEPRINTER", "SMASHSTONE", "DRAGSTONE", "SHOTGUNSHOT", "MACHINEGUNLOOP",
    "MACHINEGUNSHOT", "FLARELAUNCH", "FLAREFIZZLOOP", "PINGUNFIRING", "RAPIDPINGUNFIRING",
    "SQUIDSCREAM", "SQUIDDIE", "SQUIDHEART", "SQUIDATTACK", "SQUIDSWIPE", "SQUIDBASHROCK",
    "MEMBRANEBOUNCE", "EELSCREAM1", "EELSCREAM2", "EELSCREAM3", "EELBOLT", "EELCHARGE",
    "EELTONGUE", "FASTBUBBLE", "SLOWBUBBLE", "BABYMINELAUNCH", "LASER", "TERMINAL2", "RICOCHET1",
    "RICOCHET2", "RICOCHET3", "FLY", "MAGGOTATTACK", "GETUP", "MUMMYHIT", "MUMMYDIE", "ARMOFF",
    "WATERFALL2", "PIRANHAS", "MINEEXPLODE", "DRAGONFLY", "DRAGONFLYATTACK", "ROTATINGDRILL",
    "REACTOR", "ROTATINGDOOR", "VORTEX", "RAINFOREST1", "RAINFOREST2", "RAINFOREST3", "DISCBOMB",
    "CRYSTAL", "HUGERAY", "THORIUMSHAT1", "THORIUMSHAT2", "BURSTDRIVE", "PUSHSWITCH", "SDOOROPEN",
    "SDOORCLOSE", "LDOOROPEN", "LDOORCLOSE", "VOLCANO", "LOCK1", "LOCK2", "HULLCREAK", "SCANNING",
    "WEAPONHITMETAL", "WEAPONHITMINERAL", "WEAPONHITBIOLOGICAL", "EXPLOSIONSMALL", "GENERATORHUM",
    "PONDSKATERATTACK", "PONDSKATERDIE", "PONDYATTACK", "PONDYSPIT", "PONDYDIE", "ENGINEROOM",
    "PLUTORODHUM", "PLUTORODMOVE", "PLUTORODSNAP", "FUSEACTIVATE", "EPOWERACTIVE", "CRATECOLLIDE",
    "CREAKINGMETAL1", "CREAKINGMETAL2", "CREAKINGMETAL3", "OVENDOOROPEN", "OVENDOORCLOSE",
    "ACCESSCODETERMINAL", "BRICK1", "BRICK2", "COG2", "CURRENT", "LIGHT1", "LIGHT2", "SCALES",
    "STONEBALL", "SPIDERLAND", "SPIDERSPIT", "SCARABMOVE", "SCARABDIE", "MUMMYMOVE", "MUMMYMAGIC1",
    "MUMMYMAGIC2", "MUMMYMAGIC3", "SMALLSPORE", "FIREFLYMOVE", "FIREFLYCALL", "PULSATINGEGG",
    "SILENTMUMMOVE", "SILENTMUMSPOREBIRTH", "SILENTMUMDIE", "JELLYMUMMOVE", "JELLYMUMSTRETCH",
    "JELLYMUMBIRTH", "JELLYMUMDIE", "SILENTCITYAMBIENCE", "FLESHDOOR", "ELECTROPULSE",
    "SILENTENERGYDRAIN", "SPOREWEAPONSHOT", "ROVENGINE", "ROVCONFIRMRETURN", "TURRETMOVEY",
    "ROCKLANDCOLLISION", "ENEMYMEDIUM", "DROID", "ENEMYSMALL", "MENU", "TOOLSELECT", "ATTRACT",
    "OPTVOICE", "SQUIDINK", "IRISDOOR", "RECHARGE", "BURNING", "PLAYERMACHINEGUNLOOP", "RADDET",
    "TROLLEY", "MEMBRANEDISSOLVE", "MAPNOTAVAILABLE", "LARGESPORES", "MUMMYBOLT1", "NOAMMO",
    "VORTAMB1", "VORTAMB2", "VORTAMB3", "VORTAMB4", "FIREJET", "FLOORSWITCH", "REGEN1", "REGEN2",
    "MUMMYBOLT2", "SHRAPNEL", "SHITDUST", "WHEELS", "EELBOLT2", "EELCHARGE2", "SILMUMPULSATE",
    "SILMUMVULVAOPEN", "SILMUMVULVACLOSE", "SILMUMBLOW", "SILMUMSUCK", "SILMUMTENTACLE",
    "SILMUMCHARGE", "SILMUMLASER", "SILMUMDIE", "SILMUMBEAM", "MPPICKUP", "MPSPAWNPLAYER",
    "MPSPAWNWEAPON", "MPSPAWNAMMO", "MPSPAWNPOWERUP", "MPTELEPORT",
};
// clang-format on

namespace {

// The looped list runs through the channels stored inside `slots`, so these must not move in
// memory while linked; a growing container here would leave dangling links.
struct SoundList {
    bool on = false;
    std::vector<uint8_t> list;
    bool listLoaded = false;
    int32_t slotCount = 0;
    MV2SoundSlot slots[kMV2SoundSlots]{};
    // Slot number for each sound id; 0 means that no sample is tied to it.
    int32_t idSlots[kMV2SoundNames]{};
    MV2SoundChannel looped{}; // sentinel of the looped-sounds list
    int32_t pauseValue = 0;
    bool pausePending = false;
    bool mono = false;
};

SoundList g_sounds;

// The list is circular around a sentinel that starts out zeroed and is pointed at itself on first
// use. After that no link in the list is null, so linking and unlinking need no special case for
// the ends.
MV2SoundChannel* LoopedHead() {
    MV2SoundChannel* head = &g_sounds.looped;
    if (!head->next) head->next = head->prev = head;
    return head;
}

void LinkLooped(MV2SoundChannel* c) {
    // A non-null `next` is the mark of a linked channel, so starting a loop again on the same
    // channel does not insert it twice.
    if (c->next) return;
    MV2SoundChannel* head = LoopedHead();
    c->next = head->next;
    c->prev = head;
    head->next->prev = c;
    head->next = c;
}

void UnlinkLooped(MV2SoundChannel* c) {
    if (!c->next) return;
    c->prev->next = c->next;
    c->next->prev = c->prev;
    // The nulls restore that mark; with old links left in place the channel could not be linked
    // again.
    c->next = c->prev = nullptr;
}

// Takes the channels out one by one instead of just resetting the sentinel, because each channel's
// own links must return to null as well.
void EmptyLooped() {
    MV2SoundChannel* head = LoopedHead();
    while (head->next != head)
        UnlinkLooped(head->next);
}

// The channel of a slot, or null for slot or channel 0 or beyond what is loaded.
MV2SoundChannel* ChannelOf(int32_t slot, int32_t channel) {
    if (slot < 1 || slot > g_sounds.slotCount) return nullptr;
    MV2SoundSlot& s = g_sounds.slots[slot - 1];
    if (channel < 1 || channel > s.channels) return nullptr;
    return &s.channel[channel - 1];
}

// Reads the whole list through the engine file interface; false after its error box.
bool ReadList() {
    const char* failure = nullptr;
    TvFileInterface* files = TvEngineGetFileInterface();
    void* f = files->open ? files->open(".\\DATA\\sounds.dat", "rb") : nullptr;
    if (!f) {
        failure = "Could not open SOUNDS.DAT file\n";
    } else {
        long length = files->length(f);
        std::vector<uint8_t> bytes;
        if (length < 0) {
            failure = "Could not allocate buffer for sounds.dat\n";
        } else {
            // Catching the failure here lets the code below still close the file before the error
            // is shown.
            try {
                bytes.resize(size_t(length));
            } catch (const std::bad_alloc&) {
                failure = "Could not allocate buffer for sounds.dat\n";
            }
        }
        // An empty file skips the read and counts as a success with no records.
        if (!failure && length > 0 && files->read(bytes.data(), 1, bytes.size(), f) != bytes.size())
            failure = "sounds.dat corrupted - could not read whole file\n";
        files->close(f);
        if (!failure) {
            // The bytes reach the shared list only after a full read, so a failed one leaves no
            // partial list behind.
            g_sounds.list.swap(bytes);
            g_sounds.listLoaded = true;
            return true;
        }
    }
    MV2ErrorBox(failure);
    MV2ErrorBox("Couldn't load Binary Sound File (sounds.dat)\n");
    return false;
}

} // namespace

// Exact, case-sensitive search. An unknown name gives -1, which MV2GetSoundSlot turns into slot 0,
// just as it does for kMV2NoSound.
MV2SoundId MV2FindSoundByName(const char* name) {
    if (!name) return -1;
    for (int32_t i = 0; i < kMV2SoundNames; ++i)
        if (std::strcmp(MV2SoundNames[i], name) == 0) return i;
    return -1;
}

int32_t MV2GetSoundSlot(MV2SoundId id) {
    return id >= 0 && id < kMV2SoundNames ? g_sounds.idSlots[id] : 0;
}

int32_t MV2GetSoundSlotCount() {
    return g_sounds.slotCount;
}

const MV2SoundSlot* MV2GetSoundSlotRecord(int32_t slot) {
    return slot >= 1 && slot <= g_sounds.slotCount ? &g_sounds.slots[slot - 1] : nullptr;
}

// A trailing partial record is dropped: 130 bytes hold 2 records, and the last 2 bytes are
// ignored.
int32_t MV2SoundListRecordCount(uint32_t size) {
    return int32_t(size / kMV2SoundRecordSize);
}

void MV2ReadSoundListRecord(const uint8_t* bytes, uint32_t size, int32_t index,
                            MV2SoundListRecord* out) {
    *out = MV2SoundListRecord{};
    if (index < 0 || index >= MV2SoundListRecordCount(size)) return;
    // Each record is 40 bytes of name, 16 of file name and two 32-bit numbers, lowest byte first.
    // Record 2 therefore starts at byte 128 and its channel count at byte 184.
    const uint8_t* r = bytes + size_t(index) * kMV2SoundRecordSize;
    std::memcpy(out->name, r, 40);
    // The text may fill its whole field without a terminator, hence the extra byte in the output.
    out->name[40] = 0;
    std::memcpy(out->file, r + 40, 16);
    out->file[16] = 0;
    out->channels =
        uint32_t(r[56]) | uint32_t(r[57]) << 8 | uint32_t(r[58]) << 16 | uint32_t(r[59]) << 24;
    out->priority =
        uint32_t(r[60]) | uint32_t(r[61]) << 8 | uint32_t(r[62]) << 16 | uint32_t(r[63]) << 24;
}

// `on` stays false until every step has succeeded, and while it is false most calls here do
// nothing or report success. This must therefore come before MV2LoadSounds, which would otherwise
// return 1 with nothing loaded.
int32_t MV2StartSounds(int32_t bits, int32_t rate) {
    g_sounds.on = false;
    g_sounds.slotCount = 0;
    if (!MV2StartVoiceSystem(bits, rate, 400, kMV2VoiceLimit)) {
        MV2ErrorBox("Could not start the sound system\n");
        return 0;
    }
    g_sounds.list.clear();
    g_sounds.listLoaded = false;
    if (!ReadList()) return 0;
    MV2SetSfxVolume(100);
    MV2SetSpeechVolume(100);
    MV2SetMasterVolume(1.0f);
    MV2UpdateSounds();
    if (!MV2StartSpeech()) return 0;
    EmptyLooped();
    MV2RecordSoundCameraMode();
    g_sounds.on = true;
    g_sounds.mono = false;
    return 1;
}

// Slots are handed out in record order. If two records share a name, the later one takes over the
// id, and the earlier slot can be reached only by its number.
int32_t MV2LoadSounds() {
    if (!g_sounds.on) return 1;
    if (!g_sounds.listLoaded) return 0;
    const uint32_t size = uint32_t(g_sounds.list.size());
    const int32_t count = MV2SoundListRecordCount(size);
    for (int32_t i = 0; i < count; ++i) {
        MV2SoundListRecord record;
        MV2ReadSoundListRecord(g_sounds.list.data(), size, i, &record);
        MV2SoundId id = MV2FindSoundByName(record.name);
        char file[64];
        std::snprintf(file, sizeof file, ".\\%s%s.WAV", "SOUND\\", record.file);
        // A sample that cannot be loaded is replaced by null.wav with the same channel count and
        // priority, so one missing file does not end the loading.
        int32_t slot = MV2LoadSoundSample(file, record.channels, record.priority);
        if (!slot)
            slot = MV2LoadSoundSample(".\\SOUND\\null.wav", record.channels, record.priority);
        if (!slot) {
            MV2ErrorBox("Could not load null.wav\n");
            return 0;
        }
        // A name that is not built in keeps its slot; no id maps to it.
        if (id >= 0) g_sounds.idSlots[id] = slot;
    }
    return 1;
}

int32_t MV2LoadSoundSample(const char* file, uint32_t channels, uint32_t priority) {
    if (!g_sounds.on) return 1;
    if (g_sounds.slotCount >= kMV2SoundSlots || !file) return 0;
    // Held to 1..5 to fit the slot's channel array: 0 becomes 1 and 9 becomes 5.
    int32_t count = channels < 1 ? 1 : channels > 5 ? 5 : int32_t(channels);
    MV2SoundVoice* first = MV2CreateVoice(file, 0, 0);
    if (!first) return 0;
    MV2SoundSlot& slot = g_sounds.slots[g_sounds.slotCount];
    slot = MV2SoundSlot{};
    slot.channel[0].voice = first;
    if (priority) MV2SetVoicePriority(first, 1);
    int32_t made = 1;
    for (; made < count; ++made) {
        MV2SoundVoice* copy = nullptr;
        // A failed copy is not an error; the slot keeps the voices made so far. If 4 were asked
        // for and the third copy fails, the slot has 3 channels.
        if (!MV2CopyVoice(first, &copy)) break;
        if (priority) MV2SetVoicePriority(copy, 1);
        slot.channel[made].voice = copy;
    }
    slot.channels = made;
    // Counted only now that the slot is filled in; the raised count is also its 1-based number.
    return ++g_sounds.slotCount;
}

// Prefers a channel whose voice is idle and drops any attachment left on it. If all are busy it
// takes over one that is not attached, and returns 0 if it finds none. With sounds off it returns
// 1, so callers carry on as if the sound had played.
int32_t MV2PlaySound(int32_t slot, int32_t, int32_t loop) {
    if (!g_sounds.on) return 1;
    if (slot < 1 || slot > g_sounds.slotCount) return 0;
    MV2SoundSlot& s = g_sounds.slots[slot - 1];
    int32_t chosen = 0;
    for (int32_t c = 1; c <= s.channels && !chosen; ++c) {
        if (!MV2IsVoiceBusy(s.channel[c - 1].voice)) {
            chosen = c;
            s.channel[c - 1].attached = 0;
            s.channel[c - 1].source = nullptr;
        }
    }
    if (!chosen) {
        // Starting after the channel used last spreads the takeovers. With 3 busy, unattached
        // channels and `lastChannel` 2, channel 3 is taken, then channel 1 the next time.
        for (int32_t c = s.lastChannel + 1; c <= s.channels && !chosen; ++c)
            if (!s.channel[c - 1].attached) chosen = c;
        if (!chosen && !s.channel[0].attached) chosen = 1;
        if (!chosen) return 0;
    }
    s.lastChannel = chosen;
    MV2SoundChannel& channel = s.channel[chosen - 1];
    MV2StartVoice(channel.voice, loop);
    // A channel with its own muffle stays off the list, or the camera mode would override it.
    if (loop && !channel.lowPass) LinkLooped(&channel);
    return chosen;
}

void MV2PlayInterfaceSound(MV2SoundId id) {
    const int32_t slot = MV2GetSoundSlot(id);
    const int32_t channel = MV2PlaySound(slot, 0, 0);
    // An id without a sample has slot 0, which cannot be played, and ends here.
    if (channel <= 0) return;
    MV2SetSoundParams(slot, channel, 0, 1.0f, 0.0f);
    MV2UpdateSounds();
}

void MV2StopSound(int32_t slot, int32_t channel) {
    if (!g_sounds.on) return;
    MV2SoundChannel* c = ChannelOf(slot, channel);
    if (!c) return;
    c->source = nullptr;
    c->attached = 0;
    MV2StopVoice(c->voice);
    UnlinkLooped(c);
}

// Attaching shields a busy channel from being taken over in MV2PlaySound. The pointer is kept, not
// the coordinates, so the position must outlive the attachment.
void MV2AttachSoundSource(int32_t slot, int32_t channel, const TvV3d* position) {
    if (!g_sounds.on) return;
    MV2SoundChannel* c = ChannelOf(slot, channel);
    if (!c) return;
    c->attached = 1;
    c->source = position;
}

int32_t MV2IsSoundAttachedTo(int32_t slot, int32_t channel, const TvV3d* position) {
    if (!g_sounds.on) return 1;
    MV2SoundChannel* c = ChannelOf(slot, channel);
    // Compares addresses, not coordinates, so two sources at the same spot stay distinct. A caller
    // can tell from this whether its channel has since gone to another sound.
    return c && c->attached && c->source == position;
}

void MV2SetSoundParams(int32_t slot, int32_t channel, uint32_t rate, float volume, float pan) {
    if (!g_sounds.on) return;
    MV2SoundChannel* c = ChannelOf(slot, channel);
    if (!c) return;
    MV2SetVoiceRate(c->voice, rate);
    MV2SetVoiceVolume(c->voice, volume);
    MV2SetVoicePan(c->voice, pan);
}

void MV2SetSoundLowPass(int32_t slot, int32_t channel, int32_t on) {
    if (!g_sounds.on) return;
    MV2SoundChannel* c = ChannelOf(slot, channel);
    if (!c) return;
    // Turning the muffle off does not relink the channel; it rejoins the looped list when next
    // played as a loop.
    c->lowPass = on ? 1 : 0;
    MV2SetVoiceLowPass(c->voice, on);
    // A channel with a muffle of its own no longer follows the camera mode.
    if (on) UnlinkLooped(c);
}

void MV2PlaceSound3D(int32_t slot, int32_t channel, const TvV3d* source, const TvV3d* velocity,
                     uint32_t baseRate, float volumeBias) {
    // Without a source or a camera frame the voice keeps its present rate, volume and pan.
    if (!g_sounds.on || !source || !gMV2MainCamera || !gMV2MainCamera->object.frame) return;
    MV2SoundChannel* c = ChannelOf(slot, channel);
    if (!c) return;
    const TvMatrix* m = TvFrameGetLTM(gMV2MainCamera->object.frame);
    const float range = gMV2MainCamera->farPlane > 0.0f ? gMV2MainCamera->farPlane : 30.0f;
    TvV3d d = {source->x - m->pos.x, source->y - m->pos.y, source->z - m->pos.z};
    float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    float r = length / range;
    // Volume is 1 - r², falling slowly near the camera and reaching 0 at the range. With a range
    // of 30, a source 15 away has r = 0.5 and volume 0.5 * 1.5 = 0.75; a bias of 1000 adds 0.1.
    float volume = (1.0f - r) * (1.0f + r) + volumeBias * 0.0001f;
    volume = volume < 0.0f ? 0.0f : volume > 1.0f ? 1.0f : volume;
    float pan = 0.0f;
    uint32_t rate = baseRate;
    // Very near sources, under 0.9 at a range of 30, stay centred at the base rate, as their
    // direction would swing with the smallest movement. The length test also prevents a division
    // by zero.
    if (length > 0.0f && r >= 0.03f) {
        // Points from the source to the camera, so a source on the side `right` points to gets a
        // negative pan, and a velocity towards the camera raises the rate.
        TvV3d n = {-d.x / length, -d.y / length, -d.z / length};
        pan = m->right.x * n.x + m->right.y * n.y + m->right.z * n.z;
        if (velocity) {
            uint32_t base = baseRate ? baseRate : MV2GetVoiceRate(c->voice);
            float along = velocity->x * n.x + velocity->y * n.y + velocity->z * n.z;
            // Summed in signed 64 bits so that a fast retreat goes below zero and is caught,
            // instead of wrapping to a huge rate. From a base of 22050, an approach of 0.1 gives
            // 22850.
            int64_t shifted = int64_t(base) + int64_t(along * 8000.0f);
            rate = shifted < 0 ? 0u : uint32_t(shifted);
        }
    }
    MV2SetVoiceRate(c->voice, rate);
    MV2SetVoiceVolume(c->voice, volume);
    MV2SetVoicePan(c->voice, pan);
}

// Silences everything but keeps the slots and their voices, so sounds can be played again without
// reloading. The object sounds are stopped even when the sound system is off.
void MV2ResetSounds() {
    if (g_sounds.on) {
        for (int32_t s = 1; s <= g_sounds.slotCount; ++s)
            for (int32_t c = 1; c <= g_sounds.slots[s - 1].channels; ++c)
                MV2StopSound(s, c);
        MV2StopSpeech();
        EmptyLooped();
    }
    MV2StopAllObjectSounds();
}

int32_t MV2RequestSoundPause(int32_t on) {
    if (!g_sounds.on) return 0;
    // Holds one request only: a second one made before the first is taken replaces its value.
    g_sounds.pauseValue = on;
    g_sounds.pausePending = true;
    return 1;
}

int32_t MV2TakeSoundPauseRequest(int32_t* value) {
    // With nothing pending, `*value` is left untouched, so callers must check the result first.
    if (!g_sounds.pausePending) return 0;
    g_sounds.pausePending = false;
    *value = g_sounds.pauseValue;
    return 1;
}

void MV2SetLoopedSoundsLowPass(int32_t on) {
    MV2SoundChannel* head = LoopedHead();
    for (MV2SoundChannel* c = head->next; c != head; c = c->next)
        MV2SetVoiceLowPass(c->voice, on);
}

void MV2ShutdownSounds() {
    MV2StopSpeechService();
    EmptyLooped();
    for (int32_t& slot : g_sounds.idSlots)
        slot = 0;
    // From here ChannelOf answers null for every slot, so no channel call reaches a voice once the
    // voice system stops.
    g_sounds.slotCount = 0;
    MV2StopVoiceSystem();
    g_sounds.list.clear();
    g_sounds.listLoaded = false;
    g_sounds.on = false;
    g_sounds.pausePending = false;
}

int32_t MV2GetSoundMono() {
    return g_sounds.mono ? 1 : 0;
}
