// A hosting machine takes what the network says: every answer of the session service (the
// session opened, the players made, the message counts, the messages received with their sizes
// and the notices of machines arriving, leaving and of a lost session) comes from the input,
// given to the platform's session object as a replay gives recorded answers, while a Network
// component over the session transport hosts a session, makes its own player and polls as the
// game does: it answers newcomers and player requests, keeps the player list and the players'
// data, and hands the rest to the game's callback. Then it drops its player and closes. The
// input is a series of answers, each a length byte and that many bytes (a call byte, a result,
// the call's fields). Whatever the answers, nothing reads or writes out of bounds, no buffer
// grows past what a message can be, and the callback gets only messages whose every byte it
// may read.
#include "fuzz/session_answers.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    session_answers::WithSession(data, size, [](IVkNetwork* net) {
        uint32_t local = 0, player = 0;
        net->SetMessageCallBack(session_answers::ReadAll);
        if (net->HostSession("reef", &local) != VK_OK) return;
        net->Poll();
        if (net->CreatePlayer(local, &player, 8) == VK_OK) {
            const uint8_t blob[8] = {1, 2, 3, 4, 5, 6, 7, 8};
            net->SetPlayerData(player, blob, sizeof blob);
        }
        session_answers::PollAnswers(net, 24);
        // What the players sent is read back as the game reads it.
        uint32_t players = 0;
        net->GetNumPlayers(&players);
        for (uint32_t i = 0; i < players && i < 64; ++i) {
            uint32_t id = 0, length = 0;
            void* blob = nullptr;
            if (net->GetPlayerByIndex(i, &id) != VK_OK) continue;
            if (net->GetPlayerData(id, &blob, &length) == VK_OK && blob)
                for (uint32_t k = length; k > 0; --k)
                    session_answers::g_last = static_cast<const uint8_t*>(blob)[k - 1];
        }
        if (player) net->DestroyPlayer(player);
        net->CloseSession();
    });
    return 0;
}
