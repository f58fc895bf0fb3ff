/*
 * Drives two spider types that share one handler, one model and one table of animation keys. Each
 * update picks a behaviour from the state in the flags, applies forces and turns, then adds
 * animation time. The key callback, called as keys run out, does the other half of the work: it
 * chains the keys, launches the leap, fires the bolt and moves the state on. Contact messages end
 * drops and somersaults. Since states and key numbers depend on each other, a state change made
 * here normally has to start the matching key too.
 */
#include "game/missions/spider.h"

#include <initializer_list>

#include <algorithm>
#include <cmath>

#include "engine/core/matrix.h"
#include "engine/world/anim.h"
#include "engine/world/clump.h"
#include "game/creatures/animkeys.h"
#include "game/creatures/creatures.h"
#include "game/creatures/creaturemath.h"
#include "game/effects/scorches.h"
#include "game/missions/levelobjects.h"
#include "game/objects/camera.h"
#include "game/objects/clumpdata.h"
#include "game/objects/dynamics.h"
#include "game/objects/objectsounds.h"
#include "game/objects/objectupdate.h"
#include "game/objects/utilities.h"
#include "game/player/playercraft.h"
#include "shell/frametimer.h"

namespace {

constexpr int32_t kBoltType = 146;
constexpr TvV3d kWorldUp{0.0f, 1.0f, 0.0f};

// The frame timer's own reading of the system clock.
uint32_t RealNow() {
    // The cooldown and re-fit times are all taken from this clock; comparing them with
    // MV2GameClock would mix two time bases.
    return gMV2FrameTimer.lastTime;
}
bool Before(uint32_t a, uint32_t b) {
    // Wrap-safe as long as the two times are less than 2^31 ms apart. Equal times do not count as
    // before.
    return int32_t(a - b) < 0;
}

MV2SpiderData* Data(MV2Object* object) {
    return object && object->matrix ? MV2SizedLevelData<MV2SpiderData>(object) : nullptr;
}

void SetState(MV2SpiderData* d, uint32_t state) {
    // The state takes bits 2 to 9 and the other flags are kept: state 3 is stored as 0xC.
    d->flags = (d->flags & ~(0xFFu << 2)) | ((state & 0xFFu) << 2);
}

TpAtomic* Root(MV2Object* object) {
    return object->clump ? MV2FindRootAtomic(object->clump) : nullptr;
}

// Makes `key` current on the spider's root atomic from its start.
void KeyFromStart(MV2Object* spider, int32_t key) {
    if (TpAtomic* root = Root(spider)) {
        TpAnimSequenceAtomicSetCurrentKey(root, key);
        TpAnimSequenceAtomicSetPosition(root, 0.0f);
    }
}

// Tilts the matrix to the up direction v while keeping its heading, using the old right axis as
// the reference. The second cross product makes the three axes perpendicular again. v must not be
// parallel to right, or the first product is zero.
void SetUp(TvMatrix* m, const TvV3d& v) {
    m->up = MV2Unit(v);
    m->at = MV2Unit(TvV3dCross(m->right, m->up));
    m->right = MV2Unit(TvV3dCross(m->up, m->at));
}

void Turn(TvMatrix* m, float degrees) {
    const TvV3d up = m->up;
    MV2RotateMatrixInPlace(m, &up, degrees, 1);
}

// Applies gravity several times in one frame, which makes the spider fall faster than an ordinary
// object.
void Gravity(MV2Object* o, int32_t times) {
    for (int32_t i = 0; i < times; i++)
        MV2ApplyGravity(o);
}

void Push(MV2Object* o, const TvV3d& force) {
    if (o->body) MV2AddForce(o, &force);
}

void StopSpin(MV2Object* o) {
    if (o->body) o->body->angularVelocity = {0.0f, 0.0f, 0.0f};
}

void Sound(MV2Object* o, const char* name) {
    MV2PlaySoundAt(&o->matrix->pos, 1.0f, MV2CreatureSound(name), 0, 0, 0);
}

// ---------------------------------------------------------------------------------------------
// Keys

struct KeyPair {
    uint16_t start, end;
};
// Keys 21 to 30, set one by one.
constexpr KeyPair kSingleKeys[10] = {{3, 2},  {7, 6}, {8, 2}, {13, 3}, {5, 6},
                                     {7, 5},  {3, 8}, {3, 0}, {13, 0}, {8, 24}};

bool HasKeyTable(TpGeometry* g) {
    // The table counts as present only with this callback and exactly the expected number of keys:
    // the last index exists and the one after it does not.
    return TpAnimSequenceGeometryGetCallBack(g) == MV2CrawlingSpiderKeyCallBack &&
           TpAnimSequenceGeometryGetKey(g, kMV2MissionSpiderKeys - 1) &&
           !TpAnimSequenceGeometryGetKey(g, kMV2MissionSpiderKeys);
}

bool BuildKeyTable(TpGeometry* g) {
    if (!TpAnimSequenceGeometryCreateKeys(g, kMV2MissionSpiderKeys)) return false;
    int32_t index = 0;
    // The chains add 2, 3, 2, 5 and 9 keys, which take indices 0 to 20, so the single keys begin
    // at 21. The callback and the KeyFromStart calls use these indices as plain numbers; adding or
    // reordering a chain shifts them all.
    const int32_t chains[5][2] = {{0, 2}, {3, 6}, {5, 3}, {8, 13}, {14, 23}};
    for (const auto& c : chains)
        MV2GeometryAddLinkChain(g, &index, c[0], c[1]);
    for (const KeyPair& k : kSingleKeys)
        if (!TpAnimSequenceGeometrySetKey(g, index++, k.end, k.start, 1.0f)) return false;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Moves

void Leap(MV2Object* spider, MV2SpiderData* d) {
    MV2Object* player = MV2GetPlayerObject();
    if (!player || !player->matrix) return;
    TvMatrix* m = spider->matrix;
    const TvV3d to = MV2Unit(TvV3dSub(player->matrix->pos, m->pos));
    m->at = to;
    m->right = MV2Unit(TvV3dCross(m->at, kWorldUp));
    m->up = MV2Unit(TvV3dCross(m->at, m->right));
    const float step = MV2FrameStep();
    // Dividing by the frame step makes force times step 10 at any frame rate: a step of 0.5 gives
    // a force of 20. A zero step gives no push.
    if (step > 0.0f) Push(spider, TvV3dScale(to, 10.0f / step));
    d->animRate = 0.5f;
}

void Spit(MV2Object* spider) {
    MV2Object* player = MV2GetPlayerObject();
    if (!player || !player->matrix) return;
    const TvMatrix* m = spider->matrix;
    const TvV3d mouth{0.0f, 0.3f, -1.0f};
    TvV3d s;
    TvV3dTransformVectors(&s, &mouth, 1, m);
    s = TvV3dAdd(s, m->pos);
    // Tested from the mouth, so no bolt is made when the world blocks the shot. The spitting
    // animation carries on and the cooldown stays spent.
    if (!MV2HasLineOfSight(MV2World, &s, &player->matrix->pos, spider, player)) return;
    const MV2Point3 at = MV2Point(s);
    MV2Object* bolt = MV2CreateObject(kBoltType, at.v, nullptr);
    if (!bolt) return;
    MV2ObjectSendMessage(bolt, 15, 0, reinterpret_cast<intptr_t>(spider));
    const float thrust = 0.02f;
    MV2ObjectSendMessage(bolt, 73, 0, reinterpret_cast<intptr_t>(&thrust));
    Sound(spider, "SPIDERSPIT");
    if (!bolt->matrix) return;
    TvMatrix* b = bolt->matrix;
    // The bolt is aimed along the line from the spider's centre to the player, although it starts
    // at the mouth. World up is only a helper for finding right; the last product replaces it with
    // an up perpendicular to the aim.
    b->at = MV2Unit(TvV3dSub(player->matrix->pos, m->pos));
    b->up = kWorldUp;
    b->right = MV2Unit(TvV3dCross(b->up, b->at));
    b->up = MV2Unit(TvV3dCross(b->at, b->right));
    MV2ObjectMoved(bolt);
}

// The ground probes and re-fit of a walking spider.
void Walk(MV2Object* spider, MV2SpiderData* d, float* anim) {
    // Update sets this flag at the start of every frame, so message 75 answers 0 for the unpinned
    // type only after a frame in which it walked.
    d->flags &= ~kMV2SpiderLandTest;
    TvMatrix* m = spider->matrix;
    Push(spider, TvV3dScale(m->at, 0.1f));
    // The animation follows the forward speed, so the legs keep pace with the ground: a speed of
    // 0.05 gives 0.5.
    if (spider->body) *anim = 10.0f * TvV3dDot(m->at, spider->body->velocity);
    const TvV3d p = m->pos, r = m->right, a = m->at, u = m->up;
    // The probes start half a unit out at front right, back right and back left, and run one unit
    // down the spider's own up axis. In this order, contact 0 minus 1 points along at and contact
    // 1 minus 2 along right, which the fit below relies on.
    const TvV3d starts[3] = {TvV3dAdd(p, TvV3dScale(TvV3dAdd(a, r), 0.5f)),
                             TvV3dAdd(p, TvV3dScale(TvV3dSub(r, a), 0.5f)),
                             TvV3dSub(p, TvV3dScale(TvV3dAdd(a, r), 0.5f))};
    TvV3d contact[3];
    float t[3];
    bool miss = false;
    for (int32_t i = 0; i < 3; i++) {
        const TvV3d end = TvV3dSub(starts[i], u);
        t[i] = 0.0f;
        if (!MV2IntersectWorldLine(MV2World, &starts[i], &end, nullptr, &t[i])) {
            t[i] = 0.0f;
            miss = true;
        }
        contact[i] = TvV3dSub(starts[i], TvV3dScale(u, t[i]));
    }
    if (!miss) {
        const TvV3d ahead = TvV3dAdd(p, a);
        float f = 1.0f;
        // A surface less than one unit ahead counts as a miss, so the spider fits itself to nearby
        // triangles and can climb instead of walking into a wall.
        if (MV2IntersectWorldLine(MV2World, &p, &ahead, nullptr, &f) && f < 1.0f) miss = true;
    }
    const uint32_t now = RealNow();
    if (Before(d->refitTime, now) && !miss) {
        m->at = MV2Unit(TvV3dSub(contact[0], contact[1]));
        // Left at its own length because it only feeds the cross product; right is rebuilt as a
        // unit vector two lines down.
        m->right = TvV3dSub(contact[1], contact[2]);
        m->up = MV2Unit(TvV3dCross(m->at, m->right));
        m->right = MV2Unit(TvV3dCross(m->up, m->at));
        const float deepest = std::max({t[0], t[1], t[2]});
        // Puts the centre one radius above the lowest contact. With a radius of 0.5 and a deepest
        // probe of 0.7, it moves 0.2 down along up.
        m->pos = TvV3dAdd(m->pos, TvV3dScale(m->up, spider->radius - deepest));
        return;
    }
    d->refitTime = now + 100;
    MV2TriangleHit hits[4];
    // Used at edges and corners, where the probes give no plane: the normals of up to four nearby
    // triangles are added and SetUp normalises the sum. With no triangle in reach the pose is left
    // alone.
    const int32_t n = MV2GetFacingTrianglesInSphere(MV2World, &m->pos, d->radius * 0.65f, 4, hits);
    if (n <= 0) return;
    TvV3d sum{0.0f, 0.0f, 0.0f};
    for (int32_t i = 0; i < n; i++)
        sum = TvV3dAdd(sum, hits[i].normal);
    SetUp(m, sum);
    const TvV3d below = TvV3dSub(m->pos, m->up);
    float f = 0.0f;
    if (MV2IntersectWorldLine(MV2World, &m->pos, &below, nullptr, &f))
        m->pos = TvV3dAdd(TvV3dSub(m->pos, TvV3dScale(m->up, f)), TvV3dScale(m->up, spider->radius));
}

void HomeSteer(MV2Object* spider, MV2SpiderData* d) {
    // This vector points away from home, while the one Crawl turns by points at the player. Both
    // use a negative factor, so the two turns work in opposite senses; keep that in mind before
    // changing a sign.
    TvV3d h = TvV3dSub(spider->matrix->pos, d->home);
    const float length = MV2Normalise(&h);
    // The steering grows with distance and is full at 1 / pull units. With a pull of 0.1 it is
    // half strength at 5 units and full from 10, at most 2 degrees a frame.
    const float k = std::min(1.0f, length * d->pull);
    Turn(spider->matrix, -2.0f * k * TvV3dDot(spider->matrix->right, h));
}

void Crawl(MV2Object* spider, MV2SpiderData* d, MV2Object* player, float* anim) {
    TvMatrix* m = spider->matrix;
    const bool pinned = MV2TypeOf(spider) == kMV2PinnedSpiderType;
    MV2TriangleHit hit;
    // With no surface in reach the spider has lost its footing, so it falls and does nothing else
    // this frame.
    if (MV2GetFacingTrianglesInSphere(MV2World, &m->pos, d->radius * 0.65f, 1, &hit) <= 0) {
        Gravity(spider, 3);
        *anim = 0.1f * MV2FrameStep();
        return;
    }
    TvV3d to = TvV3dSub(player->matrix->pos, m->pos);
    const float dist = MV2Normalise(&to);
    const uint32_t now = RealNow();
    if (dist < 3.5f) {
        Turn(m, -10.0f * TvV3dDot(m->right, to));
        // Adds to the equal push inside Walk, so a spider this close moves with twice the usual
        // force.
        Push(spider, TvV3dScale(m->at, 0.1f));
        Walk(spider, d, anim);
        return;
    }
    // The band from 3.5 to 5 units is where the spider crouches. Crouch leaves that state by the
    // same two limits, so change them together or the spider will flip between the states.
    if (dist < 5.0f) {
        SetState(d, kMV2SpiderCrouching);
        KeyFromStart(spider, 0);
        if (spider->body) spider->body->velocity = {0.0f, 0.0f, 0.0f};
        Walk(spider, d, anim);
        return;
    }
    bool lineCheck = pinned;
    if (d->flags & kMV2SpiderArmed) {
        const float a = TvV3dDot(m->right, to);
        Turn(m, -10.0f * a);
        *anim = std::fabs(a) * MV2FrameStep();
        // Below 0.1 the player is within about 6 degrees of the plane through at and up, which is
        // near enough to fire. The cooldown starts here, while the bolt itself leaves later, at
        // the end of key 18.
        if (std::fabs(a) < 0.1f) {
            d->cooldown = now + (pinned ? 2500u : 5000u);
            SetState(d, kMV2SpiderSpitting);
            KeyFromStart(spider, 12);
            d->flags &= ~kMV2SpiderArmed;
            lineCheck = false;
        }
    } else if (Before(d->cooldown, now) && dist < (pinned ? 20.0f : 10.0f)) {
        // Arming only starts the aiming; the turn and the shot follow from the next frame on.
        d->flags |= kMV2SpiderArmed;
    }
    if (lineCheck) {
        // A pinned spider stands still while nothing in the world lies between it and the player,
        // and walks on when the view is blocked. The frame in which it begins to spit skips this
        // test.
        if (!MV2IntersectWorldLine(MV2World, &m->pos, &player->matrix->pos, nullptr, nullptr))
            return;
    }
    HomeSteer(spider, d);
    Walk(spider, d, anim);
}

void Crouch(MV2Object* spider, MV2SpiderData* d, MV2Object* player, float* anim) {
    const float dist = MV2Length(TvV3dSub(player->matrix->pos, spider->matrix->pos));
    if (dist > 5.0f || dist < 3.5f) {
        SetState(d, kMV2SpiderCrawling);
        // Key 7 is the first of the walking loop, 7 to 11.
        KeyFromStart(spider, 7);
    } else if (MV2TypeOf(spider) == kMV2SpiderType && Before(d->cooldown, RealNow())) {
        // Only the unpinned type leaps, at most once in two seconds. The next Update turns this
        // state into the leap proper.
        d->cooldown = RealNow() + 2000;
        SetState(d, kMV2SpiderLeapStart);
    }
    *anim = 0.1f * MV2FrameStep();
}

void Somersault(MV2Object* spider, MV2SpiderData* d) {
    TvMatrix* m = spider->matrix;
    if (!(d->flags & kMV2SpiderFlipped)) {
        const TvV3d force = TvV3dScale(m->up, 2.0f);
        const TvV3d point = TvV3dAdd(m->pos, m->at);
        if (spider->body) MV2AddTorque(spider, &force, &point);
        // flipAxis is the up axis saved when the somersault began. A dot product below -0.5 means
        // at is now more than 120 degrees from it, so the flip is done: the spin stops and the
        // walking key is set, but the state holds until a landing or a bite.
        if (TvV3dDot(m->at, d->flipAxis) < -0.5f) {
            d->flags |= kMV2SpiderFlipped;
            KeyFromStart(spider, 7);
            StopSpin(spider);
        }
    }
    Gravity(spider, 6);
}

// Plane constraint of type 396: onto the plane, standing on it.
void Pin(MV2Object* spider, MV2SpiderData* d, bool turnUp) {
    TvMatrix* m = spider->matrix;
    // s is how far the spider is above its resting height. At 1.4 above the plane with a type
    // radius of 0.5, s is 0.9 and it ends up 0.5 above. Movement along the plane is kept.
    const float s = TvV3dDot(d->planeNormal, TvV3dSub(m->pos, d->planePoint)) - MV2TypeRadius(spider);
    m->pos = TvV3dSub(m->pos, TvV3dScale(d->planeNormal, s));
    if (turnUp) SetUp(m, d->planeNormal);
}

void Leash(MV2Object* spider, MV2SpiderData* d) {
    TvMatrix* m = spider->matrix;
    TvV3d away = TvV3dSub(m->pos, d->home);
    // Past 5 units from home the spider is put back on that limit and turned a little, so that it
    // does not keep pressing against it.
    if (MV2Length(away) > 5.0f) {
        MV2Normalise(&away);
        m->pos = TvV3dAdd(d->home, TvV3dScale(away, 5.0f));
        const TvV3d up = m->up;
        MV2RotateMatrixInPlace(m, &up, 3.0f * MV2FrameStep(), 2);
    }
    // Has to come last, because pulling the spider back toward home can take it off the plane.
    Pin(spider, d, true);
}

intptr_t Update(MV2Object* spider, MV2SpiderData* d) {
    // The default handler has just run and may have ended the spider, so this is checked before
    // the level data is touched.
    if (!MV2ObjectHandleAlive(spider->handle) || !spider->matrix) return 1;
    d->flags |= kMV2SpiderLandTest;
    MV2Object* player = MV2GetPlayerObject();
    if (!player || !player->matrix) return 1;
    const float step = MV2FrameStep();
    float anim = 0.0f;
    switch (MV2SpiderStateOf(d)) {
    case kMV2SpiderSpitting: anim = 0.4f * step; break;
    case kMV2SpiderCrawling: Crawl(spider, d, player, &anim); break;
    case kMV2SpiderCrouching: Crouch(spider, d, player, &anim); break;
    case kMV2SpiderLeaping:
    case kMV2SpiderLanding: anim = d->animRate * step; break;
    case kMV2SpiderSomersault: Somersault(spider, d); break;
    case kMV2SpiderDropping: {
        const TvV3d offset{0.0f, 50.0f, 0.0f};
        if (spider->body) MV2ApplyUprightForce(spider, &offset);
        Gravity(spider, 3);
        anim = 0.4f * step;
        break;
    }
    case kMV2SpiderLeapStart:
        // This state lasts one frame. The leap begins slowly at rate 0.1, and Leap raises the rate
        // to 0.5 when key 3 ends.
        KeyFromStart(spider, 2);
        d->animRate = 0.1f;
        SetState(d, kMV2SpiderLeaping);
        d->flags &= ~kMV2SpiderFlipped;
        break;
    default: break;
    }
    if (MV2TypeOf(spider) == kMV2PinnedSpiderType) Leash(spider, d);
    // The key callback runs from here, so it may change the state, push the spider or create a
    // bolt after the switch has finished.
    if (anim != 0.0f && spider->clump) MV2AddAnimTime(spider->clump, anim);
    MV2ObjectMoved(spider);
    return 1;
}

intptr_t Create(MV2Object* spider, intptr_t p1, intptr_t p2) {
    if (!MV2ObjectDefaultHandler(spider, 3, p1, p2)) return 0;
    MV2SpiderData* d = Data(spider);
    TpAtomic* root = Root(spider);
    TpGeometry* g = root ? TpAtomicGetGeometry(root) : nullptr;
    if (!d || !g) return 0;
    // The table is built once per geometry; the types share their model's geometry.
    if (!HasKeyTable(g)) {
        // The callback is set before the keys because HasKeyTable looks for both.
        if (!TpAnimSequenceGeometrySetCallBack(g, MV2CrawlingSpiderKeyCallBack)) return 0;
        if (!BuildKeyTable(g)) return 0;
    }
    *d = MV2SpiderData{};
    SetState(d, kMV2SpiderDropping);
    d->radius = MV2GetBoundingRadius(root);
    d->flags |= kMV2SpiderLandTest;
    d->refitTime = RealNow();
    d->home = spider->matrix->pos;
    const bool pinned = MV2TypeOf(spider) == kMV2PinnedSpiderType;
    // Full steering toward home at 5 units for the pinned type, which matches its leash, and at 10
    // for the other. Message 79 can replace this.
    d->pull = pinned ? 0.2f : 0.1f;
    KeyFromStart(spider, 7);
    if (pinned) {
        // A pinned spider skips the drop and starts walking, held on the plane of a triangle found
        // within one unit.
        SetState(d, kMV2SpiderCrawling);
        MV2TriangleHit hit;
        if (MV2GetTrianglesInSphere(MV2World, &spider->matrix->pos, 1.0f, 1, &hit) > 0) {
            d->planeNormal = hit.normal;
            d->planePoint = hit.point;
            Pin(spider, d, false);
            MV2ObjectMoved(spider);
        } else {
            // With no triangle near, a level plane through the starting point is used, and Leash
            // later raises the spider one type radius above it.
            d->planeNormal = kWorldUp;
            d->planePoint = spider->matrix->pos;
        }
    }
    return 1;
}

void Land(MV2Object* spider, MV2SpiderData* d) {
    const uint32_t state = MV2SpiderStateOf(d);
    // Contacts in other states are ignored; otherwise each touch of the ground while walking would
    // restart the landing.
    if (state != kMV2SpiderDropping && state != kMV2SpiderSomersault) return;
    Sound(spider, "SPIDERLAND");
    KeyFromStart(spider, 5);
    SetState(d, kMV2SpiderLanding);
    // Without a contact normal the spider keeps its present tilt.
    if (const TvV3d* normal = MV2GetContactNormal()) SetUp(spider->matrix, *normal);
    StopSpin(spider);
    d->animRate = 0.1f;
}

void Bite(MV2Object* spider, MV2SpiderData* d, MV2Object* other) {
    if (!other || other != MV2GetPlayerObject() || MV2SpiderStateOf(d) != kMV2SpiderSomersault)
        return;
    other->energy -= 10.0f;
    d->flags |= kMV2SpiderFlipped;
    StopSpin(spider);
    // Leaving the somersault state limits a leap to one bite, since this function acts in no other
    // state.
    SetState(d, kMV2SpiderCrawling);
    KeyFromStart(spider, 7);
    SetUp(spider->matrix, kWorldUp);
}

intptr_t BuildModel(MV2Object* spider) {
    if (spider->clump) return 1;
    // Both types clone the model of kMV2SpiderType, loading it on first need. A result of 0 means
    // there is no model.
    MV2ObjectType* type = MV2GetObjectType(kMV2SpiderType);
    if (!type) return 0;
    if (!(type->words[7] & kMV2TypeModelLoaded) && !MV2LoadObjectTypeModel(type)) return 0;
    if (!type->model) return 0;
    spider->clump = TpClumpClone(type->model);
    return reinterpret_cast<intptr_t>(spider->clump);
}

intptr_t Default(MV2Object* o, int32_t message, intptr_t p1, intptr_t p2) {
    return MV2ObjectDefaultHandler(o, message, p1, p2) ? 1 : 0;
}

} // namespace

int32_t MV2GeometryAddLinkChain(TpGeometry* geometry, int32_t* index, int32_t first, int32_t last) {
    const int32_t step = first <= last ? 1 : -1;
    // Adds one key per step from first to last, in either direction, and leaves index at the next
    // free key. From 5 to 3 it adds the keys 5 to 4 and 4 to 3; equal ends add nothing.
    for (int32_t target = first; target != last; target += step) {
        TpAnimSequenceGeometrySetKey(geometry, *index, uint16_t(target + step), uint16_t(target),
                                     1.0f);
        ++*index;
    }
    return 1;
}

float MV2CrawlingSpiderKeyCallBack(TpAtomic* atomic, float position) {
    const int32_t k = TpAnimSequenceAtomicGetCurrentKeyIndex(atomic);
    if (k < 0) {
        TpAnimSequenceAtomicSetCurrentKey(atomic, 0);
        return 0.0f;
    }
    MV2Object* spider = MV2AtomicObject(atomic);
    MV2SpiderData* d = Data(spider);
    auto next = [&](int32_t key) {
        TpAnimSequenceAtomicSetCurrentKey(atomic, key);
        // Keys last 1.0, so the overshoot carries into the next one: a position of 1.2 continues
        // at 0.2 and the motion stays even.
        return position - 1.0f;
    };
    auto fromStart = [&](int32_t key) {
        if (spider) KeyFromStart(spider, key);
        return 0.0f;
    };
    switch (k) {
    case 0: return next(1);
    case 1: return next(0);
    case 2: return next(3);
    case 3:
        // The jump comes at the end of the wind-up, keys 2 and 3.
        if (spider && d) Leap(spider, d);
        return next(4);
    case 4:
        if (d) {
            SetState(d, kMV2SpiderSomersault);
            d->flipAxis = spider->matrix->up;
        }
        // Key 22 has no successor, so it repeats until Somersault, Land or Bite sets another key.
        return next(22);
    case 5: return next(6);
    case 6:
        if (d) SetState(d, kMV2SpiderCrouching);
        return next(28);
    case 11:
    case 23: return next(7);
    case 18:
        if (spider && d) Spit(spider);
        return next(19);
    case 20: return fromStart(30);
    case 28: return next(0);
    case 30:
        if (d) SetState(d, kMV2SpiderCrawling);
        return fromStart(7);
    default:
        // Steps through the walking keys and the spitting keys. Key 18 has its own case above
        // because the bolt is fired there.
        if ((k >= 7 && k <= 10) || (k >= 12 && k <= 19)) return next(k + 1);
        return 0.0f; // plays the same key again
    }
}

intptr_t MV2CrawlingSpiderHandler(MV2Object* object, int32_t message, intptr_t p1, intptr_t p2) {
    switch (message) {
    // These messages are answered before the level data is looked up: Create has to run the
    // default handler first, and the size and model requests do not need the data.
    case 3: return Create(object, p1, p2);
    case 80: return 1;
    case 96: return MV2AnswerSize(p2, sizeof(MV2SpiderData));
    case 98: return BuildModel(object);
    default: break;
    }
    MV2SpiderData* d = Data(object);
    if (!d) return message == 14 ? 1 : Default(object, message, p1, p2);
    switch (message) {
    case 2:
        MV2ApplyBuoyancy(object);
        if (object->energy <= 0.0f) {
            MV2CreateDebris(object);
            const MV2Point3 at = MV2Point(object->matrix->pos);
            MV2AddScorch(at.v, object->radius * 1.5f, 2);
            // Sent last, after the debris and the scorch have used the spider's position and
            // radius. Update is skipped for a dead spider.
            MV2ObjectSendMessage(object, 4, 0, 0);
            return 1;
        }
        if (!MV2ObjectDefaultHandler(object, 2, p1, p2)) return 0;
        return Update(object, d);
    case 14: Bite(object, d, reinterpret_cast<MV2Object*>(p2)); return 1;
    case 18: Land(object, d); break;
    case 33:
        // Moves the centre used by both the steering and the leash; the plane of a pinned spider
        // stays as it was.
        if (p2) d->home = *reinterpret_cast<const TvV3d*>(p2);
        break;
    case 75:
        return MV2TypeOf(object) == kMV2PinnedSpiderType ? 1 : (d->flags & kMV2SpiderLandTest ? 1 : 0);
    case 79:
        if (p2) {
            // The value is the distance at which homing reaches full strength: 20 gives a pull of
            // 0.05. The spawner sends its parameter with this message, so it can set how far its
            // spiders roam.
            const float v = *reinterpret_cast<const float*>(p2);
            // A pull of 0 or less (or none at all) leaves the factor as it is.
            if (v > 0.0f && std::isfinite(v)) d->pull = 1.0f / v;
        }
        break;
    default: break;
    }
    return Default(object, message, p1, p2);
}

void MV2RegisterCrawlingSpiderHandlers() {
    // One handler serves both types; the code tells them apart with MV2TypeOf.
    for (int32_t type : {kMV2SpiderType, kMV2PinnedSpiderType})
        MV2SetObjectTypeHandler(type, MV2CrawlingSpiderHandler);
}
