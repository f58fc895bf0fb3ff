#include "tests/support/campaign_pilot.h"

// No pilot plays row 9 yet: the campaign's chain ends as the row becomes current.
std::unique_ptr<Pilot> MakeRow9Pilot() {
    return nullptr;
}
