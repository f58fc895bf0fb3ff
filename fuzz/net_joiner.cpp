// A joining machine takes what the network says: here the answers of the session service are
// given to the platform's session object as a replay gives recorded answers, while a Network
// component over the session transport looks for sessions, joins the first, makes its player and
// polls as the game does. A fixed handshake joins the session; every answer after it (the
// players made, the messages received with their sizes, ...) comes from the input, a series of
// answers, each a length byte and that many bytes (a call byte, a result, the call's fields).
// Whatever the answers, nothing reads or writes out of bounds, and the game's callback gets only
// messages whose every byte it may read.
#include "fuzz/session_answers.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

constexpr uint32_t kHost = 2, kLocal = 9;

void Answer(std::vector<uint8_t>& out, const std::vector<uint8_t>& answer) {
    out.push_back(uint8_t(answer.size()));
    out.insert(out.end(), answer.begin(), answer.end());
}

// The session found: one session named "reef", then the end of the search.
std::vector<uint8_t> Found() {
    std::vector<uint8_t> a = {4};
    session_answers::Put32(a, 0); // result
    session_answers::Put32(a, 2); // callbacks
    session_answers::Put32(a, 0);
    a.push_back(1);
    session_answers::Put32(a, 0); // flags
    a.insert(a.end(), 32, 0);     // instance and application
    session_answers::Put32(a, 8);
    session_answers::Put32(a, 1);
    a.insert(a.end(), {4, 0, 'r', 'e', 'e', 'f'});
    session_answers::Put32(a, 1); // timed out: the search ends
    a.push_back(0);
    return a;
}

// The host's word naming itself, as a receipt (looked at, then taken).
std::vector<uint8_t> HostNamed() {
    std::vector<uint8_t> a = {7};
    session_answers::Put32(a, 0);
    session_answers::Put32(a, kHost);
    session_answers::Put32(a, kLocal);
    session_answers::Put32(a, 8);
    session_answers::Put32(a, kVkNetHostAnnounce);
    session_answers::Put32(a, 10); // the next player id
    return a;
}

// The answers of a join that succeeds: the sessions are looked for three times (the caller's
// search, its reading of the first entry, the join's own), the session opens, the transport
// player is made, and the host names itself.
const std::vector<uint8_t>& Handshake() {
    static const std::vector<uint8_t> bytes = [] {
        std::vector<uint8_t> out;
        for (int i = 0; i < 3; ++i)
            Answer(out, Found());
        Answer(out, {6, 0, 0, 0, 0});
        std::vector<uint8_t> made = {2, 0, 0, 0, 0};
        session_answers::Put32(made, kLocal);
        Answer(out, made);
        Answer(out, HostNamed());
        Answer(out, HostNamed());
        return out;
    }();
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> answers = Handshake();
    answers.insert(answers.end(), data, data + size);
    session_answers::WithSession(answers.data(), answers.size(), [](IVkNetwork* net) {
        uint32_t sessions = 0, local = 0, player = 0;
        if (net->EnumSessions(&sessions) != VK_OK || sessions == 0) __builtin_trap();
        void* desc = nullptr;
        net->GetSessionDesc(0, &desc);
        // The seeded handshake always joins: what follows is the input's.
        if (!desc || net->JoinSession(static_cast<const char*>(desc), &local) != VK_OK)
            __builtin_trap();
        net->SetMessageCallBack(session_answers::ReadAll);
        net->CreatePlayer(local, &player, 8);
        session_answers::PollAnswers(net, 16);
        net->CloseSession();
    });
    return 0;
}
