#include "tests/support/campaign_keys.h"

#include "tests/support/input_script.h"

uint32_t AddMission2Keys(InputScript& script, uint32_t from) {
    (void)script;
    return from;
}

uint32_t AddMission3Keys(InputScript& script, uint32_t from) {
    (void)script;
    return from;
}

uint32_t AddMission4Keys(InputScript& script, uint32_t from) {
    (void)script;
    return from;
}

uint32_t AddMission5Keys(InputScript& script, uint32_t from) {
    (void)script;
    return from;
}
