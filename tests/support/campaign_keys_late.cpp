#include "tests/support/campaign_keys.h"

#include "tests/support/input_script.h"

uint32_t AddMission6Keys(InputScript& script, uint32_t from) {
    (void)script;
    return from;
}

uint32_t AddMission7Keys(InputScript& script, uint32_t from) {
    (void)script;
    return from;
}

uint32_t AddMission8Keys(InputScript& script, uint32_t from) {
    (void)script;
    return from;
}

uint32_t AddMission9Keys(InputScript& script, uint32_t from) {
    (void)script;
    return from;
}
