// The tool system: the tool table, the tool lists crafts carry, using a tool, the command
// dispatch with its default answers, and the HUD's tool panels.
#include "game/player/tools.h"

#include "game/player/attractor.h"
#include "game/player/flares.h"
#include "game/player/magnet.h"
#include "game/player/remotevehicle.h"
#include "game/player/suckup.h"
#include "game/player/geiger.h"
#include "game/player/lights.h"

#include "engine/core/frame.h"
#include "engine/core/memory.h"
#include "game/creatures/submarines.h"
#include "game/frontend/draw2d.h"
#include "game/frontend/hud.h"
#include "game/objects/camera.h"
#include "game/objects/objects.h"
#include "game/objects/objecttypes.h"
#include "game/player/player.h"
#include "game/player/shots.h"
#include "shell/errors.h"
#include "shell/sounds.h"

namespace {

// Keeps the tools a craft carries in a list sorted by kind and sends every tool command through
// one dispatcher. The constant table is copied on first need into working rows, which also take
// handlers registered by other modules, and each tool points at its row. Commands reach a row's
// handler or, without one, the default answers. Adding a tool sends command 3, using it 53, and
// removing it 4 before its record returns to the shared free list. The HUD panels get what they
// draw from commands 57 and 59.
struct RowSpec {
    int32_t objectType;
    int32_t cooldown;
    MV2ToolHandler handler;
    const char* sound;
    int32_t initialCharges;
};

// The rows whose handlers live in this folder name them; the others are registered.
const RowSpec kRows[kMV2ToolKinds] = {
    {52, 500, MV2MagnetToolHandler, "BOLTFIRING", 100000},  // 0 magnet
    {461, 500, nullptr, nullptr, -1},                       // 1 scanner (registered)
    {461, 500, MV2AttractorToolHandler, nullptr, -1},       // 2
    {461, 500, MV2SwitchToolHandler, nullptr, -1},          // 3
    {461, 500, MV2GeigerToolHandler, nullptr, -1},          // 4 geiger counter
    {461, 500, MV2SuckUpToolHandler, nullptr, -1},          // 5 suck-up
    {461, 1000, MV2RovToolHandler, nullptr, -1},            // 6 remote vehicle
    {296, 500, MV2FlareToolHandler, "FLARELAUNCH", -1},     // 7 flares
    {296, 500, MV2FlareToolHandler, "FLARELAUNCH", -1},     // 8
    {296, 500, MV2FlareToolHandler, "FLARELAUNCH", -1},     // 9
    {461, 500, nullptr, nullptr, -1},                       // 10 missions' (registered)
    {461, 500, MV2LightsToolHandler, nullptr, -1},          // 11 lights
    {461, 0, MV2BurstToolHandler, "BURSTDRIVE", -1},        // 12 burst drive
    {461, 1000, nullptr, nullptr, -1},                      // 13 missions' (registered)
    {94, 500, nullptr, "STUNDART", 50},                     // 14 stun dart (registered)
};

// Tools keep pointers into this array, so its rows must stay in place while any tool exists.
MV2ToolKindRow g_rows[kMV2ToolKinds];
// Holds handlers registered before the rows are built, so that EnsureRows can still pick them up.
MV2ToolHandler g_registered[kMV2ToolKinds];
bool g_rowsReady = false;
// Shared by the tools of all craft and created when the first tool is added.
TvFreeList* g_records = nullptr;

// Sound ids come from the sound list's names, which are only known once the program runs.
void EnsureRows() {
    if (g_rowsReady) return;
    for (int32_t i = 0; i < kMV2ToolKinds; ++i) {
        const RowSpec& r = kRows[i];
        // The table's own handler wins over a registered one. Where both are null the row stays
        // without a handler and its tools get the default answers.
        g_rows[i] = {r.objectType, r.cooldown, r.handler ? r.handler : g_registered[i],
                     r.sound ? MV2ShotSound(r.sound) : kMV2NoSound, r.initialCharges, 0};
    }
    g_rowsReady = true;
}

// The size check guards the cast: objects whose type has less private data than a craft give null.
MV2SubData* CraftData(MV2Object* object) {
    if (!object || !object->type || object->type->privateDataSize < sizeof(MV2SubData))
        return nullptr;
    return static_cast<MV2SubData*>(object->privateData);
}

bool CarriesTools(const MV2Object* object) {
    return object && object->type && (object->type->words[7] & kMV2TypeNoSpin);
}

// Frees the record too, so the tool must not be used afterwards, and command 4 has to be sent
// before this.
void Unlink(MV2ToolList* list, MV2Tool* t) {
    if (t->prev) t->prev->next = t->next;
    else list->first = t->next;
    if (t->next) t->next->prev = t->prev;
    else list->last = t->prev;
    TvFreeListFree(g_records, t);
}

int32_t IconOf(MV2Tool* tool) {
    // The no-tool sprite is filled in beforehand, so a handler that leaves the record alone counts
    // as showing no icon.
    MV2ToolIcon icon{kMV2NoToolSprite, 0};
    MV2SendToolMessage(tool, 57, 0, reinterpret_cast<intptr_t>(&icon));
    return icon.sprite;
}

// The tool the next-tool control picks after `from`: the next in the list, round from its end,
// that shows an icon; null when there is none other.
MV2Tool* NextSelectable(MV2ToolList* list, MV2Tool* from) {
    // With kinds 0, 4, 7 and 11, where 4 shows no icon, 0 leads to 7 and 11 leads round to 0. A
    // lone tool meets itself at once and gives null.
    for (MV2Tool* t = from->next ? from->next : list->first; t != from;
         t = t->next ? t->next : list->first)
        if (t->kind != from->kind && IconOf(t) != kMV2NoToolSprite) return t;
    return nullptr;
}

MV2Tool* PlayerCurrentTool() {
    return MV2GetCurrentTool(MV2GetPlayerObject());
}

// The alpha byte is cut off so that the caller can put in the HUD element's own.
uint32_t ToolColour() {
    return kMV2HudColour & 0xFFFFFFu;
}

} // namespace

