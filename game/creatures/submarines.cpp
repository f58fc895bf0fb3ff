// The submarine table, the submarine handler, the sinking wreck and the stun dart.
#include "shell/gamemain.h"
#include "game/creatures/submarines.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "engine/core/bytes.h"
#include "engine/core/camera.h"
#include "engine/core/engine.h"
#include "engine/core/file_interface.h"
#include "engine/core/frame.h"
#include "engine/core/matrix.h"
#include "engine/world/clump.h"
#include "engine/world/geometry.h"
#include "game/creatures/creatures.h"
#include "game/creatures/creaturemath.h"
#include "game/creatures/ambient.h"
#include "game/creatures/drones.h"
#include "game/creatures/eater.h"
#include "game/creatures/eel.h"
#include "game/creatures/mumspores.h"
#include "game/creatures/silentmum.h"
#include "game/creatures/smallmother.h"
#include "game/creatures/squid.h"
#include "game/creatures/heat.h"
#include "game/creatures/leapramp.h"
#include "game/creatures/levelcreatures.h"
#include "game/creatures/pirates.h"
#include "game/creatures/rammer.h"
#include "game/creatures/spiders.h"
#include "game/creatures/turrets.h"
#include "game/creatures/subai.h"
#include "game/creatures/subaistates.h"
#include "game/effects/effects.h"
#include "game/missions/lightobject.h"
#include "game/missions/missions.h"
#include "game/objects/camera.h"
#include "game/objects/dynamics.h"
#include "game/objects/objectsounds.h"
#include "game/objects/objecttypes.h"
#include "game/objects/utilities.h"
#include "game/objects/water.h"
#include "game/player/player.h"
#include "shell/gameinit.h"
#include "shell/sounds.h"

