/*
 * Both hooks for rows 2, 3 and 5 leave the caller's types and level unchanged.
 */
#include "tools/sampledata/campaign.h"

#include "tests/support/level_writer.h"

void SampleCampaignEarlyTypeRecords(std::vector<std::vector<uint8_t>>& types) {
    (void)types;
}

void SampleCampaignEarlyLevelRecords(LevelDesc& level) {
    (void)level;
}
