/*
 * Takes a machine through a network game over the network component, with the shared state kept in
 * the global gMV2Net. MV2NetCreateClient has to succeed first, since finding, hosting or joining a
 * session returns 0 while the network pointer is null. MV2NetEnumSessions opens the chosen service
 * and leaves the list that MV2NetJoinSession indexes, while MV2NetHostSession opens the service
 * itself. Hosting and joining both end in EnterSession, which resets the per-session state and
 * makes this machine's player. MV2NetLeaveGame gives up the player, MV2NetCloseSession the session
 * and MV2NetDestroyClient the component.
 */
#include "game/multiplayer/netclient.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "engine/core/engine.h"
#include "engine/core/file_interface.h"
#include "engine/core/texture.h"
#include "framework/core/framework.h"
#include "framework/network/network.h"
#include "game/multiplayer/multiplayer.h"
#include "game/multiplayer/remoteplayers.h"
#include "game/player/playercraft.h"
#include "shell/errors.h"
#include "shell/resfile.h"
#include "shell/settings.h"

MV2NetClient gMV2Net = {};
int32_t gMV2NetHost = 0;
int32_t gMV2NetBackFromGame = 0;

namespace {

constexpr VkGuid kApplicationGuid = {
    0x2A717401, 0xAAD5, 0x11D2, {0xBE, 0x85, 0x00, 0x60, 0x08, 0x51, 0x3E, 0x1D}};
constexpr uint32_t kMaxServiceNames = 8;

// A null text gives an empty string, and a text too long for the buffer is cut to size - 1
// characters plus the closing zero.
void CopyCut(char* out, size_t size, const char* text) {
    std::snprintf(out, size, "%s", text ? text : "");
}

// Selects the chosen service and opens it; a joining machine gives the TCP address first.
int32_t OpenChosenService() {
    IVkNetwork* n = gMV2Net.network;
    if (n->SelectService(uint32_t(gMV2Net.serviceIndex)) < 0) return 0;
    // The address goes in after the service is selected and before it is opened, so it is in place
    // when the opening needs it. A hosting machine skips this step, as it has no host to reach.
    if (gMV2Net.serviceIndex == 1 && !gMV2NetHost &&
        n->SetOption(kVkNetOptionTcpAddress, gMV2Net.address) < 0)
        return 0;
    return n->OpenService(uint32_t(gMV2Net.serviceIndex)) < 0 ? 0 : 1;
}

// 0 when the file could not be opened (it is not looked for again).
int32_t LoadTexts() {
    char name[64];
    const int32_t language = MV2LanguageFolderIndex;
    // A language index outside 1 to 6, or a null folder entry, falls back to the file directly
    // under DATA.
    if (language > 0 && language < 7 && MV2LanguageFolders[language])
        std::snprintf(name, sizeof name, ".\\DATA\\%s\\mplay.txt", MV2LanguageFolders[language]);
    else
        std::snprintf(name, sizeof name, ".\\DATA\\mplay.txt");
    // Set before the open is tried, so a missing file brings up the error box once and not again
    // at each later MV2NetReset.
    gMV2Net.textsLoaded = 1;
    TvFileInterface* files = TvEngineGetFileInterface();
    void* file = files ? files->open(name, "r") : nullptr;
    if (!file) {
        MV2ErrorBox("mplay.txt could not be opened or does not exist");
        return 0;
    }
    MV2NetReadTexts(file, gMV2Net.texts, kMV2NetTextLines);
    files->close(file);
    return 1;
}

// What hosting and joining share once the session is open: the per-session reset and the
// game player of this machine.
int32_t EnterSession() {
    IVkNetwork* n = gMV2Net.network;
    // These flags and MV2NetReset come before the poll and the player's creation, so nothing that
    // those two steps bring in is wiped afterwards.
    gMV2Net.spawnData = 0;
    gMV2Net.gameEnded = 0; // a new game ends once again
    gMV2Net.closedByHost = 0;
    gMV2Net.unhosted = 0;
    gMV2Net.hostAwaited = 0;
    gMV2Net.tellingHost = 0;
    MV2SetPlayerControlState(0);
    MV2NetReset();
    n->Poll();
    if (n->CreatePlayer(gMV2Net.localId, &gMV2Net.gamePlayerId, 0) < 0) return 0;
    // Set only once CreatePlayer has succeeded, because MV2NetLeaveGame takes it to mean that
    // gamePlayerId names a player to destroy.
    gMV2Net.gamePlayer = 1;
    gMV2Net.nextObjectId = 1;
    return 1;
}

} // namespace