namespace {

const TvV3d kAxisX{1, 0, 0};
const TvV3d kAxisY{0, 1, 0};
const TvV3d kAxisZ{0, 0, 1};
// Three bytes packed from the high end down, with the top byte left at zero. The icon answers pass
// it as it stands, while the gauge answer in MV2StunDartToolHandler ORs 0xFF into the top byte.
constexpr uint32_t kHudColour = (97u << 16) | (189u << 8) | 255u;

// The table: records in file order (the first match wins, so the order is kept).
std::vector<MV2SubDefinition> g_definitions;
// Kept apart from the table's size because a file too short to hold records still counts as
// loaded, with an empty table. MV2FindSubDefinition answers null while this is false.
bool g_loaded = false;

// A name field copied bounded: a stored name may lack its terminator.
void CopyName(char* out, const uint8_t* field, size_t size) {
    // The output needs room for size + 1 characters: a field that fills all its bytes puts the
    // terminator at out[size].
    size_t n = 0;
    while (n < size && field[n]) {
        out[n] = char(field[n]);
        ++n;
    }
    out[n] = 0;
}

// Fields are read at fixed byte offsets, the last of them ending at byte 800, with no length check
// here. The caller must pass a whole record, which MV2ParseSubDefinitions ensures by counting
// whole records first.
void ParseRecord(const uint8_t* r, MV2SubDefinition* d) {
    *d = MV2SubDefinition{};
    CopyName(d->name, r, kMV2SubNameSize);
    d->value16 = TvLoadF32(r + 16);
    d->maxSpeed = TvLoadF32(r + 20);
    d->minThrust = TvLoadF32(r + 24);
    d->acceleration = TvLoadF32(r + 28);
    d->turnLimit = TvLoadF32(r + 32);
    // The stored count is clamped to the array, since Create and the drive loops index parts up to
    // partCount. The loop below still parses each slot, used or not.
    d->partCount = std::min<int32_t>(r[36], kMV2SubParts);
    for (int32_t i = 0; i < kMV2SubParts; ++i) {
        const uint8_t* e = r + 40 + 20 * i;
        MV2SubPart& part = d->parts[i];
        part.factor = TvLoadF32(e);
        part.tags = TvLoadU32(e + 12);
        part.flags = TvLoadU32(e + 16);
        // The axes point at the file's constants, not into the record, so they stay valid when the
        // table is moved or copied. X wins over Y and Y over Z if several bits are set; with none
        // set both stay null, and the frame-turning helpers then do nothing.
        part.firstAxis = part.secondAxis = nullptr;
        if (part.flags & kMV2PartAxisX) {
            part.firstAxis = &kAxisX;
            part.secondAxis = &kAxisZ;
        } else if (part.flags & kMV2PartAxisY) {
            part.firstAxis = &kAxisY;
            part.secondAxis = &kAxisX;
        } else if (part.flags & kMV2PartAxisZ) {
            part.firstAxis = &kAxisZ;
            part.secondAxis = &kAxisX;
        }
    }
    for (int32_t i = 0; i < kMV2SubAttachments; ++i) {
        const uint8_t* e = r + 240 + 36 * i;
        MV2SubAttachment& a = d->attachments[i];
        for (int32_t w = 0; w < 4; ++w)
            a.words[w] = TvLoadU32(e + 4 * w);
        a.fifth = TvLoadU32(e + 16);
        a.sixth = TvLoadU32(e + 20);
        a.value = TvLoadF32(e + 24);
        a.tagWord = TvLoadU32(e + 28);
        a.lastWord = TvLoadU32(e + 32);
    }
    d->attachmentCount = std::min<int32_t>(r[600], kMV2SubAttachments);
    CopyName(d->soundName, r + 601, kMV2SubSoundNameSize);
    const MV2SoundId id = MV2FindSoundByName(d->soundName);
    // An unknown name or an id outside the sound table becomes kMV2NoSound, so a bad name costs
    // the craft its engine sound and nothing else.
    d->soundId = id >= 0 && id < kMV2SoundNames ? id : kMV2NoSound;
    d->soundBase = int32_t(TvLoadU32(r + 640));
    d->soundMax = int32_t(TvLoadU32(r + 644));
    d->soundParamOther = int32_t(TvLoadU32(r + 648));
    d->soundParamPlayer = int32_t(TvLoadU32(r + 652));
    d->maxPitchRate = TvLoadF32(r + 656);
    d->specialFlags = TvLoadU32(r + 660);
    d->vector = {TvLoadF32(r + 676), TvLoadF32(r + 680), TvLoadF32(r + 684)};
    MV2Normalise(&d->vector);
    for (int32_t s = 0; s < 28; ++s)
        d->ammunition[s] = int32_t(TvLoadU32(r + 688 + 4 * s));
}

// Null until the object has its private block. MV2SubmarineHandler tests for that before it
// dispatches, which is why Update and Create use the result without a check.
MV2SubData* Data(MV2Object* object) {
    return static_cast<MV2SubData*>(object->privateData);
}

bool IsPlayer(MV2Object* object) {
    return object && object == MV2GetPlayerObject();
}

int32_t TypeOf(const MV2Object* object) {
    return int32_t(object->typeWord & kMV2ObjectTypeMask);
}

bool IsPuppetType(const MV2Object* object) {
    return object->type && (object->type->words[7] & kMV2TypePuppet);
}

bool Held(const MV2Object* object) {
    return object->flags & 2u;
}

// A null frame gives the zero vector, so callers that need a real place must test the frame
// themselves.
TvV3d WorldPosition(TvFrame* frame) {
    return frame ? TvFrameGetLTM(frame)->pos : TvV3d{};
}

void SetAtomicHidden(TpAtomic* atomic) {
    if (atomic) TpAtomicSetFlags(atomic, 0);
}

void HideTag69(MV2Object* object) {
    if (object->clump) SetAtomicHidden(MV2FindAtomicByTag(object->clump, 69));
}

TvFrame* AtomicFrame(TpAtomic* atomic) {
    return atomic ? atomic->object.frame : nullptr;
}

// Turns a frame about an axis by degrees, keeping its position.
void TurnFrame(TvFrame* frame, const TvV3d* axis, float degrees) {
    if (!frame || !axis) return;
    MV2RotateMatrixInPlace(TvFrameGetMatrix(frame), axis, degrees, 1);
    TvFrameUpdateObjects(frame);
}

// The rotation replaces the frame's orientation; the position stays.
void SetFrameRotation(TvFrame* frame, const TvV3d* axis, float degrees) {
    if (!frame || !axis) return;
    TvMatrix* m = TvFrameGetMatrix(frame);
    // The position is saved before the replacing rotation and written back after it; otherwise a
    // tilting part would lose its place on the hull.
    const TvV3d pos = m->pos;
    TvMatrixRotate(m, axis, degrees, 0);
    m->pos = pos;
    TvFrameUpdateObjects(frame);
}

void Force(MV2Object* object, TvV3d force) {
    if (object->body) MV2AddForce(object, &force);
}

void Torque(MV2Object* object, TvV3d force, TvV3d point) {
    if (object->body) MV2AddTorque(object, &force, &point);
}

// Makes the light object for one attachment, fills it from the definition's raw words and ties it
// to the tagged frame. A zero tag, a missing clump, a missing frame or a failed creation leaves
// slot.object unset, and message 66 may try again later.
void CreateAttachment(MV2Object* object, MV2SubData* data, const MV2SubDefinition* def,
                      int32_t i) {
    const MV2SubAttachment& a = def->attachments[i];
    MV2SubAttachmentSlot& slot = data->attachments[i];
    const uint32_t tag = a.tagWord & 0xFFF;
    if (!tag || !object->clump) return;
    slot.frame = MV2FindFrameByTag(object->clump, tag);
    if (!slot.frame) return;
    const TvV3d at = WorldPosition(slot.frame);
    const float position[3] = {at.x, at.y, at.z};
    MV2Object* light = MV2CreateObject(69, position, nullptr);
    if (!light) return;
    if (auto* d = static_cast<MV2LightObjectData*>(light->privateData)) {
        // These words are kept as raw 32-bit patterns, and memcpy reinterprets them as floats
        // without breaking the aliasing rules.
        auto f = [](uint32_t bits) {
            float value;
            std::memcpy(&value, &bits, sizeof value);
            return value;
        };
        d->red = f(a.words[0]);
        d->green = f(a.words[1]);
        d->blue = f(a.words[2]);
        d->radius = f(a.words[3]);
        d->frameOffset = f(a.fifth);
        d->glowSize = f(a.sixth);
        d->linkValue = a.value;
        d->blinkPeriod = a.lastWord & 0x3FFF;
        // Bits 1, 2 and 4 to 11 are replaced and the others kept. For example, tagWord 0x5045
        // holds tag 0x045 (69) and puts 0x50 into the flags; lastWord 0xC064 gives a blink period
        // of 100, and its bits 14 and 15 add 0x6, so 0x56 is set in all.
        d->flags = (d->flags & ~0xFF6u) | ((a.tagWord >> 12) & 0xFF) << 4 |
                   ((a.lastWord >> 15) & 1) << 2 | ((a.lastWord >> 14) & 1) << 1;
    }
    MV2SetLightParent(light, object, slot.frame);
    MV2ObjectHandle handle = 0;
    // Message 17 has the light write its handle through the pointer. The slot stores pointer and
    // handle together because later uses go through MV2GetObjectRef, not through the bare pointer.
    MV2ObjectSendMessage(light, 17, 0, reinterpret_cast<intptr_t>(&handle));
    slot.object = {light, handle};
    MV2ObjectSendMessage(light, 11, 1, 0);
}

// Fills the private block after the default creation has run. The whole block is reset first, so
// anything put there earlier is lost. Without a clump it stops once the lists are ready; without a
// definition it stops before parts and attachments.
void Create(MV2Object* object) {
    MV2SubData* data = Data(object);
    const MV2SubDefinition* def = MV2GetSubDefinition(object);
    *data = MV2SubData{};
    if (def) {
        data->definitionValue = def->value16;
        data->maxSpeed = def->maxSpeed;
        data->acceleration = def->acceleration;
    }
    // Upright hands this to MV2ApplyUprightForce on each update that rights the craft by force.
    data->rightingOffset = {0.0f, 50.0f, 0.0f};
    object->aiCategory = 6;

    TpAtomic* root = object->clump ? MV2FindRootAtomic(object->clump) : nullptr;
    // Falls back to the object's own matrix when there is no root atomic or it has no frame, so
    // the drive code can use rootMatrix without a test.
    data->rootMatrix = root && AtomicFrame(root) ? TvFrameGetMatrix(AtomicFrame(root))
                                                 : object->matrix;
    // Both lists are set up before the early return below, because message 4 empties them even for
    // a craft that has no clump.
    MV2InitWeaponList(&data->weapons);
    MV2InitToolList(&data->tools);
    if (!object->clump) return;

    HideTag69(object);
    data->mappedAtomic = MV2FindAtomicByTag(object->clump, 100);
    // Index 0 has to come first: a missing mount 0 takes the clump's frame, and the other missing
    // mounts take mount 0. With tags 200 and 202 present, mounts 1 and 3 both share the frame of
    // 200.
    for (int32_t k = 0; k < 4; ++k) {
        TpAtomic* mount = MV2FindAtomicByTag(object->clump, uint32_t(200 + k));
        SetAtomicHidden(mount);
        data->mounts[k] = mount ? AtomicFrame(mount)
                                : (k == 0 ? object->clump->frame : data->mounts[0]);
    }
    // A missing second mount falls back to the first mount of the same index, so this loop must
    // follow the one above.
    for (int32_t k = 0; k < 4; ++k) {
        TpAtomic* mount = MV2FindAtomicByTag(object->clump, uint32_t(210 + k));
        SetAtomicHidden(mount);
        data->secondMounts[k] = mount ? AtomicFrame(mount) : data->mounts[k];
    }
    if (!def) return;
    for (int32_t i = 0; i < def->partCount; ++i) {
        const MV2SubPart& part = def->parts[i];
        MV2SubPartFrames& frames = data->parts[i];
        // The low half of the word names the first frame and the high half the second. 0x00DD00DC
        // gives tags 220 and 221; a zero half means no frame.
        const uint32_t first = part.tags & 0xFFFF, second = part.tags >> 16;
        frames.first = first ? MV2FindFrameByTag(object->clump, first) : nullptr;
        frames.second = second ? MV2FindFrameByTag(object->clump, second) : nullptr;
        // A pointer to the live matrix row, not a copy, so the push direction follows the craft as
        // it turns. It depends on rootMatrix staying where it is. A part without an axis bit has
        // no row, hence no force.
        frames.row = part.flags & kMV2PartAxisX   ? &data->rootMatrix->right
                     : part.flags & kMV2PartAxisY ? &data->rootMatrix->up
                     : part.flags & kMV2PartAxisZ ? &data->rootMatrix->at
                                                  : nullptr;
    }
    for (int32_t i = 0; i < def->attachmentCount; ++i)
        CreateAttachment(object, data, def, i);
    HideTag69(object);
}

// Each light is looked up through its reference, and a slot whose light no longer resolves is
// skipped.
void DestroyAttachments(MV2SubData* data) {
    for (MV2SubAttachmentSlot& slot : data->attachments)
        if (MV2Object* light = MV2GetObjectRef(&slot.object)) MV2ObjectSendMessage(light, 4, 1, 0);
}

// A bubble at the frame when a random byte is below the limit.
void MaybeBubble(TvFrame* frame, float limit) {
    // The limit sets the chance for one call: a limit of 5 lets through the values 0 to 4, about 2
    // in 100, and any limit above 255 lets every call through.
    if (float(MV2RandomBits(255)) < limit) {
        const TvV3d at = WorldPosition(frame);
        const float position[3] = {at.x, at.y, at.z};
        MV2CreateBubble(position, nullptr, 0.05f);
    }
}

// The part's second tag goes along with the object and its handle, so parts of one craft differ in
// the third argument. The sideways trail in DriveParts passes 0 there.
void Trail(MV2Object* object, const MV2SubPart& part, TvFrame* frame) {
    if (frame)
        MV2EmitMTrail(reinterpret_cast<uintptr_t>(object), object->handle, part.tags >> 16, 0.5f,
                      TvFrameGetLTM(frame));
}

// One driven part: trail, force and torque, bubble, spin. `spinRate` is the value the spin
// multiplies.
void DrivePart(MV2Object* object, const MV2SubPart& part, const MV2SubPartFrames& frames,
               float value, const TvV3d& push, bool torque, float bubbleScale, float spin) {
    // Values up to 0.002 leave no trail, which keeps an idling part from drawing one while its
    // value decays toward zero.
    if (std::fabs(value) > 0.002f) Trail(object, part, frames.second);
    // A held craft gets no force or torque, but its trail, bubbles and spinning parts still show.
    if (!Held(object)) {
        const TvV3d force = TvV3dScale(push, value);
        Force(object, force);
        if (torque && frames.second) Torque(object, force, WorldPosition(frames.second));
    }
    MaybeBubble(frames.second, std::fabs(value) * bubbleScale);
    if (part.flags & kMV2PartSpin) TurnFrame(frames.second, part.firstAxis, spin);
}

// Puppets get no forces here; their parts are animated from the velocity that arrives with the
// update message. The value is factor times speed squared, so direction drops out: factor 0.5 with
// x 0.3 and z 0.4 gives 0.5 * 0.25 = 0.125. Parts with neither the thrust nor the vertical flag
// are left alone.
void AnimatePuppetParts(MV2Object* object, MV2SubData* data, const MV2SubDefinition* def,
                        const TvV3d* velocity) {
    if (!velocity || !def) return;
    for (int32_t i = 0; i < def->partCount; ++i) {
        const MV2SubPart& part = def->parts[i];
        const MV2SubPartFrames& frames = data->parts[i];
        float value;
        if (part.flags & kMV2PartThrust)
            value = part.factor * (velocity->x * velocity->x + velocity->z * velocity->z);
        else if (part.flags & kMV2PartVertical)
            value = part.factor * velocity->y * velocity->y;
        else
            continue;
        if (std::fabs(value) > 0.002f) Trail(object, part, frames.second);
        MaybeBubble(frames.second, std::fabs(value) * 500.0f);
        if (part.flags & kMV2PartSpin) TurnFrame(frames.second, part.firstAxis, value * 10000.0f);
        // The tilt grows with the vertical value and stops at 90 degrees: 0.05 tilts the frame by
        // 50 degrees, and 0.09 or more by 90.
        if ((part.flags & kMV2PartVertical) && (part.flags & kMV2PartTilt))
            SetFrameRotation(frames.first, part.secondAxis,
                             -std::min(std::fabs(value) * 1000.0f, 90.0f));
    }
}

void Sway(MV2Object* object, MV2SubData* data) {
    float& p = data->swayPhase;
    const float q = p <= 0.5f ? p : p - 1.0f;
    // The cosine reaches zero at q = 0.04, since 0.04 * 39.27 is about pi / 2, so the motion is
    // fastest in the middle and slows at the ends. The added 0.0001 keeps the phase moving there;
    // without it the swing could stall.
    const float move = (std::cos(q * 39.27f) * 0.003f + 0.0001f) * MV2FrameStep();
    if (p <= 0.5f) {
        p -= move;
        if (p < -0.04f) p += 1.0f;
    } else {
        p += move;
        if (p > 1.04f) p -= 1.0f;
    }
    const TvMatrix* m = object->matrix;
    // A sideways force applied one unit above the centre, so it rolls the craft. At the end of a
    // swing it is 0.04 * 0.12 = 0.0048.
    Torque(object, TvV3dScale(m->right, q * 0.12f), TvV3dAdd(m->pos, m->up));
}

// Turns the stored controls into forces in a fixed order: bank and strafe, yaw, pitch, thrust,
// then vertical. A control is used first and multiplied by the medium's drag afterwards, so it
// fades unless messages 5 to 8 or 81 renew it.
void DriveParts(MV2Object* object, MV2SubData* data, const MV2SubDefinition* def) {
    const TvMatrix* root = data->rootMatrix;
    const float drag8 = MV2GetMediumDrag(8);
    const bool held = Held(object);
    // Beyond 5 degrees the tilting parts count as turned to vertical work: the yaw and thrust
    // loops skip them, and the vertical section at the end runs.
    const bool tilted = std::fabs(data->pitchAngle) > 5.0f;
    const bool player = IsPlayer(object);
    const int32_t parts = def ? def->partCount : 0;

    if (!held) {
        // The craft leans into a turn in proportion to both yaw and thrust: yaw 0.04 at thrust 0.5
        // gives 0.02 * 400 = 8. Applied as an upward force one row to the right of the centre, it
        // acts as a roll.
        const float bank = (data->yawRate * data->thrust - 0.0003f * data->strafe) * 400.0f;
        Torque(object, TvV3dScale(root->up, bank), TvV3dAdd(root->pos, root->right));
        Force(object, TvV3dScale(object->matrix->right, data->strafe));
        if (std::fabs(data->strafe) > 0.002f && object->clump)
            if (TpAtomic* atomic = MV2FindRootAtomic(object->clump))
                if (TvFrame* frame = AtomicFrame(atomic))
                    MV2EmitMTrail(reinterpret_cast<uintptr_t>(object), object->handle, 0, 0.5f,
                                  TvFrameGetLTM(frame));
    }
    data->strafe *= drag8;

    for (int32_t i = 0; i < parts; ++i) {
        const MV2SubPart& part = def->parts[i];
        if (!(part.flags & (kMV2PartYaw | kMV2PartReverse))) continue;
        if ((part.flags & kMV2PartTilt) && tilted) continue;
        const MV2SubPartFrames& frames = data->parts[i];
        const float sign = (part.flags & kMV2PartReverse) ? -1.0f : 1.0f;
        const float value = part.factor * data->yawRate * sign;
        // Under direct steering the parts only bubble and spin; the turn itself is made on the
        // matrix after the loop, so a torque here would turn the craft twice.
        if (!held && !data->directSteering && frames.row && frames.second)
            Torque(object, TvV3dScale(*frames.row, value), WorldPosition(frames.second));
        MaybeBubble(frames.second, std::fabs(value) * 50.0f);
        if (part.flags & kMV2PartSpin)
            TurnFrame(frames.second, part.firstAxis, data->yawRate * 1000.0f * sign);
    }
    // Direct steering turns the matrix at once, -200 degrees per unit of yaw rate. With the limit
    // of 0.04 set by message 7 that is at most 8 degrees an update. Otherwise a driven craft has
    // its spin damped instead.
    if (data->directSteering) {
        MV2RotateMatrixInPlace(object->matrix, &object->matrix->up, data->yawRate * -200.0f, 1);
        if (object->clump) TvFrameUpdateObjects(object->clump->frame);
    } else if (data->driven && object->body) {
        object->body->angularVelocity =
            TvV3dScale(object->body->angularVelocity, MV2GetMediumDrag(7));
    }
    data->yawRate *= drag8;

    const int32_t type = TypeOf(object);
    if (type != 96) {
        Torque(object, TvV3dScale(root->up, data->pitchRate), TvV3dAdd(root->pos, root->at));
        // The pitch rate fades here just for the player's craft, type 15 excepted. On other craft
        // it keeps its value from one update to the next.
        if (player && type != 15) data->pitchRate *= drag8;
    }

    for (int32_t i = 0; i < parts; ++i) {
        const MV2SubPart& part = def->parts[i];
        if (!(part.flags & kMV2PartThrust)) continue;
        if ((part.flags & kMV2PartTilt) && tilted) continue;
        const MV2SubPartFrames& frames = data->parts[i];
        const TvV3d push = frames.row ? *frames.row : TvV3d{};
        // The player's craft gets the plain force without the torque, so thrusters mounted off
        // centre don't swing it round; other craft get both.
        DrivePart(object, part, frames, part.factor * data->thrust, push, !player, 500.0f,
                  data->thrust * 10000.0f);
    }
    data->thrust *= drag8;

    // At 5 degrees or less the vertical speed neither acts nor decays, and the pitch angle stays
    // as it is. Both come into play once climb messages push the angle past the limit.
    if (!tilted) return;
    bool vertical = false;
    for (int32_t i = 0; i < parts; ++i) {
        const MV2SubPart& part = def->parts[i];
        if (!(part.flags & kMV2PartVertical)) continue;
        vertical = true;
        const MV2SubPartFrames& frames = data->parts[i];
        DrivePart(object, part, frames, part.factor * data->verticalSpeed, root->up, true,
                  500.0f, data->verticalSpeed * 10000.0f);
        if (part.flags & kMV2PartTilt)
            SetFrameRotation(frames.first, part.secondAxis, -data->pitchAngle);
    }
    // A craft with no vertical part still climbs, using the factor of its first part. The parts
    // test protects both parts[0] and a null definition.
    if (!vertical && !held && parts > 0)
        Force(object, TvV3dScale(root->up, def->parts[0].factor * data->verticalSpeed));
    data->verticalSpeed *= drag8;
    data->pitchAngle *= drag8;
}

// Works on h - y, the depth below the surface. From 0.75 down nothing happens. Puppets and type 84
// take part just when they have a brain record whose first frame has detail 0.
void KeepUnderSurface(MV2Object* object, MV2SubData* data) {
    const bool puppetLike = IsPuppetType(object) || TypeOf(object) == 84;
    if (puppetLike) {
        const auto* brain = static_cast<const MV2SubAIData*>(data->brainData);
        if (!brain || brain->frames[0].common.detail != 0) return;
    }
    TvV3d& pos = object->matrix->pos;
    const float h = MV2GetWaterHeight(&pos);
    if (h - pos.y >= 0.75f) return;
    const float d = h - pos.y;
    if (d >= -0.75f) {
        // The pull is far stronger above the surface than below it: half a unit out of the water
        // gives -0.19, half a unit under gives +0.015, so the craft settles near the surface.
        Force(object, TvV3d{0.0f, d * (d < 0.0f ? 0.38f : 0.03f), 0.0f});
    } else {
        // More than 0.75 above the surface the fall goes straight into the velocity, scaled by the
        // frame step. Game types 3 and 4 add the strong pull as well and cap the height at one
        // unit above the water.
        if (object->body) object->body->velocity.y -= 0.02f * MV2FrameStep();
        if (gMV2GameType == 3 || gMV2GameType == 4) {
            Force(object, TvV3d{0.0f, d * 0.38f, 0.0f});
            pos.y = std::min(pos.y, h + 1.0f);
        }
    }
    data->waterDepth = d;
}

void EngineSound(MV2Object* object, MV2SubData* data, const MV2SubDefinition* def) {
    if (!def) return;
    // Runs after DriveParts in Update, so it reads the controls already reduced by drag. Sideways
    // drive counts for 0.3 and yaw for 0.1 of their size, thrust and vertical speed in full.
    const float drive = std::fabs(data->strafe) * 0.3f + std::fabs(data->yawRate) * 0.1f +
                        std::fabs(data->verticalSpeed) + std::fabs(data->thrust);
    // A craft without a speed runs its engine at the base value.
    int32_t level = def->soundBase;
    if (def->maxSpeed > 0.0f) {
        const float extra = drive * 5525.0f / def->maxSpeed;
        // A tiny maxSpeed can make the quotient too large for an int32_t, and that conversion is
        // undefined, so such values take the maximum directly. Normally, drive 0.5 at maxSpeed 1
        // adds 2762 to the base.
        level = extra < 1e9f ? int32_t(extra) + def->soundBase : def->soundMax;
    }
    level = std::min(level, def->soundMax);
    if (def->soundId < 0 || def->soundId >= kMV2SoundNames) return;
    const bool cockpit = IsPlayer(object) && MV2GetCameraMode() == 1;
    MV2StartObjectSound(object, def->soundId, &data->soundSlot, level,
                        cockpit ? def->soundParamPlayer : def->soundParamOther);
}

void Upright(MV2Object* object, MV2SubData* data) {
    const int32_t type = TypeOf(object);
    const bool player = IsPlayer(object);
    if (type == 96 && player) return;
    // Three ways out: the player's type 96 gets nothing, type 15 and free craft of others get the
    // righting force unless they are puppets, and the rest, the player's craft or a held one, go
    // on to buoyancy.
    if (type == 15 || (!player && !Held(object))) {
        if (!IsPuppetType(object)) MV2ApplyUprightForce(object, &data->rightingOffset);
        return;
    }
    // The current drift keeps the craft from sinking under gravity.
    MV2ApplyBuoyancy(object);
    if (!Held(object)) {
        // Eases the roll back to level: right.y is zero when level, and 0.1 gives a turn of -0.9
        // degrees for a frame step of 1. The correction shrinks along with the lean.
        const float degrees = object->matrix->right.y * -9.0f * MV2FrameStep();
        MV2RotateMatrixInPlace(object->matrix, &kAxisZ, degrees, 1);
        if (object->clump) TvFrameUpdateObjects(object->clump->frame);
    }
}

// Turns the live object into a wreck by swapping its handlers. The private block stays, because
// MV2SinkingWreckHandler reads the wreck fields from it. Energy goes just above zero so the death
// branch in Update isn't met again, and the burning lasts 15000 clock units.
void BecomeWreck(MV2Object* object, MV2SubData* data) {
    object->overrideHandler = nullptr;
    object->typeHandler = MV2SinkingWreckHandler;
    object->energy = 0.001f;
    MV2NotifyObjectScript(object, 13, 0, 0);
    const uint32_t now = MV2GameClock();
    data->wreckNextBurst = now;
    data->wreckEnd = now + 15000;
    data->wreckVertex = 0;
}

// The position is copied first and the effects and debris are made while the object still exists;
// message 4 has to come last. Update returns straight afterwards and doesn't touch the object
// again.
void Die(MV2Object* object) {
    const TvV3d pos = object->matrix->pos;
    const float position[3] = {pos.x, pos.y, pos.z};
    MV2SpawnBubbles(position, object->radius);
    MV2CreateExplosion(position, object->radius * 0.25f, 0.0f, nullptr, 1, 31);
    MV2BreakIntoDebris(object, 0);
    MV2ObjectSendMessage(object, 4, 0, 0);
}

// The mapped atomic's texture coordinates from its vertex normals as the camera sees them.
void MapToCamera(MV2SubData* data) {
    TpGeometry* geometry = data->mappedAtomic ? TpAtomicGetGeometry(data->mappedAtomic) : nullptr;
    if (!geometry || !gMV2MainCamera || !gMV2MainCamera->object.frame) return;
    TpMorphTarget* target = TpGeometryGetMorphTarget(geometry, 0);
    const TvV3d* normals = target ? TpMorphTargetGetNormals(target) : nullptr;
    TpTexCoords* uv = TpGeometryGetTexCoords(geometry);
    const int32_t n = TpGeometryGetNumVertices(geometry);
    // All pointers are checked before the lock, so no path leaves the geometry locked.
    if (!normals || !uv || n <= 0 || !TpGeometryLock(geometry, kTpLockTexCoords)) return;
    const TvMatrix* camera = TvFrameGetLTM(gMV2MainCamera->object.frame);
    const TvMatrix* m = data->rootMatrix;
    // The camera's right and up rows are brought into the model's axes once, so the loop needs two
    // dot products per vertex instead of a matrix transform of each normal. This relies on the
    // root matrix having unit, perpendicular rows.
    const TvV3d right{TvV3dDot(camera->right, m->right), TvV3dDot(camera->right, m->up),
                      TvV3dDot(camera->right, m->at)};
    const TvV3d up{TvV3dDot(camera->up, m->right), TvV3dDot(camera->up, m->up),
                   TvV3dDot(camera->up, m->at)};
    for (int32_t i = 0; i < n; ++i) {
        // Maps a product of -1 to 1 onto 0 to 1; a normal at right angles to the camera's row
        // lands on 0.5. The absolute value catches a result slightly below zero from rounding.
        uv[i].u = std::fabs(TvV3dDot(normals[i], right) * 0.5f + 0.5f);
        uv[i].v = std::fabs(TvV3dDot(normals[i], up) * 0.5f + 0.5f);
    }
    TpGeometryUnlock(geometry);
}

// One tick of the craft. Death is settled first and ends the tick, since the object may be gone by
// then. Then come the parts, the surface, the sound and the righting, and after them the default
// update; weapons and tools get the message last.
intptr_t Update(MV2Object* object, intptr_t p1, intptr_t p2) {
    MV2SubData* data = Data(object);
    const MV2SubDefinition* def = MV2GetSubDefinition(object);
    const bool player = IsPlayer(object);
    MapToCamera(data);
    if (player && !IsPuppetType(object) && !Held(object)) Sway(object, data);
    if (object->energy < 0.0f) {
        // A non-zero answer means the player's craft death has been taken over, so neither the
        // wreck nor the explosion follows. Of the rest, type 4 sinks as a wreck and the others
        // blow up.
        if (MV2TakePlayerCraftDeath(object)) return 1;
        if (TypeOf(object) == 4) {
            BecomeWreck(object, data);
        } else {
            Die(object);
        }
        return 1;
    }
    if (IsPuppetType(object))
        AnimatePuppetParts(object, data, def, reinterpret_cast<const TvV3d*>(p2));
    else
        DriveParts(object, data, def);
    KeepUnderSurface(object, data);
    EngineSound(object, data, def);
    Upright(object, data);
    const intptr_t result = MV2ObjectDefaultHandler(object, 2, p1, p2);
    MV2WeaponsBroadcast(&data->weapons, 2, p1, p2);
    MV2BroadcastToolCommand(data, 2, p1, p2);
    return result;
}

// p2 carries a pointer to a float, not the number itself, and a null one would be read. Callers
// test p2 first.
float Amount(intptr_t p2) {
    return *reinterpret_cast<const float*>(p2);
}

// Raises or lowers angle and vertical speed together, because DriveParts lets the speed act once
// the angle is past 5 degrees. At rate 20 and a frame step of 1 a single call gets there.
void Climb(MV2SubData* data, const MV2SubDefinition* def, bool up, float rate, float step) {
    const float maxSpeed = def ? def->maxSpeed : data->maxSpeed;
    if (up) {
        data->pitchAngle = std::min(data->pitchAngle + rate * MV2FrameStep(), 90.0f);
        data->verticalSpeed = std::min(data->verticalSpeed + step, data->maxSpeed);
    } else {
        data->pitchAngle = std::max(data->pitchAngle - rate * MV2FrameStep(), -90.0f);
        data->verticalSpeed = std::max(data->verticalSpeed - step, -maxSpeed);
    }
}

// The slot message 26 wants for a group given the current slot; -1 when the list lacks them.
int32_t GroupSlot(const MV2WeaponList* list, int32_t group) {
    // Tries the slots in the order given, so each list below is an order of preference.
    auto first = [list](std::initializer_list<int32_t> slots) {
        for (int32_t s : slots)
            if (MV2HasWeapon(list, s)) return s;
        return -1;
    };
    switch (group) {
    case 19: return first({21});
    case 20:
        // Group 20 cycles from 3 to 16 to 26 and back. The current slot stands last in its own
        // list, so it's chosen when the others are missing. With 16 current and just 3 and 16
        // carried, 26 fails and 3 is chosen.
        switch (list->currentWeaponSlot) {
        case 3: return first({16, 26, 3});
        case 16: return first({26, 3, 16});
        case 26: return first({16, 3, 26});
        default: return first({16, 26, 3, 0});
        }
    case 21: return first({5, 7});
    case 22: return first({27, 12});
    case 23: return first({9});
    case 24: return first({10});
    case 53: return first({11});
    case 54: return first({8});
    case 55: return first({23});
    case 56: return first({25});
    default: return -1;
    }
}

intptr_t SelectGroup(MV2Object* object, MV2SubData* data, int32_t group) {
    // The trigger is released before the switch, while the old weapon is still the current one.
    MV2ObjectSendMessage(object, 64, 0, 0);
    MV2WeaponList* list = &data->weapons;
    if (group == 0) {
        if (!list->first) return 0;
        MV2SelectNextWeapon(list);
        return 1;
    }
    const int32_t wanted = GroupSlot(list, group);
    if (wanted < 0) return 0;
    // The records are counted to bound the search: the loop ends after at most one step more than
    // there are weapons, even if stepping doesn't reach the wanted slot.
    int32_t steps = 0, records = 0;
    for (const MV2WeaponRecord* w = list->first; w; w = w->next)
        ++records;
    while (list->currentWeaponSlot != wanted && steps <= records) {
        MV2SelectNextWeapon(list);
        ++steps;
    }
    // Zero also comes back when the wanted slot was already current, the same answer as for a
    // group the craft has no weapon for.
    return steps;
}

// Null when the list is empty or no record has the current slot; message 61 then does nothing.
MV2WeaponRecord* CurrentWeapon(MV2SubData* data) {
    for (MV2WeaponRecord* w = data->weapons.first; w; w = w->next)
        if (w->slot == data->weapons.currentWeaponSlot) return w;
    return nullptr;
}

// Stores the hit point and the dart's three rows measured along the target's axes. The update in
// MV2StunDartHandler turns them back with ToWorld, so the dart moves and turns with its target. A
// hit 2 units along the target's right row is stored as (2, 0, 0).
void DartStick(MV2Object* dart, MV2StunDartData* d, MV2Object* other, const TvV3d& hit) {
    MV2SetObjectRef(&d->stuckTo, other);
    MV2ObjectSendMessage(other, 71, 0, reinterpret_cast<intptr_t>(dart));
    const TvMatrix* om = other->matrix;
    const TvV3d rel = TvV3dSub(hit, om->pos);
    d->offset = {TvV3dDot(rel, om->right), TvV3dDot(rel, om->up), TvV3dDot(rel, om->at)};
    const TvMatrix* m = dart->matrix;
    const TvV3d rows[3] = {m->right, m->up, m->at};
    for (int32_t i = 0; i < 3; ++i)
        d->relative[i] = {TvV3dDot(rows[i], om->right), TvV3dDot(rows[i], om->up),
                          TvV3dDot(rows[i], om->at)};
    if (dart->body) dart->body->velocity = {};
}

// The row of `local` in the frame of `m`, as a world vector.
TvV3d ToWorld(const TvMatrix* m, const TvV3d& local) {
    // Undoes the dot products made in DartStick. The position of `m` isn't added, so callers that
    // want a point add it themselves.
    return TvV3dAdd(TvV3dAdd(TvV3dScale(m->right, local.x), TvV3dScale(m->up, local.y)),
                    TvV3dScale(m->at, local.z));
}

bool CarriesStickClass(const MV2Object* other) {
    if (!other->type) return false;
    const uint32_t word = other->type->words[31];
    // Both bit pairs must be 2, so the top four bits must read 1010: a word starting with hex A
    // passes, one starting with B fails.
    return (word >> 30) == 2 && ((word >> 28) & 3) == 2;
}

} // namespace