const MV2ToolKindRow* MV2GetToolRow(int32_t kind) {
    // Null for a kind outside the table.
    if (kind < 0 || kind >= kMV2ToolKinds) return nullptr;
    EnsureRows();
    return &g_rows[kind];
}

void MV2SetToolRowHandler(int32_t kind, MV2ToolHandler handler) {
    // Rows that name a handler in the table cannot be overridden.
    if (kind < 0 || kind >= kMV2ToolKinds || kRows[kind].handler) return;
    // Stored twice on purpose: here for rows not built yet, and in the row itself for rows already
    // built, whose tools then use the new handler at once.
    g_registered[kind] = handler;
    g_rows[kind].handler = handler;
}

void MV2InitToolList(MV2ToolList* list) {
    list->first = list->last = nullptr;
    // 0 is also a real kind, so it does not mean that there is a current tool; finding that kind
    // in the list decides.
    list->currentKind = 0;
}

int32_t MV2AddTool(MV2ToolList* list, int32_t kind, MV2Object* owner) {
    // Kinds arrive from save games, missions and the network.
    if (!list || kind < 0 || kind >= kMV2ToolKinds) return 0;
    EnsureRows();
    // A kind is held at most once. Adding it again refills its charges but leaves its cooldown,
    // its set-up and the current tool alone.
    if (MV2Tool* have = MV2FindTool(list, kind)) {
        have->charges = have->row->initialCharges;
        return 1;
    }
    if (!g_records) {
        g_records = TvFreeListCreate(sizeof(MV2Tool), 20);
        if (!g_records) {
            MV2ErrorBox("Could not allocate tools free list");
            return 0;
        }
    }
    auto* t = static_cast<MV2Tool*>(TvFreeListAlloc(g_records));
    if (!t) return 0;
    *t = MV2Tool{};
    t->kind = kind;
    // The row must be set before command 3 is sent, because the dispatcher finds the handler
    // through it.
    t->row = &g_rows[kind];
    t->cooldown = t->row->cooldown;
    t->charges = t->row->initialCharges;
    // A tool that cannot be set up on this craft (command 3 answers 0) is not added; command 4
    // lets go of whatever the set-up made before it failed.
    if (!MV2SendToolMessage(t, 3, 0, reinterpret_cast<intptr_t>(owner))) {
        MV2SendToolMessage(t, 4, 0, 0);
        TvFreeListFree(g_records, t);
        return 0;
    }
    // Finds the first tool of a higher kind and links the new one before it. Adding 7 to 2, 5, 9
    // stops at 9 and takes 5 as its predecessor; with no higher kind the tool goes at the end.
    MV2Tool* at = list->first;
    while (at && at->kind < kind) at = at->next;
    t->next = at;
    t->prev = at ? at->prev : list->last;
    if (t->prev) t->prev->next = t;
    else list->first = t;
    if (at) at->prev = t;
    else list->last = t;
    // A new tool becomes the current one, provided it shows an icon.
    if (IconOf(t) != kMV2NoToolSprite) list->currentKind = kind;
    return 1;
}

