/*
 * Connects two menu screens to the bindings in gMV2Controls: one edits keys, steering axis and
 * sensitivity, the other loads and saves the controls file. A table ties each key field to a place
 * in the bindings. Values shown are read from section 0 each time rather than kept here, and each
 * change is written at once to sections 0 and 15 so that they stay in step. Changes reach the file
 * only through the save item.
 */
#include "shell/controlsmenu.h"

#include "game/frontend/menus.h"
#include "game/frontend/screens.h"
#include "shell/controls.h"
#include "shell/errors.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace {

// The binding a key field stands for: the field's item, the action, which of the action's key
// bindings (those without an axis: 0 the first, 1 the second), and the item of the action's
// third key binding that takes the code too (-1 none).
struct KeyItem {
    int32_t item;
    int32_t action;
    int32_t which;
    int32_t third;
};
// For example, field 16 is the first key binding of action 2 and field 17 the second. Their codes
// are also items 0 and 1 of that action's third key binding, which holds only when both inputs do.
constexpr KeyItem kKeyItems[] = {
    {12, 0, 0, -1}, {13, 1, 0, -1}, {14, 7, 0, -1}, {15, 9, 0, -1}, {16, 2, 0, 0},
    {17, 2, 1, 1},  {18, 27, 0, 0}, {19, 27, 1, 1}, {20, 4, 0, 0},  {21, 4, 1, 1},
    // Turning (action 3) and the nose (action 6): their keys beside the steering axes.
    {24, 3, 0, -1}, {25, 3, 1, -1}, {26, 6, 0, -1}, {27, 6, 1, -1},
};
static_assert(std::size(kKeyItems) == kMV2ControlsKeyItems + kMV2ControlsSteerKeyItems);
constexpr int32_t kEditedSections[2] = {0, 15};

// The steering actions and their axes by mode; the scale bases by mode and section.
constexpr int32_t kSteerActions[2] = {6, 3};
// Rows are modes, columns follow kSteerActions: action 6 takes axis 1 or 4, action 3 takes axis 0
// or 3.
constexpr int32_t kSteerAxes[2][2] = {{1, 0}, {4, 3}};
constexpr float kSteerBase[2][2] = {{0.0001f, 0.00004f}, {0.002f, 0.0008f}};

const KeyItem* FindKeyItem(int32_t id) {
    for (const KeyItem& k : kKeyItems)
        if (k.item == id) return &k;
    return nullptr;
}

bool IsKeyItem(int32_t id) {
    return FindKeyItem(id) != nullptr;
}

MV2ControlBinding* FirstBinding(int32_t section, int32_t action) {
    return MV2FindBinding(&gMV2Controls.sections[section], action);
}

// The n-th binding of the action that takes keys rather than an axis.
MV2ControlBinding* NthKeyBinding(int32_t section, int32_t action, int32_t n) {
    // `n` counts down only on bindings without an axis, because the flag is tested first; axis
    // bindings in between don't shift the numbering.
    for (MV2ControlBinding* b = FirstBinding(section, action); b; b = MV2FindNextBinding(b, action))
        if (!b->axisFlag && n-- == 0) return b;
    return nullptr;
}

MV2ControlItem* NthItem(MV2ControlBinding* b, int32_t n) {
    MV2ControlItem* item = b ? b->items : nullptr;
    for (; item && n > 0; --n)
        item = item->next;
    return item;
}

int32_t ClampLevel(long level) {
    return int32_t(std::clamp<long>(level, 0, kMV2ControlsSensitivityLevels - 1));
}

// Level 0 gives 0.5 and level 10 gives 1.0, a factor on the base scale. MV2ControlsSensitivity
// undoes this formula, so the two must change together.
float SensitivityOf(int32_t level) {
    return 0.5f + 0.05f * float(level);
}

int32_t Default(MV2MenuInstance* m, int32_t message, int32_t id, const intptr_t* args) {
    return MV2MenuItemDispatch(m, message, id, args);
}