// Returns 0 for an empty input or failed allocation. A file that is too short or has no records is
// still accepted and leaves an empty table.
int32_t MV2ParseSubDefinitions(const uint8_t* bytes, size_t size) {
    g_definitions.clear();
    g_loaded = false;
    if (!bytes || size < 1) return 0;
    g_loaded = true;
    if (size < 12) return 1;
    // Read as signed, so a huge stored count turns negative and falls under the test below. That
    // test also keeps the size above the header, without which the subtraction that follows would
    // wrap.
    const int32_t count = int32_t(TvLoadU32(bytes + 8));
    if (count < 1 || size < kMV2SubFileHeaderSize) return 1;
    // Only whole records inside the file are indexed.
    const size_t present = (size - kMV2SubFileHeaderSize) / kMV2SubRecordSize;
    // The smaller of the promised and the present count wins: 40 promised with bytes for 30 and a
    // half gives 30.
    const size_t n = std::min(size_t(count), present);
    try {
        // MV2FindSubDefinition hands out pointers into this vector, so parsing again or freeing
        // the table leaves older pointers dangling.
        g_definitions.resize(n);
    } catch (const std::bad_alloc&) {
        g_loaded = false;
        return 0;
    }
    for (size_t i = 0; i < n; ++i)
        ParseRecord(bytes + kMV2SubFileHeaderSize + i * kMV2SubRecordSize, &g_definitions[i]);
    return 1;
}