int32_t MV2RemoveTool(MV2ToolList* list, int32_t kind) {
    MV2Tool* t = MV2FindTool(list, kind);
    if (!t) return 0;
    // Sent while the tool is still linked and its record valid, so the handler can let go of what
    // it holds.
    MV2SendToolMessage(t, 4, 0, 0);
    Unlink(list, t);
    return 1;
}

void MV2RemoveAllTools(MV2ToolList* list) {
    // Takes the head each time, as the record just handled is freed.
    while (list && list->first) {
        MV2SendToolMessage(list->first, 4, 0, 0);
        Unlink(list, list->first);
    }
}

// Accepts a null list, which the callers below rely on.
MV2Tool* MV2FindTool(MV2ToolList* list, int32_t kind) {
    for (MV2Tool* t = list ? list->first : nullptr; t; t = t->next)
        if (t->kind == kind) return t;
    return nullptr;
}

int32_t MV2CountTools(const MV2ToolList* list) {
    int32_t n = 0;
    for (const MV2Tool* t = list ? list->first : nullptr; t; t = t->next)
        ++n;
    return n;
}

// The current kind stays when it is not in the list or no other tool shows an icon.
void MV2SelectNextTool(MV2ToolList* list) {
    MV2Tool* start = MV2FindTool(list, list ? list->currentKind : 0);
    if (!start) return;
    if (MV2Tool* t = NextSelectable(list, start)) list->currentKind = t->kind;
}

// Walks the same path as MV2SelectNextTool without changing the list. With 0, 5, 7 and 11 all
// showing icons and 5 current, kind 0 takes three presses: 7, 11, 0.
int32_t MV2ToolPressesTo(MV2ToolList* list, int32_t kind) {
    MV2Tool* t = MV2FindTool(list, list ? list->currentKind : 0);
    if (!t) return -1;
    if (t->kind == kind) return 0;
    // Each press moves to one of the list's tools, so within as many presses as the list has
    // tools the walk has met every tool it ever reaches. (It need not come back to where it
    // began: a current tool that shows no icon is never picked again.)
    const int32_t most = MV2CountTools(list);
    for (int32_t presses = 1; presses <= most; ++presses) {
        t = NextSelectable(list, t);
        if (!t) return -1;
        if (t->kind == kind) return presses;
    }
    return -1;
}

MV2Object* MV2UseTool(MV2ToolList* list, MV2Object* owner, intptr_t arg) {
    MV2Tool* t = MV2FindTool(list, list ? list->currentKind : 0);
    // A tool with no charges left or still cooling down does nothing.
    if (!t || t->charges == 0 || t->cooldown != 0) return nullptr;
    // -1 means unlimited and is never counted down. Charge and cooldown are spent before the
    // handler runs, so a use it handles itself costs the same.
    if (t->charges != -1) --t->charges;
    t->cooldown = t->row->cooldown;
    // A nonzero answer means the handler did the whole use: no object, no sound and no message 50
    // follow. The default answer is 0, so a tool without a handler goes on to make its row's
    // object.
    if (MV2SendToolMessage(t, 53, 0, arg)) return nullptr;
    if (!owner || !owner->matrix) return nullptr;
    MV2Object* made = nullptr;
    MV2SubData* data = CraftData(owner);
    // The object starts at the craft's first mount, or at the craft's own position if it has none.
    const TvV3d from = data && data->mounts[0] ? TvFrameGetLTM(data->mounts[0])->pos
                                               : owner->matrix->pos;
    if (t->row->objectType != kMV2NoToolObject) {
        float position[3];
        MV2ShotPoint(from, position);
        made = MV2CreateObject(t->row->objectType, position, nullptr);
        if (made) {
            // Taken before the messages, since afterwards the pointer may lead to an object that
            // is gone.
            const MV2ObjectHandle handle = made->handle;
            MV2ObjectSendMessage(made, 12, 0, reinterpret_cast<intptr_t>(owner->body));
            MV2ObjectSendMessage(made, 15, 0, reinterpret_cast<intptr_t>(owner));
            // Gone already (it may end itself at once): nothing to hand back.
            if (!MV2ObjectHandleAlive(handle)) made = nullptr;
        }
    }
    MV2ShotPlayIdAt(owner->matrix->pos, 1.0f, t->row->sound, 0);
    MV2ObjectSendMessage(owner, 50, 0, 0);
    return made;
}