void ShowKeys(MV2MenuInstance* m) {
    for (const KeyItem& k : kKeyItems)
        MV2MenuSendMessage(m, kMV2MenuSetValue, k.item, MV2ControlsKeyItemCode(k.item));
}

// The axis mode and sensitivity items, sliders or lists alike.
int32_t ChoiceValue(MV2MenuInstance* m, int32_t id, const intptr_t* args, int32_t message) {
    if (message == kMV2MenuValueChanged || message == kMV2MenuSelection) return int32_t(args[0]);
    return MV2MenuSendMessage(m, kMV2MenuGetValue, id);
}

} // namespace

// Gives 0 for an unknown field, a missing binding and a field whose code was taken away.
int32_t MV2ControlsKeyItemCode(int32_t item) {
    const KeyItem* k = FindKeyItem(item);
    if (!k) return 0;
    const MV2ControlItem* first = NthItem(NthKeyBinding(0, k->action, k->which), 0);
    return first ? first->code : 0;
}

void MV2ControlsSetKeyItem(int32_t item, int32_t code) {
    const KeyItem* found = FindKeyItem(item);
    // Code 0 means no key here, so it can't be assigned.
    if (!found || code <= 0 || code >= kMV2InputCodes) return;
    const KeyItem& k = *found;
    for (int32_t section : kEditedSections) {
        // The code leaves the first two items of every edited action's bindings.
        for (MV2ControlBinding* b = gMV2Controls.sections[section].first; b; b = b->next) {
            bool edited = false;
            for (const KeyItem& e : kKeyItems)
                edited = edited || e.action == b->action;
            if (!edited) continue;
            for (int32_t n = 0; n < 2; ++n)
                if (MV2ControlItem* i = NthItem(b, n); i && i->code == code) i->code = 0;
        }
        // Set after the clearing loop, which would otherwise wipe the new code. Giving field 12
        // the code that field 13 holds leaves field 13 at 0.
        if (MV2ControlItem* first = NthItem(NthKeyBinding(section, k.action, k.which), 0))
            first->code = code;
        if (k.third >= 0)
            if (MV2ControlItem* i = NthItem(NthKeyBinding(section, k.action, 2), k.third))
                i->code = code;
    }
}

// The first axis binding of action 6 in section 0 speaks for the rest, as MV2ControlsSetSteering
// writes them all alike. Without one the mode is 0.
int32_t MV2ControlsAxisMode() {
    for (MV2ControlBinding* b = FirstBinding(0, kSteerActions[0]); b;
         b = MV2FindNextBinding(b, kSteerActions[0]))
        if (b->axisFlag) return b->axisWords[1] == kSteerAxes[1][0] ? 1 : 0;
    return 0;
}

int32_t MV2ControlsSensitivity() {
    const int32_t mode = MV2ControlsAxisMode();
    for (MV2ControlBinding* b = FirstBinding(0, kSteerActions[0]); b;
         b = MV2FindNextBinding(b, kSteerActions[0])) {
        if (!b->axisFlag) continue;
        // The sign only marks a reversed axis and is dropped. In mode 0 a scale of -0.0001 gives
        // 1.0, hence level 10. Rounding to the nearest level absorbs float error that cutting off
        // would turn into one level less.
        const float sensitivity = std::fabs(b->scale) / kSteerBase[mode][0];
        return ClampLevel(std::lround((sensitivity - 0.5f) / 0.05f));
    }
    return 0;
}

void MV2ControlsSetSteering(int32_t mode, int32_t level) {
    mode = mode ? 1 : 0;
    level = ClampLevel(level);
    for (int32_t s = 0; s < 2; ++s) {
        const float scale = SensitivityOf(level) * kSteerBase[mode][s];
        for (int32_t a = 0; a < 2; ++a) {
            const int32_t action = kSteerActions[a];
            for (MV2ControlBinding* b = FirstBinding(kEditedSections[s], action); b;
                 b = MV2FindNextBinding(b, action)) {
                if (!b->axisFlag) continue;
                // Axis and scale change together, because the base scales of the two modes differ
                // by a factor of 20.
                b->axisWords[1] = kSteerAxes[mode][a];
                // A reversed axis stays reversed.
                b->scale = b->scale < 0.0f ? -scale : scale;
            }
        }
    }
}

