/*
 * Runs the production of the mining sites: part health decides how fast each site's stock grows,
 * and a large enough stock calls a drone to carry a load away. Everything lives in gMV2Mining,
 * which loading fills from a data file and linking ties to world objects by script id; updates do
 * nothing until a load has succeeded. A site's state goes from 0 (free) to 1 (drone called), 2
 * (docked), 4 (loading) and 3 (leaving). The update makes the call and ends the loading, while the
 * station functions at the end of the file make the other moves. Damaged parts get repair drones
 * along the way.
 */
#include "game/missions/mining.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "engine/core/engine.h"
#include "engine/core/file_interface.h"
#include "engine/core/matrix.h"
#include "engine/world/random.h"
#include "game/creatures/subai.h"
#include "game/missions/city.h"
#include "game/objects/levels.h"
#include "game/objects/levelswitch.h"
#include "game/objects/objecttypes.h"
#include "shell/bytes.h"
#include "shell/frametimer.h"

MV2Mining gMV2Mining = {};

namespace {

constexpr int32_t kCargoType = 45;
constexpr float kRepairBelow = 0.7f;
// Part outputs below this share drop to zero, so a badly damaged part stops its line instead of
// slowing it.
constexpr float kOutputFloor = 0.2f;
// Half an hour in milliseconds: a site's rate is what it produces in that time at full factor.
constexpr float kProductionTime = 1800000.0f;

// The part ids of the four sites: output, middle, base 0, base 1, main, station, and each
// part's two warning lights.
struct SiteIds {
    int32_t output, outputLights[2];
    int32_t middle, middleLights[2];
    int32_t base[2], baseLights[2];
    int32_t main, mainLights[2];
    int32_t station;
    int32_t baseCount;
    uint32_t cargoClass;
};
// An id of zero means the part or light does not exist. The last site uses this for its missing
// middle, second base and lights.
constexpr SiteIds kSites[kMV2MiningSites] = {
    {0x20026, {0x20057, 0x20058}, 0x20022, {0x20052, 0x20053}, {0x20024, 0x20025}, {0x20056, 0x20059},
     0x20023, {0x20054, 0x20055}, 0x20021, 2, 3},
    {0x2002C, {0x20035, 0x20034}, 0x2002F, {0x2000E, 0x20011}, {0x20030, 0x20031}, {0x20051, 0x20012},
     0x2002D, {0x2004F, 0x20050}, 0x2002E, 2, 1},
    {0x20033, {0x20008, 0x20009}, 0x20032, {0x2000A, 0x2000B}, {0x20037, 0x2001B}, {0x2000C, 0x2000D},
     0x20036, {0x20006, 0x20007}, 0x20038, 2, 2},
    {0x2003B, {0, 0}, 0, {0, 0}, {0x2003A, 0}, {0, 0}, 0x20039, {0, 0}, 0x2003C, 1, 7},
};

void SetLight(MV2MiningLight& light, int32_t id, float threshold) {
    light = {};
    light.id = id;
    light.threshold = threshold;
}

void SetPart(MV2MiningPart& part, int32_t id, int32_t light0, int32_t light1) {
    part = {};
    part.id = id;
    // The first light comes on below half health and the second below a fifth, so two lights show
    // serious damage.
    SetLight(part.lights[0], light0, 0.5f);
    SetLight(part.lights[1], light1, 0.2f);
}

// The sites' fixed make-up, with the figures still to come from the file.
void BuildSites() {
    for (int32_t i = 0; i < kMV2MiningSites; ++i) {
        const SiteIds& ids = kSites[i];
        MV2MiningSite& s = gMV2Mining.sites[i];
        // Clearing the site also drops its object references, so Link must run after this.
        s = {};
        s.siteWord = 0x40u + uint32_t(i);
        s.baseCount = ids.baseCount;
        s.cargoClass = ids.cargoClass;
        SetPart(s.parts[kMV2MiningOutput], ids.output, ids.outputLights[0], ids.outputLights[1]);
        SetPart(s.parts[kMV2MiningMiddle], ids.middle, ids.middleLights[0], ids.middleLights[1]);
        // Each base has a single light; the zero id makes UpdateLights pass over the second.
        SetPart(s.parts[kMV2MiningBase0], ids.base[0], ids.baseLights[0], 0);
        SetPart(s.parts[kMV2MiningBase0 + 1], ids.base[1], ids.baseLights[1], 0);
        SetPart(s.parts[kMV2MiningMain], ids.main, ids.mainLights[0], ids.mainLights[1]);
        SetPart(s.parts[kMV2MiningStation], ids.station, 0, 0);
    }
}

float ReadF32(const uint8_t* p) {
    const uint32_t bits = MV2ReadU32(p);
    float v;
    // Copying the bits avoids reading a float through a byte pointer that may not be aligned for
    // it.
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

MV2Object* PartObject(MV2MiningPart& part) {
    return part.id ? MV2GetObjectRef(&part.object) : nullptr;
}

bool SiteIndexOk(int32_t site) {
    return site >= 0 && site < kMV2MiningSites;
}

// The site whose station is the object, or null.
MV2MiningSite* SiteOfStation(MV2Object* station, int32_t* index = nullptr) {
    // An unlinked station also reads as null, so without this test a null argument would match
    // such a site.
    if (!station) return nullptr;
    for (int32_t i = 0; i < kMV2MiningSites; ++i)
        if (PartObject(gMV2Mining.sites[i].parts[kMV2MiningStation]) == station) {
            if (index) *index = i;
            return &gMV2Mining.sites[i];
        }
    return nullptr;
}

// The answer of a part to message 13 (its state).
float AskState(MV2Object* part) {
    float value = 0.0f;
    // The receiver writes its answer through the pointer. A missing part, or one that leaves the
    // value alone, reads as 0.
    if (part) MV2ObjectSendMessage(part, 13, 0, reinterpret_cast<intptr_t>(&value));
    return value;
}

void SendValue(MV2Object* part, float value) {
    // The pointer is to this call's own copy, so it is good only while the message is being
    // handled.
    if (part) MV2ObjectSendMessage(part, 12, 0, reinterpret_cast<intptr_t>(&value));
}

float Output(float value) {
    return value < kOutputFloor ? 0.0f : value;
}

void UpdateLights(MV2MiningPart& part) {
    MV2Object* object = PartObject(part);
    const float health = object ? MV2MiningPartHealth(object) : 0.0f;
    for (MV2MiningLight& light : part.lights) {
        MV2Object* lamp = light.id ? MV2GetObjectRef(&light.object) : nullptr;
        if (!lamp) continue;
        // At a health of 0.4 the 0.5 light is lit and the 0.2 light is dark. A missing part has
        // health 0 but keeps its lamps dark.
        const int32_t lit = object && health < light.threshold ? 1 : 0;
        // Lamps are messaged only on a change, which relies on light.lit matching the lamp; Link
        // sets both to off.
        if (lit == light.lit) continue;
        light.lit = lit;
        MV2ObjectSendMessage(lamp, 12, lit, 0);
    }
}

void UpdateRepair(MV2MiningPart& part, int32_t site) {
    // A repairer that no longer exists gives up its claim, so another drone can be sent to the
    // part.
    if (part.repairState == 1 && !MV2GetObjectRef(&part.repairer)) part.repairState = 0;
    MV2Object* object = PartObject(part);
    if (!object || part.repairState || !gMV2Mining.repairEnabled) return;
    if (!(MV2MiningPartHealth(object) < kRepairBelow)) return;
    // When no drone can be launched the state stays 0, and the next update tries again.
    if (MV2Object* drone = MV2CityLaunchRepairDrone(site, object)) {
        MV2SetObjectRef(&part.repairer, drone);
        part.repairState = 1;
    }
}

void DeliverCargo(MV2MiningSite& s) {
    MV2Object* craft = MV2GetObjectRef(&s.docked);
    MV2Object* station = PartObject(s.parts[kMV2MiningStation]);
    // If the craft was lost during loading the site becomes free and keeps its stock.
    if (!craft) {
        s.state = 0;
        return;
    }
    const float* at = station && station->matrix ? &station->matrix->pos.x : nullptr;
    MV2Object* cargo = MV2CreateObject(kCargoType, at, nullptr);
    if (cargo) {
        // The cargo gets its class and amount before it is handed to the craft. Message 40 to the
        // craft follows the handover.
        MV2ObjectSendMessage(cargo, 12, intptr_t(s.cargoClass), 0);
        float amount = s.loadAmount;
        MV2ObjectSendMessage(cargo, 33, 0, reinterpret_cast<intptr_t>(&amount));
        MV2ObjectSendMessage(craft, 38, 0, reinterpret_cast<intptr_t>(cargo));
    }
    s.stock -= s.loadAmount;
    MV2ObjectSendMessage(craft, 40, 0, reinterpret_cast<intptr_t>(station));
    s.state = 3;
}

void UpdateSite(int32_t index, int32_t frameMs) {
    MV2MiningSite& s = gMV2Mining.sites[index];
    MV2MiningPart* parts = s.parts;
    // Read before this update sends the parts new values, so the launch test below uses the main
    // part's earlier state.
    const float m = AskState(PartObject(parts[kMV2MiningMain]));
    for (int32_t slot : {int32_t(kMV2MiningMain), int32_t(kMV2MiningOutput), int32_t(kMV2MiningMiddle), int32_t(kMV2MiningBase0), kMV2MiningBase0 + 1})
        UpdateLights(parts[slot]);
    for (int32_t i = 0; i < s.baseCount; ++i)
        UpdateRepair(parts[kMV2MiningBase0 + i], index);
    for (int32_t i = 0; i < s.sideCount; ++i)
        UpdateRepair(parts[kMV2MiningSide0 + i], index);
    for (int32_t slot : {int32_t(kMV2MiningOutput), int32_t(kMV2MiningMiddle), int32_t(kMV2MiningMain)})
        UpdateRepair(parts[slot], index);

    // A capacity of zero or less, or one that is not a number, counts as full, which keeps the
    // site from producing or dividing by it.
    const bool full = !(s.capacity > 0.0f) || s.stock >= s.capacity;
    float outputs = 0.0f, baseHealth = 0.0f;
    for (int32_t i = 0; i < s.baseCount; ++i) {
        MV2Object* part = PartObject(parts[kMV2MiningBase0 + i]);
        const float h = part ? MV2MiningPartHealth(part) : 0.0f;
        // A full site tells its bases to stop, but their real health still counts towards the
        // efficiency.
        const float value = Output(full ? 0.0f : h);
        SendValue(part, value);
        outputs += value;
        baseHealth += h;
    }
    const float p = s.baseCount > 0 ? outputs / float(s.baseCount) : 0.0f;
    // A site with no middle part is not held back: both values stay 1. A missing output or main
    // part counts as 0 instead.
    float r = 1.0f, middleHealth = 1.0f;
    if (MV2Object* middle = PartObject(parts[kMV2MiningMiddle])) {
        middleHealth = MV2MiningPartHealth(middle);
        r = Output(middleHealth * p);
        SendValue(middle, r);
    }
    MV2Object* output = PartObject(parts[kMV2MiningOutput]);
    const float outputHealth = output ? MV2MiningPartHealth(output) : 0.0f;
    // The base average p enters twice when there is a middle part. Bases at 0.8 with the rest
    // whole give p 0.8, r 0.8 and f 0.64. Bases at 0.8 and 0.1 give p 0.4, r 0.4 and f 0.16, which
    // the floor turns into 0.
    const float f = Output(outputHealth * p * r);
    SendValue(output, f);
    MV2Object* main = PartObject(parts[kMV2MiningMain]);
    const float mainHealth = main ? MV2MiningPartHealth(main) : 0.0f;
    // The main part's health does not slow production; it counts in the efficiency, and its state
    // decides whether a drone may be called.
    SendValue(main, Output(mainHealth));
    float sideHealth = 0.0f;
    for (int32_t i = 0; i < s.sideCount; ++i)
        if (MV2Object* side = PartObject(parts[kMV2MiningSide0 + i])) sideHealth += MV2MiningPartHealth(side);
    float fill = s.capacity > 0.0f ? s.stock / s.capacity : 0.0f;
    if (MV2Object* station = PartObject(parts[kMV2MiningStation]))
        MV2ObjectSendMessage(station, 12, 0, reinterpret_cast<intptr_t>(&fill));

    // The 3 stands for middle, main and output, so a site with two bases and no side parts divides
    // by 5. This is an average of health, apart from the production factor.
    s.efficiency = (middleHealth + baseHealth + mainHealth + sideHealth + outputHealth) /
                   float(s.sideCount + s.baseCount + 3);
    s.productionFactor = f;
    const float amount = s.rate / kProductionTime * float(frameMs);
    // With a rate of 900 and a 20 ms frame the amount is 0.01 before the factor. The stock can
    // pass the capacity by part of a frame's amount, and the next update then sees the site as
    // full.
    if (amount > 0.0f) s.stock += f * amount;

    // The stock must cover a whole load before a drone is called. A failed launch leaves the state
    // at 0, so it is tried again next update.
    if (s.state == 0 && s.stock >= s.loadAmount && m > 0.5f) {
        if (MV2Object* drone = MV2CityLaunchDrone(index)) {
            MV2SetObjectRef(&s.docked, drone);
            s.state = 1;
        }
    }
    // A docked craft that died leaves the site free, whether on its way, docked or leaving.
    if (s.state >= 1 && s.state <= 3 && !MV2GetObjectRef(&s.docked)) s.state = 0;
    if (s.state == 4) {
        // With 30 ms left and 16 ms frames, the first update leaves 14 and the second delivers.
        // Reaching exactly 0 delivers one update later.
        if (s.loadingLeft >= frameMs)
            s.loadingLeft -= frameMs;
        else
            DeliverCargo(s);
    }
}

void Link() {
    for (int32_t i = 0; i < kMV2MiningSites; ++i) {
        MV2MiningSite& s = gMV2Mining.sites[i];
        for (MV2MiningPart& part : s.parts) {
            if (!part.id) continue;
            if (MV2Object* object = MV2FindObjectByScriptID(part.id))
                MV2SetObjectRef(&part.object, object);
            else
                MV2ClearObjectRef(&part.object);
            for (MV2MiningLight& light : part.lights) {
                if (!light.id) continue;
                MV2Object* lamp = MV2FindObjectByScriptID(light.id);
                // The remembered state and the lamp are both set to off, so the next UpdateLights
                // sends whatever really needs lighting.
                light.lit = 0;
                if (!lamp) {
                    MV2ClearObjectRef(&light.object);
                    continue;
                }
                MV2SetObjectRef(&light.object, lamp);
                MV2ObjectSendMessage(lamp, 12, 0, 0);
            }
        }
        if (MV2Object* station = PartObject(s.parts[kMV2MiningStation]))
            MV2ObjectSendMessage(station, 56, i, 0);
        // Linking again forgets any craft under way and frees the site, but leaves the stock as it
        // was.
        MV2ClearObjectRef(&s.docked);
        s.state = 0;
    }
}

} // namespace

float MV2MiningPartHealth(MV2Object* part) {
    if (!part || !part->type) return 0.0f;
    const float initial = MV2TypeFloat(part->type, 1);
    // Health is the energy as a share of the type's initial energy; a type with none gives 0
    // instead of a division by zero. Energy above the initial value gives more than 1.
    return initial != 0.0f ? part->energy / initial : 0.0f;
}

int32_t MV2MiningParseFile(const uint8_t* bytes, size_t size) {
    if (!bytes || size < kMV2MiningFileSize) return 0;
    float values[16];
    for (int32_t i = 0; i < 16; ++i) {
        values[i] = ReadF32(bytes + 4 * i);
        // All the values are checked before BuildSites runs, so a short or bad file leaves the
        // present sites untouched.
        if (!std::isfinite(values[i])) return 0;
    }
    BuildSites();
    for (int32_t i = 0; i < kMV2MiningSites; ++i) {
        MV2MiningSite& s = gMV2Mining.sites[i];
        // Each site takes four values in a row; site 2, for example, reads values 8 to 11.
        s.rate = values[4 * i];
        s.capacity = values[4 * i + 1];
        s.stock = values[4 * i + 2];
        s.loadAmount = values[4 * i + 3];
    }
    return 1;
}

int32_t MV2MiningLoad() {
    MV2CurrentLevelWorld current;
    // Set before the file is opened, so a failed load is not repeated by each later
    // MV2MiningLinkSiteObjects.
    gMV2Mining.loadRequested = 1;
    TvFileInterface* files = TvEngineGetFileInterface();
    void* f = files && files->open ? files->open(".\\DATA\\MINING.DAT", "rb") : nullptr;
    if (!f) return 0;
    uint8_t bytes[kMV2MiningFileSize];
    const size_t read = files->read(bytes, 1, sizeof bytes, f);
    files->close(f);
    // A short read is caught here by its size. Parsing must come before Link because it sets the
    // ids that Link looks up.
    if (!MV2MiningParseFile(bytes, read)) return 0;
    Link();
    gMV2Mining.loaded = 1;
    gMV2Mining.repairEnabled = 1;
    return 1;
}

void MV2MiningLinkSiteObjects() {
    MV2CurrentLevelWorld current;
    if (!gMV2Mining.loadRequested) {
        MV2MiningLoad();
        return;
    }
    // Later calls only find the objects again, so stock built up since the load is kept.
    if (gMV2Mining.loaded) Link();
}

void MV2UpdateMining() {
    MV2UpdateMining(int32_t(MV2GetFrameMilliseconds()));
}

void MV2UpdateMining(int32_t frameMs) {
    MV2CurrentLevelWorld current;
    if (!gMV2Mining.loaded) return;
    for (int32_t i = 0; i < kMV2MiningSites; ++i) {
        // While switch 9 is set, site 1 stands still: no production, lights, repairs or drones.
        if (i == 1 && MV2TestLevelSwitch(9)) continue;
        UpdateSite(i, frameMs);
    }
}

int32_t MV2MiningFindNearestSite(const TvV3d* position, float* distance) {
    if (!position) return -1;
    int32_t best = -1;
    // The search reaches 10000 units (1e8 squared). With no site inside that range the result is
    // -1 and distance is not written.
    float bestSquared = 1e8f;
    for (int32_t i = 0; i < kMV2MiningSites; ++i) {
        MV2Object* main = PartObject(gMV2Mining.sites[i].parts[kMV2MiningMain]);
        if (!main || !main->matrix) continue;
        const TvV3d d = TvV3dSub(main->matrix->pos, *position);
        const float squared = d.x * d.x + d.y * d.y + d.z * d.z;
        if (squared < bestSquared) {
            bestSquared = squared;
            best = i;
        }
    }
    if (best >= 0 && distance) *distance = std::sqrt(bestSquared);
    return best;
}

MV2Object* MV2MiningPickTargetPart(int32_t site) {
    if (!SiteIndexOk(site)) return nullptr;
    MV2MiningPart* parts = gMV2Mining.sites[site].parts;
    // The cast to unsigned keeps a negative random number from giving a negative kind.
    int32_t kind = int32_t(uint32_t(TvRandom()) % 5);
    // The limit is needed because kinds 1 and 2 can lead back to each other when their parts are
    // missing.
    for (int32_t tries = 0; tries < 11; ++tries) {
        MV2Object* part = nullptr;
        int32_t next = kind + 1;
        switch (kind) {
        case 0: {
            const int32_t slot = TvRandom() & 3;
            part = PartObject(parts[kMV2MiningSide0 + slot]);
            // The next kind follows from the slot, not from the kind: an empty side slot 2 leads
            // to kind 3, the output.
            next = slot + 1;
            break;
        }
        case 1: part = PartObject(parts[kMV2MiningMain]); break;
        case 2: {
            const int32_t slot = TvRandom() & 1;
            part = PartObject(parts[kMV2MiningBase0 + slot]);
            next = slot + 1;
            break;
        }
        case 3: part = PartObject(parts[kMV2MiningOutput]); break;
        case 4: part = PartObject(parts[kMV2MiningMiddle]); break;
        default: break;
        }
        if (part) return part;
        kind = next;
    }
    return nullptr;
}

MV2Object* MV2MiningClaimDamagedPart(int32_t site, MV2Object* repairer) {
    if (!SiteIndexOk(site)) return nullptr;
    MV2MiningPart* parts = gMV2Mining.sites[site].parts;
    // The order is a priority: the first damaged, unclaimed part is taken, even if a later one is
    // worse off.
    static constexpr int32_t kOrder[] = {kMV2MiningMain, 0, 1, 2, 3, kMV2MiningBase0, kMV2MiningBase0 + 1,
                                         kMV2MiningOutput, kMV2MiningMiddle, kMV2MiningStation};
    for (int32_t slot : kOrder) {
        MV2MiningPart& part = parts[slot];
        MV2Object* object = PartObject(part);
        if (!object || part.repairState || !(MV2MiningPartHealth(object) < 0.95f)) continue;
        // The claim keeps UpdateRepair from launching a drone for this part and makes later calls
        // here pass over it.
        part.repairState = 1;
        if (repairer)
            MV2SetObjectRef(&part.repairer, repairer);
        else
            MV2ClearObjectRef(&part.repairer);
        return object;
    }
    return nullptr;
}

MV2Object* MV2MiningGetWeakestPart(int32_t site) {
    if (!SiteIndexOk(site)) return nullptr;
    MV2MiningSite& s = gMV2Mining.sites[site];
    MV2Object* weakest = nullptr;
    // Starting at 1 means a part must answer below full to be chosen, so a site in full order
    // gives null. On equal answers the part asked first wins, the middle before the others.
    float lowest = 1.0f;
    if (MV2Object* middle = PartObject(s.parts[kMV2MiningMiddle])) {
        const float v = AskState(middle);
        if (v < 1.0f) {
            weakest = middle;
            lowest = v;
        }
    }
    auto consider = [&](int32_t slot) {
        MV2Object* part = PartObject(s.parts[slot]);
        if (!part) return;
        const float v = AskState(part);
        if (v < lowest) {
            lowest = v;
            weakest = part;
        }
    };
    consider(kMV2MiningMain);
    consider(kMV2MiningOutput);
    for (int32_t i = 0; i < s.sideCount; ++i)
        consider(kMV2MiningSide0 + i);
    for (int32_t i = 0; i < s.baseCount; ++i)
        consider(kMV2MiningBase0 + i);
    return weakest;
}

void MV2MiningGetSiteStatus(int32_t site, float* efficiency, float* production, float* fill,
                            uint32_t* siteWord) {
    if (!SiteIndexOk(site)) return;
    const MV2MiningSite& s = gMV2Mining.sites[site];
    // Efficiency and production are those of the site's last update, while the fill is worked out
    // now. For a bad site index none of the outputs is written.
    if (efficiency) *efficiency = s.efficiency;
    if (production) *production = s.productionFactor;
    if (fill) *fill = s.capacity > 0.0f ? s.stock / s.capacity : 0.0f;
    if (siteWord) *siteWord = s.siteWord;
}

MV2Object* MV2MiningGetSiteObject(int32_t site) {
    if (!SiteIndexOk(site)) return nullptr;
    return PartObject(gMV2Mining.sites[site].parts[kMV2MiningStation]);
}

void MV2MiningStartLoading(MV2Object* station) {
    if (MV2MiningSite* s = SiteOfStation(station)) {
        s->state = 4;
        // UpdateSite counts this down and then delivers the cargo to the docked craft.
        s->loadingLeft = kMV2LoadingMs;
    }
}

int32_t MV2MiningDockCraft(MV2Object* station, MV2Object* craft) {
    MV2MiningSite* s = SiteOfStation(station);
    // A craft may dock at a free site or one waiting for its drone, not at one that is occupied or
    // loading.
    if (!s || !craft || (s->state != 0 && s->state != 1)) return 0;
    if (MV2GetObjectRef(&s->docked) != craft) MV2SetObjectRef(&s->docked, craft);
    s->state = 2;
    return 1;
}

void MV2MiningReleaseSite(MV2Object* station) {
    // The craft reference can stay, since it is ignored in state 0 and replaced by the next
    // launch, docking or assignment.
    if (MV2MiningSite* s = SiteOfStation(station)) s->state = 0;
}

int32_t MV2MiningGetSiteState(MV2Object* station) {
    MV2MiningSite* s = SiteOfStation(station);
    // An object that is no site's station gets 0, the same answer as a free site.
    return s ? s->state : 0;
}

int32_t MV2MiningAssignCraft(int32_t site, MV2Object* craft) {
    if (!SiteIndexOk(site) || !craft) return 0;
    MV2MiningSite& s = gMV2Mining.sites[site];
    if (s.state >= 2 && s.state <= 4) return 0;
    // The drone already on its way gets its new route first, because the reference to it is
    // overwritten just below.
    if (s.state == 1)
        if (MV2Object* drone = MV2GetObjectRef(&s.docked)) MV2SubAIOrderCityRoute(drone, 3);
    MV2SetObjectRef(&s.docked, craft);
    // The site goes straight to leaving, without loading: no cargo is made and no stock is taken.
    s.state = 3;
    MV2ObjectSendMessage(craft, 40, 0, reinterpret_cast<intptr_t>(MV2MiningGetSiteObject(site)));
    return 1;
}

void MV2MiningSetRepairEnabled(int32_t flag) {
    // This governs new launches from UpdateRepair; drones already sent are not called back. A
    // successful load turns it on again.
    gMV2Mining.repairEnabled = flag;
}
