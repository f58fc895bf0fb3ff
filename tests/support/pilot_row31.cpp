#include "tests/support/pilot_row31.h"

std::unique_ptr<Pilot> MakeRow31Pilot() {
    return nullptr;
}
