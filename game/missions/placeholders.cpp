// Entry points of mission modules not built yet, each doing the least its callers need.
#include "game/missions/missions.h"
#include "game/objects/objects.h"

// Placeholder: the mothership docks are not built; there is none.
MV2Object* MV2GetMothershipDock(int32_t) {
    return nullptr;
}
