#include "tests/support/campaign_pilot.h"

// No pilot plays row 3 yet: the campaign's chain ends as the row becomes current.
std::unique_ptr<Pilot> MakeRow3Pilot() {
    return nullptr;
}