int32_t MV2NetReadTexts(void* file, char (*lines)[kMV2NetTextSize], int32_t maxLines) {
    TvFileInterface* files = TvEngineGetFileInterface();
    if (!files || !file || maxLines <= 0) return 0;
    // The first line is read and dropped: the second read lands on the same table line.
    int32_t count = 0;
    bool first = true;
    while (count < maxLines) {
        char* line = lines[count];
        // A failed read empties the slot and does not count it. A file of three lines thus gives
        // two texts at 0 and 1 and an empty slot 2; slots beyond that keep what they held.
        if (!files->readLine(line, kMV2NetTextSize, file)) {
            line[0] = '\0';
            break;
        }
        line[kMV2NetTextSize - 1] = '\0';
        if (first) {
            first = false;
            line[0] = '\0';
            continue;
        }
        ++count;
    }
    return count;
}

void MV2NetFormatText(char* out, size_t size, const char* text, const char* const* args,
                      int32_t count) {
    if (!out || size == 0) return;
    size_t n = 0;
    int32_t next = 0;
    // Drops characters once only the place for the closing zero is left: with size 4, the text
    // "%s!" and the argument "abcd", the result is "abc".
    auto put = [&](char c) {
        if (n + 1 < size) out[n++] = c;
    };
    for (const char* p = text ? text : ""; *p && n + 1 < size; ++p) {
        if (p[0] == '%' && p[1] == 's') {
            // A null argument becomes empty text but still uses up its turn, so the next "%s" gets
            // its own argument and not this one's.
            const char* arg = next < count && args && args[next] ? args[next] : "";
            ++next;
            while (*arg)
                put(*arg++);
            ++p;
        } else if (p[0] == '%' && p[1] == '%') {
            put('%');
            ++p;
        } else {
            put(*p);
        }
    }
    out[n] = '\0';
}

int32_t MV2NetCreateClient() {
    if (gMV2Net.created) return 1;
    void* object = nullptr;
    gMV2Net.network = nullptr;
    if (VkCreateInstance(CLSID_VkNetwork, nullptr, 0, IID_IVkNetwork, &object) < 0 || !object) {
        MV2ErrorBox("Client: Could not create network component.\n");
        return 0;
    }
    IVkNetwork* n = static_cast<IVkNetwork*>(object);
    if (n->Initialise() < 0) {
        n->Release();
        MV2ErrorBox("Client: Could not create network component.\n");
        return 0;
    }
    n->SetApplicationGuid(&kApplicationGuid);
    n->SetMessageCallBack(MV2NetMessageCallBack);
    // Without a transport service there is nothing to play over: the component is released and 0
    // returned, here without an error box.
    if (n->GetNumServices() == 0) {
        n->Release();
        return 0;
    }
    // Stored only after the setup is complete, so a non-null pointer elsewhere means a component
    // that is initialised and has its message callback.
    gMV2Net.network = n;
    gMV2Net.created = 1;
    return 1;
}

void MV2NetListServices() {
    gMV2Net.tcpAvailable = 0;
    gMV2Net.ipxAvailable = 0;
    if (!gMV2Net.network) return;
    uint32_t count = gMV2Net.network->GetNumServices();
    if (count > kMaxServiceNames) count = kMaxServiceNames;
    bool named = false;
    for (uint32_t i = 0; i < count; ++i) {
        char* text = nullptr;
        if (gMV2Net.network->GetServiceName(i, &text) < 0 || !text) continue;
        char name[256];
        CopyCut(name, sizeof name, text);
        // Upper-cased in a local copy, so the searches below match any letter case and the
        // component's own string stays as it was.
        for (char* c = name; *c; ++c)
            *c = char(std::toupper(static_cast<unsigned char>(*c)));
        if (std::strstr(name, "TCP")) gMV2Net.tcpAvailable = named = true;
        if (std::strstr(name, "IPX")) gMV2Net.ipxAvailable = named = true;
    }
    // When no name contains TCP or IPX, for instance because none could be read, both are offered
    // rather than neither.
    if (!named) gMV2Net.tcpAvailable = gMV2Net.ipxAvailable = 1;
}

int32_t MV2NetDisconnect() {
    if (gMV2Net.network) gMV2Net.network->Disconnect();
    return 1;
}

int32_t MV2NetEnumSessions(char* names, int32_t maxCount, int32_t stride) {
    if (!gMV2Net.network || !names || stride < 1) return 0;
    MV2NetDisconnect();
    if (!OpenChosenService()) return 0;
    uint32_t count = 0;
    if (gMV2Net.network->EnumSessions(&count) < 0 || count < 1) return 0;
    int32_t i = 0;
    for (; uint32_t(i) < count && i < maxCount; ++i) {
        void* desc = nullptr;
        // A session whose entry cannot be had is still counted and its slot left untouched, so a
        // position in `names` remains the index MV2NetJoinSession expects.
        if (gMV2Net.network->GetSessionDesc(uint32_t(i), &desc) < 0 || !desc) continue;
        // A session entry begins with its name.
        std::snprintf(names + size_t(i) * size_t(stride), size_t(stride), "%s",
                      static_cast<const char*>(desc));
    }
    return i;
}

