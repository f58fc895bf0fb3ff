// The controls screens of the options: the bindings menu (menu 5), whose key fields, axis mode
// and sensitivity edit the play sections 0 and 15 together, and the controls-file menu (menu
// 6), which loads and saves ".\ctrls_pc.con".
#pragma once

#include <cstdint>

struct MV2MenuInstance;

// Key fields 12 to 21 of the bindings menu; 22 the axis mode, 23 the sensitivity level; key
// fields 24 to 27 the keys that turn the craft left and right and pitch its nose up and down
// (the key bindings of the steering actions beside their axes).
inline constexpr int32_t kMV2ControlsFirstKeyItem = 12;
inline constexpr int32_t kMV2ControlsKeyItems = 10;
inline constexpr int32_t kMV2ControlsFirstSteerKeyItem = 24;
inline constexpr int32_t kMV2ControlsSteerKeyItems = 4;
inline constexpr int32_t kMV2ControlsAxisModeItem = 22;
inline constexpr int32_t kMV2ControlsSensitivityItem = 23;
inline constexpr int32_t kMV2ControlsSensitivityLevels = 9; // 0.5, 0.55, ... 0.9

// The controls-file menu's load and save buttons.
inline constexpr int32_t kMV2ControlsLoadItem = 2;
inline constexpr int32_t kMV2ControlsSaveItem = 3;

int32_t MV2ControlsMenuCallback(MV2MenuInstance* m, int32_t message, int32_t id,
                                const intptr_t* args);
int32_t MV2ControlsFileMenuCallback(MV2MenuInstance* m, int32_t message, int32_t id,
                                    const intptr_t* args);

// The first input code of the binding a key field stands for (section 0); 0 when it has none.
int32_t MV2ControlsKeyItemCode(int32_t item);
// Binds `code` to a key field's binding(s) in sections 0 and 15: the code leaves the other
// key fields' bindings first.
void MV2ControlsSetKeyItem(int32_t item, int32_t code);
// The axis mode (0 mouse, 1 joystick) and sensitivity level of the steering bindings, read
// from section 0; and both set on sections 0 and 15.
int32_t MV2ControlsAxisMode();
int32_t MV2ControlsSensitivity();
void MV2ControlsSetSteering(int32_t mode, int32_t level);
