// Game-system initialisation, level start, shut-down order, pause and the far clip.
#pragma once

#include <cstdint>

#include "game/objects/objects.h"

// 0 after initialisation, 2 one-player level, 3 hosted and 4 joined multiplayer level.
extern int32_t gMV2GameType;
extern int32_t gMV2GameInitialised;
extern int32_t gMV2Paused;
extern uint32_t gMV2PauseTime;

struct MV2FarClip {
    float distance;
    float inverse;            // 1 / distance
    float minusOne;           // distance - 1
    float inverseMinusOne;    // 1 / (distance - 1), 0 when that is 0
    float minusOneSquared;    // (distance - 1) squared
};
extern MV2FarClip gMV2FarClip;

// The sub camera's view: on while a second view is shown, and the object it looks from.
struct MV2SubCameraView {
    int32_t on;
    MV2ObjectRef object;
};
extern MV2SubCameraView gMV2SubCameraView;

// The selected-object view: its flag and the object remembered for it.
struct MV2SelectedView {
    int32_t on;
    MV2ObjectRef remembered;
};
extern MV2SelectedView gMV2SelectedView;

// The two world lights (gMV2AmbientLight, gMV2DirectionalLight of the lighting module) made
// by the initialisation: the ambient light rides on the main camera's frame, the directional
// light on a frame of its own. Makes the lights that are not there yet; a light that cannot be made is left out.
void MV2CreateWorldLights();
// Takes both lights out of their world and destroys them (at the end of the game).
void MV2DestroyWorldLights();

int32_t MV2InitialiseGame();
void MV2ShutdownGame();
void MV2ClearLevelState();
int32_t MV2ResetLevel(int32_t ignored);
// Starts the level of the selected mission with the player craft; 1 or 0.
int32_t MV2StartLevel();
// MV2StartLevel for a one-player game the player chose (a mission, a save): a failure shows
// "Couldn't start a one player game" unless the failing step's own box told why (the file it
// could not read), so the player gets one box. 1 or 0.
int32_t MV2StartOnePlayerLevel();
void MV2PauseGame(int32_t paused);
void MV2SetFarClip(float distance);
// The far clip and its derived values without the camera and scenery refresh.
void MV2StoreFarClip(float distance);
// Switches the selected-object view (a cheat action of the controls).
void MV2ToggleSelectedObjectView();
// Once per drawn frame: while the view is off the targeted object is remembered for it; while it
// is on, an object under the sights becomes the selected one and the selected one is remembered.
void MV2UpdateSelectedObjectView();
// Test seam: the initialisation step of that number (1 to 34) runs and answers failure; 0 none.
void MV2FailInitialisationStepForTest(int32_t step);