// The handlers are registered before the file is opened, so they are in place even if it's
// missing. When opening or reading fails, the parser isn't called and a table loaded earlier
// stays.
int32_t MV2LoadSubDefinitions() {
    MV2RegisterSubmarineHandlers();
    char path[64];
    std::snprintf(path, sizeof path, ".\\%s%s", "DATA\\", "SUBS.DAT");
    TvFileInterface* files = TvEngineGetFileInterface();
    void* f = files && files->open ? files->open(path, "rb") : nullptr;
    if (!f) return 0;
    const long length = files->length(f);
    std::vector<uint8_t> bytes;
    bool ok = length >= 1;
    if (ok) {
        try {
            bytes.resize(size_t(length));
        } catch (const std::bad_alloc&) {
            ok = false;
        }
    }
    // A short read counts as failure, so a partly filled buffer doesn't reach the parser. The file
    // is closed either way.
    if (ok) ok = files->read(bytes.data(), 1, bytes.size(), f) == bytes.size();
    files->close(f);
    return ok ? MV2ParseSubDefinitions(bytes.data(), bytes.size()) : 0;
}

void MV2FreeSubDefinitions() {
    g_definitions.clear();
    g_definitions.shrink_to_fit();
    g_loaded = false;
}

int32_t MV2CountSubDefinitions() {
    return int32_t(g_definitions.size());
}

