// Row 22: level 3 from the passage's arrival. The craft goes the way the row's guide tells: to
// the first way-point, where it waits for the guide's word on it, past the next, on to the deep
// one, where it waits for the guide's word again, past the last; then into the gate on to level
// 4, which the row opened as it started. On level 4 row 26 takes over.
#include <iterator>

#include "game/objects/levels.h"
#include "game/objects/objects.h"
#include "tests/support/pilots/pilot_rows21.h"

namespace {

struct Leg {
    uint32_t wayPoint;
    uint32_t word;     // the guide's message the craft waits for there (0: none)
    uint32_t patience; // frames it waits at most
};
constexpr Leg kLegs[] = {{0x3000004, 1105, 900}, {0x3000003, 0, 0}, {0x3000005, 1107, 900}, {0x300000B, 0, 0}};
constexpr uint32_t kGateToFour = 0x300000D;

class Row22Pilot : public Pilot {
public:
    void Fly(uint32_t, PilotFrame& next) override {
        if (!round_.Fly(next, 3)) return;
        while (leg_ < std::size(kLegs)) {
            const Leg& l = kLegs[leg_];
            MV2Object* w = pilot::Find(l.wayPoint);
            if (!w) {
                ++leg_;
                continue;
            }
            if (!pilot::FlyTo(next, pilot::PositionOf(w), 3.0f)) return;
            if (l.word && !round_.words.Seen(l.word) && waited_++ < l.patience) return;
            ++leg_, waited_ = 0;
        }
        if (MV2Object* gate = pilot::Find(kGateToFour)) pilot::FlyTo(next, pilot::PositionOf(gate), 0.3f);
    }

private:
    pilot::LevelRound round_;
    size_t leg_ = 0;
    uint32_t waited_ = 0;
};

} // namespace

std::unique_ptr<Pilot> MakeRow22Pilot() {
    return std::make_unique<Row22Pilot>();
}
