// Row 39: the closing is watched, hands off the keys, until the credits have run by themselves
// and the title shows.
#include "tests/support/pilots/pilot_row39.h"

namespace {

class Row39Pilot : public Pilot {
public:
    void Fly(uint32_t, PilotFrame&) override {}
};

} // namespace

std::unique_ptr<Pilot> MakeRow39Pilot() {
    return std::make_unique<Row39Pilot>();
}