MV2SubDefinition* MV2FindSubDefinition(const char* name) {
    if (!g_loaded || !name) return nullptr;
    // Upper-cased on a copy: the caller's string is never written.
    char wanted[kMV2SubNameSize + 1];
    size_t n = 0;
    for (; name[n]; ++n) {
        // A name of exactly kMV2SubNameSize characters still fits, as the buffer has one more for
        // the terminator. Only the wanted name is upper-cased, so a stored name must be in upper
        // case to match.
        if (n == size_t(kMV2SubNameSize)) return nullptr; // longer than any stored name
        wanted[n] = char(std::toupper(static_cast<unsigned char>(name[n])));
    }
    wanted[n] = 0;
    for (MV2SubDefinition& d : g_definitions)
        if (std::strcmp(d.name, wanted) == 0) return &d;
    return nullptr;
}

// Reads the definition kept on the object's type. It may be null, and code that uses it has to
// cope with a craft that has none.
MV2SubDefinition* MV2GetSubDefinition(MV2Object* object) {
    return object && object->type ? static_cast<MV2SubDefinition*>(object->type->subDefinition)
                                  : nullptr;
}

intptr_t MV2SubmarineHandler(MV2Object* object, int32_t message, intptr_t p1, intptr_t p2) {
    MV2SubData* data = Data(object);
    // Before the private block exists the one question answered here is message 96, the block's
    // size; everything else goes to the default handler.
    if (!data) {
        if (message == 96 && p2) {
            *reinterpret_cast<intptr_t*>(p2) = sizeof(MV2SubData);
            return 1;
        }
        return MV2ObjectDefaultHandler(object, message, p1, p2);
    }
    const MV2SubDefinition* def = MV2GetSubDefinition(object);
    const float step = MV2FrameStep();
    switch (message) {
    case 2: return Update(object, p1, p2);
    case 3: {
        const intptr_t result = MV2ObjectDefaultHandler(object, 3, p1, p2);
        Create(object);
        return result;
    }
    // Tools, lights, weapons and sound are let go while the object and its block are still there,
    // so the default handler must run last.
    case 4:
        HideTag69(object);
        MV2RemoveAllTools(&data->tools);
        DestroyAttachments(data);
        MV2RemoveAllWeapons(&data->weapons);
        if (def) MV2StopObjectSound(object, def->soundId, &data->soundSlot);
        return MV2ObjectDefaultHandler(object, 4, p1, p2);
    case 5: {
        if (!p2) return 1;
        // Thrust builds up and is capped at maxSpeed in game type 2 and at twice that elsewhere:
        // with maxSpeed 0.5, 0.95 + 0.1 becomes 0.5 or 1.0. The lower bound minThrust is applied
        // last and needs a definition.
        data->thrust += data->acceleration * Amount(p2) * step;
        const float cap = gMV2GameType == 2 ? data->maxSpeed : 2.0f * data->maxSpeed;
        data->thrust = std::min(data->thrust, cap);
        if (def) data->thrust = std::max(data->thrust, def->minThrust);
        return 1;
    }
    case 6: {
        if (!p2) return 1;
        const float amount = Amount(p2);
        // A driven craft without direct steering adds a small share scaled by the frame step;
        // otherwise the amount is added as it is.
        data->pitchRate +=
            data->driven && !data->directSteering ? amount * 0.005f * step : amount;
        // The absolute value keeps the lower bound of the clamp from exceeding the upper, which
        // std::clamp requires. Without a definition the limit is 0 and the rate stays at zero.
        const float limit = def ? def->maxPitchRate : 0.0f;
        data->pitchRate = std::clamp(data->pitchRate, -std::fabs(limit), std::fabs(limit));
        return 1;
    }
    case 7:
        if (!p2) return 1;
        // Direct steering takes the amount as the new rate, other craft add it to the old one.
        // Both are held within 0.04 either way.
        data->yawRate = data->directSteering ? Amount(p2) : data->yawRate + Amount(p2);
        data->yawRate = std::clamp(data->yawRate, -0.04f, 0.04f);
        return 1;
    case 8: {
        bool up;
        float rate = 20.0f, climbStep = data->acceleration;
        if (p2) {
            // The sign picks the direction and the size scales both steps: -0.5 goes down at rate
            // 10 with half the acceleration. Without p2 the direction comes from p1 at full rate.
            const float v = Amount(p2);
            up = v > 0.0f;
            rate = 20.0f * std::fabs(v);
            climbStep = data->acceleration * std::fabs(v);
        } else {
            up = p1 != 0;
        }
        Climb(data, def, up, rate, climbStep);
        return 1;
    }
    case 10: {
        // p1 decides what p2 means: with 2 it's the aim handed to the weapon, otherwise it's where
        // the result of firing is written. Mixing them up would overwrite the aim. With 1 nothing
        // is fired.
        if (p1 == 1) return 0;
        MV2CreationRecord record{};
        record.matrix = object->matrix;
        if (p1 == 2) {
            record.aim = reinterpret_cast<const float*>(p2);
            MV2FireWeapon(&data->weapons, object, &record, nullptr);
            return 1;
        }
        const intptr_t fired = MV2FireWeapon(&data->weapons, object, &record, nullptr);
        if (p2) *reinterpret_cast<intptr_t*>(p2) = fired;
        return 1;
    }
    case 11:
        for (MV2SubAttachmentSlot& slot : data->attachments)
            if (MV2Object* light = MV2GetObjectRef(&slot.object)) {
                if (auto* d = static_cast<MV2LightObjectData*>(light->privateData))
                    d->flags = (d->flags & ~kMV2LightBlinking) | uint32_t(p1 & 1) << 14;
                MV2ObjectSendMessage(light, 11, p1, 0);
            }
        return 1;
    case 14: {
        // The suck-up answers command 13 through its pointer (a held type): it gets a word of
        // its own, never the other object's record, which the answer would overwrite.
        intptr_t held = 0;
        MV2SendToolCommand(object, 5, 13, 0, &held);
        auto* other = reinterpret_cast<MV2Object*>(p2);
        // A non-zero answer from the other object to message 70 ends the matter with 0, and the
        // default handler doesn't get to see message 14.
        if (other && MV2ObjectSendMessage(other, 70, 0, 0)) return 0;
        return MV2ObjectDefaultHandler(object, 14, p1, p2);
    }
    case 21:
        return MV2AddWeapon(&data->weapons, data, def, int32_t(p1), int32_t(p2), object) ? 1 : 0;
    case 22: return MV2RemoveWeapon(&data->weapons, int32_t(p1));
    case 26: return SelectGroup(object, data, int32_t(p1));
    case 27:
        if (p2) *reinterpret_cast<void**>(p2) = data->brainData;
        return 1;
    // Stores the pointer alone. KeepUnderSurface reads it as MV2SubAIData for puppets and type 84,
    // so they need that kind of record here.
    case 28: data->brainData = reinterpret_cast<void*>(p2); return 1;
    case 46: {
        const int32_t r = MV2SelectWeapon(&data->weapons, int32_t(p1));
        if (p2) *reinterpret_cast<intptr_t*>(p2) = r;
        return 1;
    }
    case 48: return MV2AddTool(&data->tools, int32_t(p1), object);
    case 49: return MV2RemoveTool(&data->tools, int32_t(p1));
    case 51: MV2SelectNextTool(&data->tools); return 1;
    case 52: {
        const bool found = MV2FindTool(&data->tools, int32_t(p1)) != nullptr;
        // The current tool changes just when the kind is carried; a failed request leaves the
        // selection as it was and reports 0.
        if (found) data->tools.currentKind = int32_t(p1);
        if (p2) *reinterpret_cast<intptr_t*>(p2) = found ? 1 : 0;
        return 1;
    }
    case 53: {
        // The object the tool made goes out through p2, for the caller to aim.
        MV2Object* made = MV2UseTool(&data->tools, object, 0);
        if (p2) *reinterpret_cast<intptr_t*>(p2) = reinterpret_cast<intptr_t>(made);
        return 1;
    }
    case 59: {
        auto* record = reinterpret_cast<MV2ToolGauge*>(p2);
        if (!record) return 1;
        // The tool fills the gauge itself. If the craft doesn't have it, found is cleared so that
        // the caller doesn't take an old record for an answer.
        if (MV2Tool* tool = MV2FindTool(&data->tools, int32_t(p1)))
            MV2SendToolMessage(tool, 59, 0, p2);
        else
            record->found = 0;
        return 1;
    }
    case 60:
        if (p2)
            *reinterpret_cast<int32_t**>(p2) = MV2QueryWeaponSlot(&data->weapons, int32_t(p1));
        return 1;
    case 61:
        if (MV2WeaponRecord* w = CurrentWeapon(data)) MV2WeaponSendMessage(w, 61, p1, p2);
        return 1;
    case 63: MV2StartSpecialMove(object); return 1;
    case 64: MV2WeaponsTriggerReleased(&data->weapons); return 1;
    // Makes new lights for the attachments whose reference no longer resolves; those still there
    // are left alone.
    case 66:
        if (def)
            for (int32_t i = 0; i < def->attachmentCount; ++i)
                if (!MV2GetObjectRef(&data->attachments[i].object))
                    CreateAttachment(object, data, def, i);
        return 1;
    case 80: return 1;
    case 81: {
        // A positive amount pushes the strafe toward negative, and a message without p2 pushes it
        // the other way. At a frame step of 1, amount 2 gives -0.02, or -0.03 in game type 4,
        // where the limit is wider too.
        float amount = p2 ? -0.01f * Amount(p2) : 0.01f;
        amount *= step;
        float limit = 0.05f;
        if (gMV2GameType == 4) {
            amount *= 1.5f;
            limit = 0.075f;
        }
        data->strafe = std::clamp(data->strafe + amount, -limit, limit);
        return 1;
    }
    case 96:
        if (p2) *reinterpret_cast<intptr_t*>(p2) = sizeof(MV2SubData);
        return 1;
    case 102:
        for (MV2SubAttachmentSlot& slot : data->attachments)
            if (MV2Object* light = MV2GetObjectRef(&slot.object))
                if (auto* d = static_cast<MV2LightObjectData*>(light->privateData)) d->value24 = 0;
        return 1;
    default: return MV2ObjectDefaultHandler(object, message, p1, p2);
    }
}

