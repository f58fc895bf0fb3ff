#include "platform/dplay/dplay_admission.h"

#include <gtest/gtest.h>

namespace dplay_admission_test {

uint32_t Ip(const char* text) {
    ENetAddress a = {};
    return text && enet_address_set_host_ip(&a, text) == 0 ? a.host : 0;
}

// Where a successor expects a machine back from, given where the old host saw it and where the
// successor sees the old host.
TEST(DplayAdmission, AMachineBesideTheOldHostIsExpectedFromTheOldHostsAddress) {
    struct Case {
        const char* seen;
        const char* oldHost;
        const char* expected;
    } cases[] = {
        {"127.0.0.1", "10.0.0.5", "10.0.0.5"},   // beside the old host, on its loopback
        {"127.0.0.7", "10.0.0.5", "10.0.0.5"},   // any loopback address of it
        {"10.0.0.8", "10.0.0.5", "10.0.0.8"},    // a machine of the network
        {"127.0.0.9", "127.0.0.1", "127.0.0.9"}, // the successor beside the old host too
        {"10.0.0.8", "127.0.0.1", "10.0.0.8"},   // and a machine of the network
        {nullptr, "10.0.0.5", nullptr},          // not told
    };
    for (const Case& c : cases)
        EXPECT_EQ(DplayAddressAtSuccessor(Ip(c.seen), Ip(c.oldHost)), Ip(c.expected))
            << (c.seen ? c.seen : "none") << " seen by the old host at " << c.oldHost;
}

} // namespace dplay_admission_test
