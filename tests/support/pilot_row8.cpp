#include "tests/support/campaign_pilot.h"

// No pilot plays row 8 yet: the campaign's chain ends as the row becomes current.
std::unique_ptr<Pilot> MakeRow8Pilot() {
    return nullptr;
}
