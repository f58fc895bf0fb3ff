#include "tests/support/campaign_pilot.h"

// No pilot plays row 5 yet: the campaign's chain ends as the row becomes current.
std::unique_ptr<Pilot> MakeRow5Pilot() {
    return nullptr;
}
