/*
 * Defines the recorder pointer that SetUp aims at each test's list.
 */
#include "tests/game/shell/shell_fixture.h"

std::vector<RecordedEvent>* ShellTest::events = nullptr;