// Keeps the craft's private block but drops its controls: the messages listed first still go to
// the submarine handler, for release, lights, contacts and queries, and the rest, such as thrust
// and steering, go to the default.
intptr_t MV2SinkingWreckHandler(MV2Object* object, int32_t message, intptr_t p1, intptr_t p2) {
    switch (message) {
    case 2: break;
    case 4:
    case 11:
    case 14:
    case 27:
    case 28:
    case 59:
    case 60:
    case 61:
    case 66:
    case 96: return MV2SubmarineHandler(object, message, p1, p2);
    default: return MV2ObjectDefaultHandler(object, message, p1, p2);
    }
    MV2SubData* data = Data(object);
    // Put back on each update, so damage taken since the last one doesn't add up.
    object->energy = 0.001f;
    MV2ApplyGravity(object);
    const uint32_t now = MV2GameClock();
    // The signed difference holds across a wrap of the clock: end 0xFFFFFFF0 and now 0x10 give 32,
    // which counts as over. From then on the lights are off and just gravity and the default
    // update remain.
    if (!data || int32_t(now - data->wreckEnd) >= 0) {
        MV2SubmarineHandler(object, 11, 0, 0);
        return MV2ObjectDefaultHandler(object, 2, p1, p2);
    }
    const TvMatrix* m = object->matrix;
    // Falls from 1 to 0 over the wreck's time, and is 0.5 with 7500 left. The test above
    // guarantees that the end lies ahead, so the unsigned subtraction doesn't wrap.
    const float f = float(data->wreckEnd - now) / 15000.0f;
    const TvV3d local{1.0f, -0.5f, 0.6f};
    // A downward force beside, below and ahead of the centre, which makes the hull roll and dip as
    // it sinks. It fades with f.
    Torque(object, TvV3d{0.0f, -0.125f * f, 0.0f}, TvV3dAdd(m->pos, ToWorld(m, local)));
    if (int32_t(now - data->wreckNextBurst) > 0) {
        // Bursts thin out with time: 75 apart at the start, 275 halfway and close to 475 at the
        // end. If the schedule is still behind after a long frame it's set to now, so missed
        // bursts don't pile up.
        data->wreckNextBurst += 75 + uint32_t(400.0f * (1.0f - f));
        if (int32_t(data->wreckNextBurst - now) < 0) data->wreckNextBurst = now;
        TpAtomic* root = object->clump ? MV2FindRootAtomic(object->clump) : nullptr;
        TpGeometry* geometry = root ? TpAtomicGetGeometry(root) : nullptr;
        const int32_t vertices = geometry ? TpGeometryGetNumVertices(geometry) : 0;
        TpMorphTarget* target = geometry ? TpGeometryGetMorphTarget(geometry, 0) : nullptr;
        const TvV3d* points = target ? TpMorphTargetGetVertices(target) : nullptr;
        // A root geometry without vertices makes no bursts.
        if (vertices > 0 && points) {
            // The index moves on by a small random step and wraps at the vertex count, so the
            // bursts wander over the hull. The unsigned arithmetic keeps the remainder from being
            // negative.
            data->wreckVertex = int32_t((uint32_t(data->wreckVertex) + MV2RandomBits(15)) %
                                        uint32_t(vertices));
            TvV3d at;
            TvV3dTransformPoints(&at, &points[data->wreckVertex], 1,
                                 TvFrameGetLTM(AtomicFrame(root)));
            const float point[3] = {at.x, at.y, at.z};
            const float up[3] = {0.0f, 1.0f, 0.0f};
            MV2CreateFlak(point, float(500 + MV2RandomBits(1023)) * 0.0033333334f,
                          800 + MV2RandomBits(511), 2);
            MV2CreateSmoke(point, up, 1.5f, 0.075f, uint8_t(192 + MV2RandomBits(63)));
        }
        // Makes the lights fail gradually. With 15000 left the limit is about 1637, above any
        // draw, so they stay on; with 10875 left it's about 511, an even chance; from 9000 down
        // it's zero or less and they stay off.
        const float limit = (float(data->wreckEnd - now) - 9000.0f) * 1023.0f / 3750.0f;
        MV2SubmarineHandler(object, 11, float(MV2RandomBits(1023)) < limit ? 1 : 0, 0);
    }
    return MV2ObjectDefaultHandler(object, 2, p1, p2);
}

