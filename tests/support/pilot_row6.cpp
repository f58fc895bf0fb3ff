#include "tests/support/campaign_pilot.h"

// No pilot plays row 6 yet: the campaign's chain ends as the row becomes current.
std::unique_ptr<Pilot> MakeRow6Pilot() {
    return nullptr;
}