void MV2QueryTool(MV2ToolList* list, int32_t kind, MV2ToolGauge* record) {
    if (!record) return;
    MV2Tool* t = MV2FindTool(list, kind);
    // found tells the caller whether the tool exists; when it does not, the other fields are left
    // as they came in.
    record->found = t ? 1 : 0;
    if (t) MV2SendToolMessage(t, 59, 0, reinterpret_cast<intptr_t>(record));
}

void MV2BroadcastToolCommand(void* craftData, int32_t command, intptr_t a, intptr_t b) {
    // Null craft data stands for the player's craft.
    MV2SubData* data = craftData ? static_cast<MV2SubData*>(craftData)
                                 : CraftData(MV2GetPlayerObject());
    if (!data) return;
    // Command 2 also carries the passing of time, and only it lowers cooldowns.
    const int32_t ms = command == 2 ? MV2ShotFrameMilliseconds() : 0;
    for (MV2Tool* t = data->tools.first; t;) {
        MV2Tool* next = t->next; // a handler may take its own tool away
        // Stops at 0, the value MV2UseTool waits for: with a 33 ms frame 500 becomes 467, and 20
        // becomes 0. It is lowered before the handler sees the command.
        if (command == 2) t->cooldown = t->cooldown > ms ? t->cooldown - ms : 0;
        MV2SendToolMessage(t, command, a, b);
        t = next;
    }
}

intptr_t MV2SendToolCommand(MV2Object* object, int32_t kind, int32_t command, intptr_t parameter,
                            void* out) {
    if (!CarriesTools(object)) return 0;
    MV2SubData* data = CraftData(object);
    MV2Tool* t = data ? MV2FindTool(&data->tools, kind) : nullptr;
    if (!t) return 0;
    // The handler's own answer is dropped; the result only says that the tool was found, and
    // replies come back through out.
    MV2SendToolMessage(t, command, parameter, reinterpret_cast<intptr_t>(out));
    return 1;
}

int32_t MV2SendToolMessage(MV2Tool* tool, int32_t command, intptr_t p1, intptr_t p2) {
    // A null tool stands for the player's current tool; without one the answer is 0.
    if (!tool) tool = PlayerCurrentTool();
    if (!tool) return 0;
    if (tool->row && tool->row->handler) return tool->row->handler(tool, command, p1, p2);
    return MV2DefaultToolHandler(tool, command, p1, p2);
}

int32_t MV2DefaultToolHandler(MV2Tool* tool, int32_t command, intptr_t, intptr_t p2) {
    switch (command) {
    case 3:
        // Answering 1 lets MV2AddTool keep a tool whose handler leaves command 3 to this function.
        if (tool) tool->word = 0;
        return 1;
    case 57:
        // This sprite keeps the tool out of the next-tool control's choice and from becoming
        // current when added.
        if (auto* icon = reinterpret_cast<MV2ToolIcon*>(p2)) icon->sprite = kMV2NoToolSprite;
        return 1;
    case 59:
        if (auto* gauge = reinterpret_cast<MV2ToolGauge*>(p2)) gauge->value = gauge->level = 0;
        return 1;
    case 88:
        if (auto** out = reinterpret_cast<MV2Tool**>(p2)) *out = tool;
        return 1;
    // 0 means not handled, which for command 53 lets MV2UseTool carry on.
    default: return 0;
    }
}

MV2Tool* MV2GetCurrentTool(MV2Object* object) {
    MV2SubData* data = CraftData(object);
    return data ? MV2FindTool(&data->tools, data->tools.currentKind) : nullptr;
}