intptr_t MV2StunDartHandler(MV2Object* object, int32_t message, intptr_t p1, intptr_t p2) {
    auto* d = static_cast<MV2StunDartData*>(object->privateData);
    if (message == 96) {
        if (p2) *reinterpret_cast<intptr_t*>(p2) = sizeof(MV2StunDartData);
        return 1;
    }
    if (!d) return MV2ObjectDefaultHandler(object, message, p1, p2);
    switch (message) {
    case 2: {
        // Above the surface gravity is applied twice an update; under water this handler adds
        // none.
        if (object->matrix->pos.y > MV2GetWaterHeight(&object->matrix->pos)) {
            MV2ApplyGravity(object);
            MV2ApplyGravity(object);
        }
        // Compared as a signed difference so that a clock wrap does no harm. After message 4 the
        // handler returns at once and leaves the dart alone.
        if (int32_t(MV2GameClock() - d->expiry) > 0) {
            MV2ObjectSendMessage(object, 4, 1, 0);
            return 1;
        }
        // A stuck dart is placed from its target's matrix and skips the default update. If the
        // target goes away the reference gives null, and the dart moves on its own again until it
        // expires.
        if (MV2Object* other = MV2GetObjectRef(&d->stuckTo)) {
            const TvMatrix* om = other->matrix;
            TvMatrix* m = object->matrix;
            m->pos = TvV3dAdd(om->pos, ToWorld(om, d->offset));
            m->right = ToWorld(om, d->relative[0]);
            m->up = ToWorld(om, d->relative[1]);
            m->at = ToWorld(om, d->relative[2]);
            if (object->clump) TvFrameUpdateObjects(object->clump->frame);
            return 1;
        }
        return MV2ObjectDefaultHandler(object, 2, p1, p2);
    }
    case 3: {
        const intptr_t result = MV2ObjectDefaultHandler(object, 3, p1, p2);
        *d = MV2StunDartData{};
        // The block is reset after the default creation, so the expiry has to be set here. The
        // dart lives for 10000 clock units, stuck or not.
        d->expiry = MV2GameClock() + 10000;
        TpAtomic* root = object->clump ? MV2FindRootAtomic(object->clump) : nullptr;
        d->radius = MV2GetBoundingRadius(root);
        MV2ObjectSendMessage(object, 0, 1, 0);
        return result;
    }
    case 12:
        // The velocity passed in is added to half a unit along the dart's forward row, so a dart
        // fired on the move keeps the firer's motion.
        if (p2 && object->body)
            object->body->velocity = TvV3dAdd(*reinterpret_cast<const TvV3d*>(p2),
                                              TvV3dScale(object->matrix->at, 0.5f));
        return 1;
    case 13:
        // Hands out a pointer to the live row, so it changes as the dart turns and lasts only as
        // long as the matrix.
        if (p2) *reinterpret_cast<const TvV3d**>(p2) = &object->matrix->at;
        return 1;
    case 14: {
        auto* other = reinterpret_cast<MV2Object*>(p2);
        // A dart that is already stuck ignores further contacts. So does one that meets its owner,
        // which it would otherwise hit on leaving, or another dart, type 94.
        if (!other || MV2GetObjectRef(&d->stuckTo)) return 0;
        if (other == MV2GetObjectRef(&d->owner) || TypeOf(other) == 94) return 0;
        if (!CarriesStickClass(other)) return 1;
        TpAtomic* atomic = other->clump ? MV2FindRootAtomic(other->clump) : nullptr;
        const TvV3d start = object->matrix->pos;
        const TvV3d velocity = object->body ? object->body->velocity : TvV3d{};
        // Looks ten times the velocity ahead for the exact spot on the target's root atomic. At
        // velocity 0.5 the line is 5 units long, and a fraction of 0.4 puts the hit 2 units ahead.
        // If the line misses, the dart doesn't stick.
        const TvV3d end = TvV3dAdd(start, TvV3dScale(velocity, 10.0f));
        int32_t triangle = 0;
        float fraction = 0.0f;
        if (atomic && MV2IntersectAtomicLine(atomic, &start, &end, &triangle, &fraction))
            DartStick(object, d, other,
                      TvV3dAdd(start, TvV3dScale(TvV3dSub(end, start), fraction)));
        return 0;
    }
    case 15: MV2SetObjectRef(&d->owner, reinterpret_cast<MV2Object*>(p2)); return 1;
    case 16:
        if (p2) *reinterpret_cast<MV2Object**>(p2) = MV2GetObjectRef(&d->owner);
        return 1;
    default: return MV2ObjectDefaultHandler(object, message, p1, p2);
    }
}

