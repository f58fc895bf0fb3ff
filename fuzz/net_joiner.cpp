// A joining machine takes what the network says: here every answer of the session service (the
// sessions found, the players made, the message counts, the messages received with their sizes)
// comes from the input, given to the platform's session object as a replay gives recorded
// answers, while a Network component over the session transport looks for sessions, joins the
// first, makes its player and polls as the game does. The input is a series of answers, each a
// length byte and that many bytes (a call byte, a result, the call's fields). Whatever the
// answers, nothing reads or writes out of bounds, and the game's callback gets only messages
// whose every byte it may read.
#include "fuzz/session_answers.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    session_answers::WithSession(data, size, [](IVkNetwork* net) {
        uint32_t sessions = 0, local = 0, player = 0;
        if (net->EnumSessions(&sessions) != VK_OK || sessions == 0) return;
        void* desc = nullptr;
        net->GetSessionDesc(0, &desc);
        if (!desc || net->JoinSession(static_cast<const char*>(desc), &local) != VK_OK) return;
        net->SetMessageCallBack(session_answers::ReadAll);
        net->CreatePlayer(local, &player, 8);
        session_answers::PollAnswers(net, 16);
        net->CloseSession();
    });
    return 0;
}