void MV2DrawCurrentTool() {
    if (MV2Tool* t = PlayerCurrentTool()) MV2SendToolMessage(t, 20, 0, 0);
}

void MV2DrawToolIcon(const MV2HudElement* element, MV2Object* object) {
    if (!element) return;
    // The kind 1 tool gets command 68 with the object whichever tool is current, and before the
    // icon is asked for.
    if (CarriesTools(object)) MV2SendToolCommand(object, 1, 68, 0, object);
    MV2Tool* t = MV2GetCurrentTool(object);
    // An object without a current tool of its own shows the player's.
    if (!t) t = PlayerCurrentTool();
    if (!t) return;
    MV2ToolIcon icon{kMV2NoToolSprite, 0};
    if (!MV2SendToolMessage(t, 57, 0, reinterpret_cast<intptr_t>(&icon))) return;
    const uint32_t alpha = element->Word(3) & 0xFF000000u;
    MV2SpriteDraw d{};
    d.x = element->Int(1);
    d.y = element->Int(2);
    d.sprite = icon.sprite;
    // Opacity comes from the HUD element and the colour from the tool.
    d.colour0 = d.colour1 = alpha | (icon.colour & 0xFFFFFFu);
    d.scaleX = d.scaleY = 1.0f;
    MV2Draw2DSprite(&d);
}

void MV2DrawToolGaugeSprite(const MV2HudElement* element, MV2Object*) {
    if (!element) return;
    MV2Tool* t = PlayerCurrentTool();
    if (!t) return;
    // Zeroed first, so a tool that does not answer reads as level 0 with no colour of its own.
    MV2ToolGauge gauge{};
    MV2SendToolMessage(t, 59, 0, reinterpret_cast<intptr_t>(&gauge));
    // The split point, measured from the top or left. Level 64 gives 1 - 64 / 255 = 0.749, so the
    // last quarter of the sprite shows the level; level 0 gives 1 and leaves that part empty.
    const float f = 1.0f - float(gauge.level & 255) / 255.0f;
    const int32_t sprite = element->Int(0);
    const MV2SpriteCell cell = MV2GetSpriteCell(sprite);
    // The split runs along the longer side of the sprite's cell; a square cell is split from left
    // to right.
    const bool vertical = cell.bottom - cell.top > cell.right - cell.left;
    MV2SpriteDraw d{};
    d.x = element->Int(1);
    d.y = element->Int(2);
    d.sprite = sprite;
    d.scaleX = d.scaleY = MV2GetCameraMode() == 1 ? 1.0f : 0.5f;
    const uint32_t first = (element->Word(3) & 0xFF000000u) | ToolColour();
    // Opaque green unless the tool gives a colour.
    const uint32_t second = gauge.coloured ? gauge.colour : 0xFF00FF00u;
    for (int32_t part = 0; part < 2; ++part) {
        // The two parts meet at f, so together they cover the sprite once without overlap.
        const float from = part == 0 ? 0.0f : f, to = part == 0 ? f : 1.0f;
        d.left = vertical ? 0.0f : from;
        d.right = vertical ? 1.0f : to;
        d.top = vertical ? from : 0.0f;
        d.bottom = vertical ? to : 1.0f;
        d.colour0 = d.colour1 = part == 0 ? first : second;
        MV2Draw2DSpritePart(&d);
    }
}

void MV2DrawToolGauge(const MV2HudElement* element, MV2Object*) {
    if (!element) return;
    MV2Tool* t = PlayerCurrentTool();
    if (!t) return;
    MV2ToolGauge gauge{};
    MV2SendToolMessage(t, 59, 0, reinterpret_cast<intptr_t>(&gauge));
    // The level's low byte becomes 0 to 1, for example 51 gives 0.2. A null colour is passed when
    // the tool set none.
    MV2HudDrawGauge(element, float(gauge.level & 255) / 255.0f,
                    gauge.coloured > 0 ? &gauge.colour : nullptr);
}

void MV2DrawToolPanel(MV2Object* sub, const MV2HudElement* element) {
    if (!element) return;
    switch (element->kind) {
    case 3: MV2DrawToolIcon(element, sub); break;
    case 5: MV2DrawToolGaugeSprite(element, sub); break;
    // Every kind other than 3 and 5 is drawn as the segmented gauge.
    default: MV2DrawToolGauge(element, sub); break;
    }
}