intptr_t MV2StunDartWeaponHandler(MV2WeaponRecord* slot, int32_t message, intptr_t p1,
                                  intptr_t p2) {
    if (message == 57) {
        if (auto* icon = reinterpret_cast<MV2ToolIcon*>(p2)) *icon = {47, kHudColour};
        return 0;
    }
    return MV2StandardWeaponHandler(slot, message, p1, p2);
}

int32_t MV2StunDartToolHandler(MV2Tool* tool, int32_t message, intptr_t p1, intptr_t p2) {
    if (message == 57) {
        if (auto* icon = reinterpret_cast<MV2ToolIcon*>(p2)) *icon = {307, kHudColour};
        return 1;
    }
    if (message == 59) {
        auto* gauge = reinterpret_cast<MV2ToolGauge*>(p2);
        if (!gauge || !tool) return 1;
        const int32_t initial = tool->row ? tool->row->initialCharges : 0;
        // Scales the charges left to 0 to 255: 3 of 10 gives 76. The product is made in 64 bits so
        // a large count can't overflow, and a tool without an initial count shows full instead of
        // dividing by zero.
        gauge->level = initial < 1 ? 255 : int32_t(int64_t(tool->charges) * 255 / initial);
        gauge->coloured = 1;
        gauge->colour = 0xFF000000u | kHudColour;
        return 1;
    }
    return MV2DefaultToolHandler(tool, message, p1, p2);
}

void MV2RegisterSubmarineHandlers() {
    // These types share one handler, which tells some of them apart by number. It also tests for
    // types 15, 84 and 96, which aren't in this list.
    for (int32_t type : {0, 1, 4, 44, 51, 56, 67, 70, 79, 80, 81, 103, 328, 329})
        MV2SetObjectTypeHandler(type, MV2SubmarineHandler);
    MV2SetObjectTypeHandler(94, MV2StunDartHandler);
    MV2SetWeaponRowHandler(2, MV2StunDartWeaponHandler);
    MV2SetWeaponRowHandler(3, MV2MissileLauncherHandler);
    MV2SetWeaponRowHandler(16, MV2MissileLauncherHandler);
    MV2SetObjectTypeHandler(378, MV2CruiserHandler);
    MV2SetObjectTypeHandler(69, MV2LightObjectHandler); // the lights craft hang on attachments
    MV2RegisterHeatHandlers();
    MV2RegisterAmbientHandlers();
    MV2RegisterDroneHandlers();
    MV2RegisterPirateHandlers();
    MV2RegisterTurretHandlers();
    MV2RegisterSpiderHandlers();
    MV2RegisterEaterHandlers();
    MV2RegisterRammerHandlers();
    MV2RegisterLeapRampHandlers();
    MV2RegisterSilentMumHandlers();
    MV2RegisterSporeHandlers();
    MV2RegisterEelHandlers();
    MV2RegisterSquidHandlers();
    MV2RegisterSmallMotherHandlers();
    MV2RegisterLevelCreatureHandlers();
}

// A wrecked craft has no pilot: it runs its own type handler only.
intptr_t MV2WreckBrain(MV2Object* object, int32_t message, intptr_t p1, intptr_t p2) {
    // BecomeWreck clears the override handler and installs the sinking one as type handler, so
    // this call leads there. An object without a type handler gets the default.
    if (object->typeHandler) return object->typeHandler(object, message, p1, p2);
    return MV2ObjectDefaultHandler(object, message, p1, p2);
}
