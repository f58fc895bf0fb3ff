// The state a new process starts with, for tests that start the whole game in-process after
// other tests of the same process.
#pragma once

// No window, message box or queued message of an earlier test is left, so the game's main
// window is the first one made (input recordings name windows by creation order); the shell's
// window and event state is as the program finds it (a key left pressed would make the
// recording's first press of it read as a repeat); the main loop and the game-state word are
// as the program starts them.
void StartAsANewProcess();
