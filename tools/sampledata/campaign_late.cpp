/*
 * Rows 6 to 9 add nothing here: the type list and level pass through untouched.
 */
#include "tools/sampledata/campaign.h"

#include "tests/support/level_writer.h"

void SampleCampaignLateTypeRecords(std::vector<std::vector<uint8_t>>& types) {
    (void)types;
}

void SampleCampaignLateLevelRecords(LevelDesc& level) {
    (void)level;
}