int32_t MV2ControlsMenuCallback(MV2MenuInstance* m, int32_t message, int32_t id,
                                const intptr_t* args) {
    if (message == kMV2MenuKeyDown && args[0] == kMV2KeyEscape)
        return MV2MenuGoBack(22, MV2OptionsMenuCallback);
    if (message == kMV2MenuCreate) {
        // The default handling runs first and its answer is passed back; the item then gets its
        // range and its current value.
        const int32_t answer = Default(m, message, id, args);
        if (IsKeyItem(id)) {
            MV2MenuSendMessage(m, kMV2MenuSetValue, id, MV2ControlsKeyItemCode(id));
        } else if (id == kMV2ControlsAxisModeItem) {
            MV2MenuSendMessage(m, kMV2MenuSetRange, id, 0, 1);
            MV2MenuSendMessage(m, kMV2MenuSetValue, id, MV2ControlsAxisMode());
        } else if (id == kMV2ControlsSensitivityItem) {
            MV2MenuSendMessage(m, kMV2MenuSetRange, id, 0, kMV2ControlsSensitivityLevels - 1);
            MV2MenuSendMessage(m, kMV2MenuSetValue, id, MV2ControlsSensitivity());
        }
        return answer;
    }
    if (message == kMV2MenuRawKey && IsKeyItem(id)) {
        const int32_t answer = Default(m, message, id, args);
        // Only an answer of 1 changes the bindings; otherwise they stay as they are.
        if (answer == 1) {
            MV2ControlsSetKeyItem(id, MV2MenuSendMessage(m, kMV2MenuGetValue, id));
            // Fields that showed the code now show what their bindings hold.
            ShowKeys(m);
        }
        return answer;
    }
    if ((message == kMV2MenuValueChanged || message == kMV2MenuSelection) &&
        (id == kMV2ControlsAxisModeItem || id == kMV2ControlsSensitivityItem)) {
        const int32_t answer = Default(m, message, id, args);
        // MV2ControlsSetSteering writes mode and level together, so both are read and only the
        // changed one is replaced. The level is read before the mode changes, since it is worked
        // out against the current mode's base.
        int32_t mode = MV2ControlsAxisMode(), level = MV2ControlsSensitivity();
        if (id == kMV2ControlsAxisModeItem)
            mode = ChoiceValue(m, id, args, message);
        else
            level = ChoiceValue(m, id, args, message);
        MV2ControlsSetSteering(mode, level);
        return answer;
    }
    return Default(m, message, id, args);
}

int32_t MV2ControlsFileMenuCallback(MV2MenuInstance* m, int32_t message, int32_t id,
                                    const intptr_t* args) {
    if (message == kMV2MenuKeyDown && args[0] == kMV2KeyEscape)
        return MV2MenuGoBack(22, MV2OptionsMenuCallback);
    if (message == kMV2MenuActivated && id == kMV2ControlsLoadItem) {
        // A failed load leaves the bindings in use as they were. The menu is opened again either
        // way.
        if (!MV2ReadControlFile(kMV2ControlsFile)) MV2ErrorBox("Could not load controls");
        MV2MenuOpen(6, MV2ControlsFileMenuCallback, 0);
        return 0;
    }
    if (message == kMV2MenuActivated && id == kMV2ControlsSaveItem) {
        if (!MV2WriteControlFile(kMV2ControlsFile)) MV2ErrorBox("Could not save controls");
        MV2MenuOpen(6, MV2ControlsFileMenuCallback, 0);
        return 0;
    }
    return Default(m, message, id, args);
}