int32_t MV2NetHostSession(const char* description) {
    if (!gMV2Net.network) return 0;
    IVkNetwork* n = gMV2Net.network;
    // An earlier session is closed and the connection dropped before the service is opened again;
    // without a session the first call does nothing.
    MV2NetCloseSession();
    MV2NetDisconnect();
    if (!OpenChosenService()) return 0;
    if (n->HostSession(description, &gMV2Net.localId) < 0) return 0;
    n->Poll();
    gMV2Net.playerCount = 0;
    for (uint32_t& owner : gMV2Net.slotOwner)
        owner = 0;
    gMV2Net.fragLimit = gMV2Settings.fragLimit;
    if (!EnterSession()) return 0;
    gMV2Net.inSession = 1;
    return 1;
}

int32_t MV2NetJoinSession(int32_t index) {
    if (!gMV2Net.network || index < 0) return 0;
    IVkNetwork* n = gMV2Net.network;
    // Enumerating again inside the join replaces the entries: join by a copy of the name.
    void* desc = nullptr;
    // The index refers to the component's present session list and no service is opened here, so
    // MV2NetEnumSessions has to come first.
    if (n->GetSessionDesc(uint32_t(index), &desc) < 0 || !desc) return 0;
    char name[128];
    CopyCut(name, sizeof name, static_cast<const char*>(desc));
    if (n->JoinSession(name, &gMV2Net.localId) < 0) return 0;
    // Set before EnterSession, so that if making the player fails MV2NetCloseSession can still
    // close the joined session.
    gMV2Net.inSession = 1;
    return EnterSession();
}

void MV2NetCloseSession() {
    if (!gMV2Net.inSession) return;
    if (gMV2Net.network) gMV2Net.network->CloseSession();
    gMV2Net.inSession = 0;
}

void MV2NetLeaveGame() {
    if (!gMV2Net.gamePlayer) return;
    // Cleared at once, so a second call returns at the check above and neither destroys the player
    // nor sends the messages again.
    gMV2Net.gamePlayer = 0;
    gMV2Net.running = 0;
    if (!gMV2Net.network) return;
    if (gMV2Net.network->DestroyPlayer(gMV2Net.gamePlayerId) < 0)
        MV2ErrorBox("Couldn't destroy network player");
    MV2NetSendSimple(kMV2NetPlayerLeft, 0);
    if (gMV2NetHost) {
        // Sent before CloseSession, while there is still a session to carry it to the other
        // machines.
        MV2NetSendSimple(kMV2NetSessionClosed, 0);
        gMV2Net.network->CloseSession();
    }
}

void MV2NetDestroyClient() {
    gMV2Net.created = 0;
    if (!gMV2Net.network) return;
    // Disconnecting needs the component, so it comes before the release. With the pointer null and
    // `created` 0, a second call returns early and MV2NetCreateClient can make a new component.
    MV2NetDisconnect();
    gMV2Net.network->Release();
    gMV2Net.network = nullptr;
    gMV2Net.inSession = 0;
}

void MV2NetShutdown() {
    MV2NetDestroyClient();
    if (gMV2Net.icons) {
        TvTextureDestroy(gMV2Net.icons);
        // Cleared so that MV2NetLoadIcons, which reads the texture only when the pointer is null,
        // can load it again.
        gMV2Net.icons = nullptr;
    }
}

int32_t MV2NetLoadIcons() {
    if (!gMV2Net.icons) gMV2Net.icons = TvTextureRead("MPICONS", "MPICONSM");
    return gMV2Net.icons ? 1 : 0;
}

void MV2NetSetAddress(const char* text) {
    CopyCut(gMV2Net.address, sizeof gMV2Net.address, text);
}

const char* MV2NetGetAddress() {
    return gMV2Net.address;
}

void MV2NetReset() {
    MV2NetClearTicker();
    MV2NetResetSpawnBudget();
    MV2NetClearLeftovers();
    // A missing file skips the rest of this reset; the session goes on without texts.
    if (!gMV2Net.textsLoaded && !LoadTexts()) return;
    MV2NetStampBuffers();
    gMV2Net.spawnCursor = 0;
    gMV2Net.gameOver = 0;
    gMV2Net.frags = 0;
    MV2NetClearRecords();
    gMV2Net.sequence = 0;
}

uint32_t MV2NetHostId() {
    uint32_t id = 0;
    // 0 stands for no host, so a failed query returns it whatever was written to `id`.
    if (!gMV2Net.network || gMV2Net.network->GetHostId(&id) < 0) return 0;
    return id;
}

void MV2NetAddLocalFrags(int32_t delta) {
    // The count changes before the message goes out. It has no lower bound: a delta of -1 at 0
    // frags leaves -1.
    gMV2Net.frags += delta;
    MV2NetSendOwnDeath();
}
