/*
 * Carries a multiplayer session over a pluggable transport and keeps the list of players that the
 * session's machines share. Outgoing messages pass through Send or SendToAll to the transport,
 * except that a message to its own sender goes straight to Dispatch. Incoming records are drained
 * by Poll, rebuilt by Deliver and acted on by Dispatch, which updates the list and calls the
 * game's callback. The host gives out player numbers and welcomes newcomers, while other machines
 * ask it and wait. Those waits work by calling Poll in a loop, so callbacks can run inside them
 * and may call back into the same object.
 */
#include "framework/network/network.h"

#include "framework/core/framework.h"
#include "framework/core/memory.h"
#include "framework/core/modules.h"

#include <chrono>
#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <thread>

const VkGuid CLSID_VkNetwork = {
    0xC6041C61, 0x7A56, 0x11D2, {0x81, 0x4B, 0x00, 0xC0, 0x4F, 0x7E, 0xE6, 0x92}};
const VkGuid IID_IVkNetwork = {
    0xA5573E21, 0x7A56, 0x11D2, {0x81, 0x4B, 0x00, 0xC0, 0x4F, 0x7E, 0xE6, 0x92}};

namespace {

constexpr uint32_t kDefaultTimeoutMs = 20000;
constexpr uint32_t kLatencyDeadlineMs = 20000;
// The wait for one probe. It is shorter than the whole measurement's deadline, so a lost probe is
// followed by another instead of using up the measurement.
constexpr uint32_t kProbeWaitMs = 2000;
constexpr uint32_t kBlocksPerChunk = 4;
constexpr size_t kSessionNameSize = 80; // as long as a transport's session entry name
constexpr uint32_t kMaxListedPlayers = 64; // the game has at most 8; a list beyond is refused

// A wait for an answer ends at its limit on the clock, or after as many polls, each at least a
// millisecond after the last. The clock alone cannot end it: while input is recorded the clock
// moves only between frames, and a host that is connected but silent would hold the caller for
// ever. The polls are the session calls a recording keeps, so a replay ends the wait at the
// same poll.
class AnswerWait {
public:
    explicit AnswerWait(uint32_t limitMs) : start_(VkGetTime()), limitMs_(limitMs) {}
    // Both tests are strict: with a limit of 2000 the wait is over once 2001 ms have passed or
    // 2001 polls have been counted, whichever comes first.
    bool Over() const { return VkGetTime() - start_ > limitMs_ || polls_ > limitMs_; }
    // After a poll that did not end the wait.
    void Polled() {
        Counted();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // A poll of a wait within this one.
    void Counted() { ++polls_; }

private:
    uint32_t start_;
    uint32_t limitMs_;
    uint32_t polls_ = 0;
};

// A node of the circular player list. The node itself comes from the pool, while its data is a
// separate heap block that the node owns and FreeNode releases.
struct PlayerNode {
    PlayerNode* next;
    PlayerNode* prev;
    uint32_t id;
    uint32_t owner;
    // Set to 1 when data is stored or when the node comes from the host's player list, and cleared
    // by reading the data or by asking whether it changed.
    uint32_t changed;
    // Null as long as no data is held, and dataLength is then 0, so SendData may rely on the
    // length alone.
    uint8_t* data;
    uint32_t dataLength;
    bool removing; // its removal notice is with the callback
};

// Stands in when the game has set no callback. Its 0 also counts as consent in AnswerRequest, so a
// host without a callback accepts player requests.
int32_t IgnoreMessage(VkNetMessage*) {
    return 0;
}

// A message the layer builds itself: header and up to three payload words in one block. Some
// are shown to the game with the total size in the length field, so the zeroed payload area is
// as long as that size, and a reader that trusts the field stays inside the block.
struct SmallMessage {
    VkNetMessage header;
    uint8_t payload[12 + sizeof(VkNetMessage)];
};
// Prepare finds the payload by stepping over the header from the message's own address, so no
// padding may lie between the two.
static_assert(offsetof(SmallMessage, payload) == sizeof(VkNetMessage));

// The length is stored as given, because its meaning depends on the path. Send and SendToAll
// expect the total with the header, which Prepare then reduces to the payload size, while a
// message handed directly to Dispatch or the callback is seen with exactly this value. The payload
// pointer refers into the block itself, so a copied SmallMessage would still point into the first
// one.
void BuildSmall(SmallMessage* m, uint32_t from, uint32_t to, uint32_t length,
                std::initializer_list<uint32_t> words) {
    std::memset(m, 0, sizeof *m);
    m->header = {kVkNetHeaderWord, from, to, length, m->payload};
    uint8_t* p = m->payload;
    for (uint32_t w : words) {
        VkNetPutU32(p, w);
        p += 4;
    }
}

// Holds one transport, the player list and this machine's view of who is host. Any method that
// reaches callBack_ can be re-entered from it, which is why nodes are marked before a notice and
// loops start again from the list's head.
class Network final : public VkObject<IVkNetwork, IID_IVkNetwork> {
public:
    // The list is a ring closed by players_, which is no player itself. An empty ring points to
    // itself, so linking and unlinking need no null checks.
    Network() { players_.next = players_.prev = &players_; }

    // Must succeed before any player can be added, since Append draws its nodes from this pool.
    VkResult Init() { return VkMemAllocPool(sizeof(PlayerNode), kBlocksPerChunk, &pool_); }

    VkResult SetOption(uint32_t option, void* argument) override {
        switch (option) {
        case kVkNetOptionTransport: {
            // The old transport goes first even when the argument is null, so passing null
            // detaches the network and still returns VK_E_FAIL.
            DropTransport();
            if (!argument) return VK_E_FAIL;
            // No reference is added here, yet DropTransport releases one. The caller's reference
            // therefore passes to this object, and it is given up as well when the start fails.
            transport_ = static_cast<IVkTransport*>(argument);
            return StartTransport();
        }
        case kVkNetOptionTcpAddress:
        case kVkNetOptionModem:
        case kVkNetOptionSerial: {
            if (!transport_) return VK_E_FAIL;
            uint32_t kind = option == kVkNetOptionTcpAddress ? 1
                            : option == kVkNetOptionModem    ? 2
                                                             : 3;
            VkResult res = transport_->SetOption(kind, argument);
            // Failure codes pass through unchanged, while every success code becomes VK_OK.
            return res < 0 ? res : VK_OK;
        }
        case kVkNetOptionTimeout:
            if (!argument) return VK_E_FAIL;
            timeoutMs_ = *static_cast<const uint32_t*>(argument);
            return VK_OK;
        default: return VK_E_FAIL;
        }
    }

    VkResult GetOption(uint32_t, void*) override { return VK_E_FAIL; }

    VkResult Initialise() override {
        // A network that already has a started transport keeps it, so a second call changes
        // nothing.
        if (attached_) return VK_OK;
        DropTransport();
        void* object = nullptr;
        VkResult res =
            VkCreateInstanceByCategory(CATID_VkTransport, nullptr, 0, IID_IVkTransport, &object);
        if (res < 0) return res;
        transport_ = static_cast<IVkTransport*>(object);
        return StartTransport();
    }

    void Shutdown() override {
        // The reference is kept after the stop. DropTransport gives it back later.
        if (transport_) transport_->Stop();
    }

    VkResult GetHostId(uint32_t* out) override {
        if (!out) return VK_E_FAIL;
        *out = hostId_;
        // Id 0 stands for no known host. It is still written to the caller, together with the
        // failure code.
        return hostId_ ? VK_OK : VK_E_FAIL;
    }

    VkResult CreateTransportPlayer(uint32_t* out) override {
        if (!transport_ || transport_->CreatePlayer(out) < 0) return VK_E_FAIL;
        // Handles whatever the transport has already queued before the caller goes on.
        Poll();
        return VK_OK;
    }

    VkResult DestroyTransportPlayer(uint32_t id) override {
        return Flat(transport_ ? transport_->DestroyPlayer(id) : VK_E_FAIL);
    }

    VkResult OpenService(uint32_t index) override {
        return Flat(transport_ ? transport_->OpenService(index) : VK_E_FAIL);
    }

    VkResult SelectService(uint32_t index) override {
        return transport_ ? transport_->SelectService(index) : VK_E_FAIL;
    }

    VkResult Connect(void* service) override {
        return Flat(transport_ ? transport_->Connect(service) : VK_E_FAIL);
    }

    VkResult Disconnect() override {
        if (!transport_ || transport_->Disconnect() < 0) return VK_E_FAIL;
        // The callback receives a removal notice for each player, so the game can clear its own
        // records of them.
        DestroyAllPlayers();
        return VK_OK;
    }

    // No transport means no services, so a caller counting them never loops on a failure code.
    uint32_t GetNumServices() override { return transport_ ? transport_->GetNumServices() : 0; }

    VkResult GetServiceName(uint32_t index, char** out) override {
        return Flat(transport_ ? transport_->GetServiceName(index, out) : VK_E_FAIL);
    }

    VkResult HostSession(const char* name, uint32_t* outLocalId) override {
        if (!transport_ || transport_->CreateSession(name) < 0) return VK_E_FAIL;
        // The role is set before the transport player exists and taken back if creating that
        // player fails, so a failed call does not leave this machine acting as host.
        isHost_ = 1;
        hostTakenOver_ = 0;
        // AnswerRequest raises the number before using it, so the first player of a new session
        // gets id 2.
        nextPlayerId_ = 1;
        if (transport_->CreatePlayer(outLocalId) < 0) {
            transport_->CloseSession();
            isHost_ = 0;
            return VK_E_FAIL;
        }
        hostId_ = *outLocalId;
        return VK_OK;
    }

    VkResult JoinSession(const char* session, uint32_t* outLocalId) override {
        if (!session) return VK_E_FAIL;
        // The caller's text usually lies in an enumerated entry, which enumerating again
        // replaces: keep a copy of the name first.
        char name[kSessionNameSize];
        VkCopyText(name, sizeof name, session);
        uint32_t count = 0;
        // Lists the sessions afresh before joining, and an empty list ends the attempt before the
        // transport is asked to join.
        if (EnumSessions(&count) < 0 || count == 0) return VK_E_FAIL;
        if (transport_->JoinSession(name) < 0) return VK_E_FAIL;
        if (transport_->CreatePlayer(outLocalId) < 0) {
            transport_->CloseSession();
            return VK_E_FAIL;
        }
        // Wait for the host to name itself, no longer than a player request may wait.
        hostId_ = 0;
        // With the host id at 0, Dispatch accepts the next host announcement and fills the id in,
        // which ends the loop below. On the other side, the host's Poll sees the new transport
        // player and WelcomeNewcomer sends that announcement.
        hostGone_ = 0;
        isHost_ = 0;
        AnswerWait wait(timeoutMs_);
        while (hostId_ == 0) {
            Poll();
            // The id is tested again after the poll, so an announcement that arrives in the very
            // last poll still counts as success.
            if (hostId_ == 0 && (wait.Over() || Unanswered())) {
                transport_->CloseSession();
                return VK_E_FAIL;
            }
            if (hostId_ == 0) wait.Polled();
        }
        return VK_OK;
    }

    VkResult GetSession(const char** out) override {
        return Flat(transport_ ? transport_->GetSession(out) : VK_E_FAIL);
    }

    VkResult CloseSession() override {
        if (!transport_ || transport_->CloseSession() < 0) return VK_E_FAIL;
        DestroyAllPlayers();
        // DestroyAllPlayers stops at a player whose removal notice is still with the callback, so
        // the count is cleared here rather than left to reach 0 by itself.
        playerCount_ = 0;
        return VK_OK;
    }

    VkResult EnumSessions(uint32_t* outCount) override {
        return Flat(transport_ ? transport_->EnumSessions(outCount) : VK_E_FAIL);
    }

    VkResult GetSessionDesc(uint32_t index, void** out) override {
        return Flat(transport_ ? transport_->GetSessionDesc(index, out) : VK_E_FAIL);
    }

    // Asks the host for a new player and waits until it shows up in the local list. On the host
    // itself, with its own id as owner, the request is answered inside Send, so the first pass of
    // the loop already finds the player.
    VkResult CreatePlayer(uint32_t owner, uint32_t* outId, uint32_t dataSize) override {
        if (!transport_ || !outId) return VK_E_FAIL;
        // Players whose notices are already queued must enter the list before the largest id is
        // taken, or one of them could be mistaken for the answer. With ids 2 and 3 listed, only a
        // node above 3 with this owner qualifies.
        Poll();
        uint32_t largest = 0;
        for (PlayerNode* p = players_.next; p != &players_; p = p->next)
            if (p->id > largest) largest = p->id;
        // Both fields must be set before the request leaves. On the host a refusal comes back
        // within Send, and Dispatch compares its receiver with pendingRequester_.
        joinRefused_ = 0;
        pendingRequester_ = owner;

        uint32_t host = 0;
        GetHostId(&host);
        SmallMessage request;
        BuildSmall(&request, owner, host, kVkNetHeaderSize + 8, {kVkNetPlayerRequest, 0});
        if (Send(&request.header, kVkSendGuaranteed) < 0) return VK_E_FAIL;

        AnswerWait wait(timeoutMs_);
        for (;;) {
            Poll();
            VkResult result = VK_OK;
            bool finished = false;
            if (joinRefused_ || wait.Over()) {
                finished = true;
                result = VK_E_FAIL;
            }
            PlayerNode* found = nullptr;
            // Only a newcomer asked for by this requester is its answer.
            for (PlayerNode* p = players_.next; p != &players_ && !found; p = p->next)
                if (p->id > largest && p->owner == owner && !p->removing) found = p;
            if (found) {
                *outId = found->id;
                VkMemFree(found->data);
                found->data = nullptr;
                found->dataLength = 0;
                found->changed = 0;
                // A size of 0 leaves the player without a buffer, and GetPlayerData fails for it
                // until SetPlayerData stores something. Otherwise the buffer starts zeroed and
                // counts as unchanged.
                if (dataSize) {
                    found->data = static_cast<uint8_t*>(VkMemAlloc(dataSize));
                    if (!found->data) return VK_E_OUTOFMEMORY;
                    std::memset(found->data, 0, dataSize);
                    found->dataLength = dataSize;
                }
                return result;
            }
            if (finished || Unanswered()) return VK_E_FAIL;
            wait.Polled();
        }
    }

    // Removes the player from this machine only and sends nothing to the others. An unknown id, or
    // one already being removed, counts as done.
    VkResult DestroyPlayer(uint32_t id) override {
        PlayerNode* node = Find(id);
        if (!node || node->removing) return VK_OK;
        // Marked before the callback runs, so a nested call for the same id returns at once. The
        // node stays linked meanwhile, and Find still returns it to the callback.
        node->removing = true;
        SmallMessage notice;
        BuildSmall(&notice, 0, 0, 8, {kVkNetPlayerRemoved, id});
        callBack_(&notice.header);
        // The callback may have called back in; free the node only if it is still ours.
        for (PlayerNode* p = players_.next; p != &players_; p = p->next) {
            if (p == node && p->removing) {
                FreeNode(p);
                // The callback may have closed the session, which sets the count to 0. The test
                // keeps the unsigned count from wrapping.
                if (playerCount_) --playerCount_;
                break;
            }
        }
        return VK_OK;
    }

    // An unknown id also returns VK_OK and leaves the output untouched, so a caller who must tell
    // the cases apart has to preset it.
    VkResult GetPlayerOwner(uint32_t id, uint32_t* outOwner) override {
        if (!outOwner) return VK_E_FAIL;
        if (PlayerNode* p = Find(id)) *outOwner = p->owner;
        return VK_OK;
    }

    VkResult SetPlayerData(uint32_t id, const void* data, uint32_t size) override {
        if (!data) return size == 0 ? VK_OK : VK_E_FAIL;
        // Storing nothing is a successful no-op and keeps the old data. A player sent without data
        // therefore does not erase what the receiver holds.
        if (size == 0) return VK_OK;
        PlayerNode* p = Find(id);
        if (!p) return VK_E_FAIL;
        // A block of the same size is reused, so regular updates of fixed-size data allocate
        // nothing.
        if (!p->data || p->dataLength != size) {
            VkMemFree(p->data);
            p->data = static_cast<uint8_t*>(VkMemAlloc(size));
            if (!p->data) {
                p->dataLength = 0;
                return VK_E_OUTOFMEMORY;
            }
        }
        // The source may be the very block GetPlayerData handed out, changed in place by the
        // caller and stored again at the same size, so the ranges may overlap.
        std::memmove(p->data, data, size);
        p->dataLength = size;
        p->changed = 1;
        return VK_OK;
    }

    // Hands out the node's own block, not a copy. The pointer holds until data of another size is
    // stored or the player is removed. Reading also clears the changed mark.
    VkResult GetPlayerData(uint32_t id, void** outData, uint32_t* outSize) override {
        if (!outData) return VK_E_FAIL;
        PlayerNode* p = Find(id);
        if (!p) return VK_E_FAIL;
        if (!p->data) {
            if (outSize) *outSize = 0;
            return VK_E_FAIL;
        }
        *outData = p->data;
        if (outSize) *outSize = p->dataLength;
        p->changed = 0;
        return VK_OK;
    }

    // Asking clears the mark, so one change is reported once, whether it is noticed here or
    // through GetPlayerData.
    uint32_t HasPlayerDataChanged(uint32_t id) override {
        PlayerNode* p = Find(id);
        if (!p || p->changed != 1) return 0;
        p->changed = 0;
        return 1;
    }

    VkResult GetNumPlayers(uint32_t* out) override {
        if (!out) return VK_E_FAIL;
        *out = playerCount_;
        return VK_OK;
    }

    VkResult GetPlayerByIndex(uint32_t index, uint32_t* outId) override {
        if (!outId) return VK_E_FAIL;
        *outId = 0;
        // An index is a position in the order the players were added, so removing a player shifts
        // those after it. It is no lasting name for a player; the id is.
        if (index >= playerCount_) return VK_E_FAIL;
        PlayerNode* p = players_.next;
        for (uint32_t i = 0; i < index && p != &players_; ++i)
            p = p->next;
        if (p == &players_) return VK_E_FAIL;
        *outId = p->id;
        return VK_OK;
    }

    VkResult EnumPlayers(uint32_t mode, uint32_t* id, uint32_t* outId) override {
        if (players_.next == &players_ || playerCount_ == 0) {
            if (id) *id = 0;
            return VK_E_FAIL;
        }
        if (!id) return VK_E_FAIL;
        // The first player's id goes into the id argument, whereas the steps next and previous
        // read that argument and answer through outId.
        if (mode == kVkNetEnumFirst) {
            *id = players_.next->id;
            return VK_OK;
        }
        if ((mode != kVkNetEnumNext && mode != kVkNetEnumPrevious) || !outId) return VK_E_FAIL;
        PlayerNode* p = Find(*id);
        if (!p) return VK_E_FAIL;
        PlayerNode* other = mode == kVkNetEnumNext ? p->next : p->prev;
        // At either end of the list the call still returns VK_OK and leaves outId as it was, so an
        // unchanged outId is the sign that the walk is over.
        if (other != &players_) *outId = other->id;
        return VK_OK;
    }

    VkResult SendPlayerData(uint32_t to, uint32_t from, uint32_t id, uint32_t flags) override {
        // A machine sending to itself already holds the data.
        if (to == from) return VK_OK;
        return SendData(to, from, id, flags, false);
    }

    VkResult SendPlayerDataToAll(uint32_t from, uint32_t id, uint32_t flags) override {
        return SendData(hostId_, from, id, flags, true);
    }

    uint32_t IsPlayerOwnedBy(uint32_t owner, uint32_t id) override {
        PlayerNode* p = Find(id);
        return p && p->owner == owner ? 1 : 0;
    }

    uint32_t IsPlayerNotOwnedBy(uint32_t owner, uint32_t id) override {
        // An id that is not in the list counts as not owned, so this returns 1 for it.
        return IsPlayerOwnedBy(owner, id) ? 0 : 1;
    }

    VkResult SetApplicationGuid(const VkGuid* guid) override {
        // With a transport present the id goes straight to it and is not kept here. Without one it
        // is held, and StartTransport passes it on.
        if (transport_) return transport_->SetApplicationGuid(guid);
        if (guid) {
            appGuid_ = *guid;
            guidHeld_ = 1;
        }
        return VK_OK;
    }

    VkResult GetApplicationGuid(VkGuid* out) override {
        if (!out) return VK_E_FAIL;
        // The caller gets a defined value in every case: the null id replaces an answer the
        // transport cannot give.
        if (!transport_ || transport_->GetApplicationGuid(out) < 0) *out = VK_GUID_NULL;
        return VK_OK;
    }

    // The length must be the total with the header on entry, and Prepare changes it in place. To
    // send the same block again, the caller has to set the length anew.
    VkResult Send(VkNetMessage* message, uint32_t flags) override {
        if (!Prepare(message)) return VK_E_FAIL;
        // Needs no transport and finishes before returning. CreatePlayer and MeasureLatency
        // prepare their state before sending because of this.
        if (message->receiver == message->sender) return Dispatch(message, false);
        return transport_ ? transport_->Send(message, flags) : VK_E_FAIL;
    }

    VkResult SendToAll(VkNetMessage* message, uint32_t flags) override {
        if (!Prepare(message)) return VK_E_FAIL;
        return transport_ ? transport_->SendToAll(message, flags) : VK_E_FAIL;
    }

    VkResult Poll() override {
        if (!transport_) return VK_E_FAIL;
        VkResult result = VK_OK;
        VkTransportRecord record;
        // The transport is tested on each turn because a callback may have dropped it. The code
        // that ends the loop stays in lastReceive_, where Unanswered tells an empty queue from a
        // lost connection.
        while (transport_ && (lastReceive_ = transport_->Receive(&record, 0)) == VK_OK) {
            switch (record.kind) {
            case kVkTransportPlayerCreated:
                if (isHost_ && record.to == hostId_) {
                    SmallMessage m;
                    // The new player is named as the sender, so Dispatch knows whom to welcome.
                    // The call marks the message as local, since Dispatch ignores this type when
                    // it comes from a peer.
                    BuildSmall(&m, record.from, hostId_, kVkNetHeaderSize + 8, {kVkNetNewcomer, 0});
                    Dispatch(&m.header, false);
                }
                break;
            case kVkTransportPlayerDestroyed:
                // With the host's machine gone, the next host may announce itself.
                if (record.from == hostId_) hostGone_ = 1;
                // A departed machine sends no removals for its players, so each remaining machine
                // drops them on its own when the transport reports the loss.
                DestroyOwnedBy(record.from);
                break;
            case kVkTransportBecameHost:
                // Takes the role once, however often the transport reports it. A later
                // announcement from another host clears the mark again.
                if (!hostTakenOver_) {
                    hostId_ = record.to;
                    hostGone_ = 0;
                    isHost_ = 1;
                    hostTakenOver_ = 1;
                    SmallMessage m;
                    // Passing on the number keeps ids rising across a change of host: if the last
                    // player added had id 7, the new host gives the next one 8.
                    BuildSmall(&m, hostId_, 0, kVkNetHeaderSize + 8,
                               {kVkNetHostAnnounce, nextPlayerId_});
                    result = SendToAll(&m.header, kVkSendGuaranteed);
                }
                break;
            // The loop goes on after this, so records still queued are handled before the caller
            // hears of the loss.
            case kVkTransportSessionLost: result = VK_E_FAIL; break;
            case kVkTransportData: Deliver(record); break;
            default: break;
            }
        }
        return result;
    }

    VkResult SetMessageCallBack(VkNetMessageCallBack callBack) override {
        // Null restores the default, so callBack_ is never null and can be called without a test.
        callBack_ = callBack ? callBack : IgnoreMessage;
        return VK_OK;
    }

    // Sends numbered probes until three samples in a row agree, then returns their mean. Samples
    // of 50, 55 and 52 ms agree and give 157 / 3 = 52.
    VkResult MeasureLatency(uint32_t from, uint32_t to, uint32_t* outMs) override {
        if (!transport_) return VK_E_FAIL;
        AnswerWait deadline(kLatencyDeadlineMs);
        uint32_t samples[3] = {};
        uint32_t agreeing = 0;
        uint32_t sequence = 0;
        while (agreeing < 3 && !deadline.Over()) {
            const uint32_t sent = VkGetTime();
            // Set before sending, because a probe to oneself is answered within Send. The number
            // also lets Dispatch drop a late answer to an earlier probe.
            probeSequence_ = sequence;
            probeAnswered_ = 0;
            probeAnswerTime_ = 0;
            SmallMessage probe;
            BuildSmall(&probe, from, to, kVkNetHeaderSize + 12,
                       {kVkNetLatencyProbe, sent, sequence});
            VkResult res = Send(&probe.header, kVkSendGuaranteed);
            if (res < 0) return res;
            AnswerWait wait(kProbeWaitMs);
            for (;;) {
                Poll();
                if (probeAnswered_ || Unanswered() || wait.Over()) break;
                wait.Polled();
                // These polls also count against the whole measurement, so it ends even while the
                // clock stands still. Counted is used instead of Polled because the inner wait has
                // already slept.
                deadline.Counted();
            }
            if (!probeAnswered_ && Unanswered()) return VK_E_FAIL;
            if (probeAnswered_) {
                // Half the round trip, with both times read on this machine's clock, so the peer's
                // clock does not matter. A probe sent at 1000 and answered at 1100 gives 50 ms.
                const uint32_t sample = (probeAnswerTime_ - sent) / 2;
                if (agreeing == 0) {
                    samples[0] = sample;
                    agreeing = 1;
                } else {
                    const uint32_t previous = samples[agreeing - 1];
                    const uint32_t diff = sample > previous ? sample - previous : previous - sample;
                    // A sample agrees if it differs from the previous one by less than 11 percent
                    // in whole numbers. After 50, a sample of 55 gives 10 and is kept, while 56
                    // gives 12 and starts the count over. A previous value of 0 accepts any sample
                    // and avoids dividing by zero, and the 64-bit product cannot overflow.
                    if (previous == 0 || static_cast<uint64_t>(diff) * 100 / previous < 11) {
                        samples[agreeing++] = sample;
                    } else {
                        agreeing = 0;
                    }
                }
            }
            ++sequence;
        }
        if (outMs)
            *outMs = static_cast<uint32_t>(
                (static_cast<uint64_t>(samples[0]) + samples[1] + samples[2]) / 3);
        return VK_OK;
    }

private:
    void Destroy() override {
        // The transport goes first, and the nodes must return to the pool before the pool is
        // released. Players are freed here without removal notices. Once the object itself is
        // destroyed, no member may be touched.
        DropTransport();
        while (players_.next != &players_)
            FreeNode(players_.next);
        if (pool_) pool_->Release();
        VkMemFree(deliverBlock_);
        VkMemDestroyObject(this);
        VkClose();
    }

    // Reduces a transport's result to two values, so callers see neither its special failure codes
    // nor its positive success codes.
    static VkResult Flat(VkResult res) { return res < 0 ? VK_E_FAIL : VK_OK; }

    // The waits for an answer end when none can come: the last poll's receive failed for
    // another reason than an empty queue (the connection is gone, or a replayed session has
    // run out of answers). The clock alone cannot end them, since it may stand still while
    // the game waits (a recorded or replayed run moves it between frames only).
    bool Unanswered() const {
        return lastReceive_ != VK_OK && lastReceive_ != VK_E_TRANSPORT_NOMESSAGE;
    }

    void DropTransport() {
        // May be called with no transport held. Clearing both fields lets Initialise create a new
        // one afterwards.
        if (transport_) transport_->Release();
        transport_ = nullptr;
        attached_ = 0;
    }

    VkResult StartTransport() {
        VkResult res = transport_->Start();
        if (res < 0) {
            // Gives up the reference on failure, so transport_ is not left holding a transport
            // that did not start.
            DropTransport();
            return res;
        }
        attached_ = 1;
        if (guidHeld_) transport_->SetApplicationGuid(&appGuid_);
        return VK_OK;
    }

    // Turns a caller's block into a sent message: the length becomes the payload size and the
    // payload pointer names the bytes after the header. A length shorter than the header is
    // refused rather than wrapped into a huge payload size.
    static bool Prepare(VkNetMessage* message) {
        if (!message || message->length < kVkNetHeaderSize) return false;
        // Done in place: a block whose length is the header plus 12 leaves here with 12, the
        // payload size that Dispatch expects.
        message->length -= kVkNetHeaderSize;
        message->payload = reinterpret_cast<uint8_t*>(message) + kVkNetHeaderSize;
        message->header = kVkNetHeaderWord;
        return true;
    }

    // Also returns a player whose removal is under way, so callers who care must test the removing
    // mark.
    PlayerNode* Find(uint32_t id) {
        for (PlayerNode* p = players_.next; p != &players_; p = p->next)
            if (p->id == id) return p;
        return nullptr;
    }

    // Links the node in at the tail and raises only nodeCount_. The caller raises playerCount_
    // once it accepts the player.
    PlayerNode* Append(uint32_t id, uint32_t owner, uint32_t changed) {
        auto* node = static_cast<PlayerNode*>(pool_->Alloc());
        if (!node) return nullptr;
        *node = {&players_, players_.prev, id, owner, changed, nullptr, 0, false};
        players_.prev->next = node;
        players_.prev = node;
        ++nodeCount_;
        return node;
    }

    // Unlinks before freeing and lowers only nodeCount_, so the caller must see to playerCount_.
    void FreeNode(PlayerNode* node) {
        node->prev->next = node->next;
        node->next->prev = node->prev;
        VkMemFree(node->data);
        pool_->Free(node);
        --nodeCount_;
    }

    void DestroyAllPlayers() {
        // Must stop at a player being removed: DestroyPlayer would return without unlinking it and
        // the loop would never end.
        while (players_.next != &players_ && !players_.next->removing)
            DestroyPlayer(players_.next->id);
    }

    void DestroyOwnedBy(uint32_t owner) {
        for (;;) {
            // Starts again from the head after each removal, since the callback may have changed
            // the list and a saved next pointer could be stale. Skipping players being removed
            // lets the loop end.
            PlayerNode* p = players_.next;
            while (p != &players_ && (p->owner != owner || p->removing))
                p = p->next;
            if (p == &players_) return;
            DestroyPlayer(p->id);
        }
    }

    // A peer's data record becomes a message block of its own for the dispatcher.
    // The message is built in a block kept from one message to the next, so a steady stream
    // allocates nothing; a callback that polls again, and so comes back here while the block is
    // in use, gets a block of its own.
    void Deliver(const VkTransportRecord& record) {
        if (record.length && !record.data) return;
        const size_t total = kVkNetHeaderSize + size_t{record.length};
        const bool nested = delivering_;
        uint8_t* block = deliverBlock_;
        // The kept block only grows. A nested delivery must leave it alone, because the outer
        // message is still being read from it.
        if (nested || total > deliverSize_) {
            block = static_cast<uint8_t*>(VkMemAlloc(total));
            if (!block) return;
            if (!nested) {
                VkMemFree(deliverBlock_);
                deliverBlock_ = block;
                deliverSize_ = total;
            }
        }
        auto* message = reinterpret_cast<VkNetMessage*>(block);
        *message = {kVkNetHeaderWord, record.from, record.to, record.length,
                    block + kVkNetHeaderSize};
        if (record.length) std::memcpy(message->payload, record.data, record.length);
        delivering_ = true;
        // The message lives only for this call: the block is reused or freed afterwards, so a
        // callback that needs the contents later must copy them.
        Dispatch(message, true);
        // Restores the earlier value rather than false, so the outer delivery still counts as busy
        // after a nested one returns.
        delivering_ = nested;
        if (nested) VkMemFree(block);
    }

    VkResult SendSmall(uint32_t from, uint32_t to, std::initializer_list<uint32_t> words) {
        SmallMessage m;
        BuildSmall(&m, from, to, kVkNetHeaderSize + 4 * static_cast<uint32_t>(words.size()), words);
        return Send(&m.header, kVkSendGuaranteed);
    }

    // The payload is the type, the id, the data length and then the data. Twenty bytes of data
    // make a payload of 32, and the receiver checks 20 against 32 - 12.
    VkResult SendData(uint32_t to, uint32_t from, uint32_t id, uint32_t flags, bool toAll) {
        PlayerNode* p = Find(id);
        if (!p) return VK_E_FAIL;
        const size_t total = kVkNetHeaderSize + 12 + size_t{p->dataLength};
        // The message's length field has 32 bits, so a larger total could not be stated in it.
        if (total > UINT32_MAX) return VK_E_FAIL;
        auto* block = static_cast<uint8_t*>(VkMemAlloc(total));
        if (!block) return VK_E_OUTOFMEMORY;
        std::memset(block, 0, total);
        auto* message = reinterpret_cast<VkNetMessage*>(block);
        *message = {kVkNetHeaderWord, from, to, static_cast<uint32_t>(total),
                    block + kVkNetHeaderSize};
        VkNetPutU32(message->payload, kVkNetPlayerData);
        VkNetPutU32(message->payload + 4, id);
        VkNetPutU32(message->payload + 8, p->dataLength);
        if (p->dataLength) std::memcpy(message->payload + 12, p->data, p->dataLength);
        VkResult res = toAll ? SendToAll(message, flags) : Send(message, flags);
        VkMemFree(block);
        return res;
    }

    // Handles one message that arrived (fromWire) or was sent to this machine. Every field is
    // read only after the payload size shows it is there; a layer message too short for its
    // fields is refused like an empty one. The session's tables change only on the word of the
    // machine entitled to change them: the host, or a player's owner for its removal.
    VkResult Dispatch(VkNetMessage* m, bool fromWire) {
        const uint32_t size = m->length;
        if (size < 4 || !m->payload) return VK_E_FAIL;
        const uint8_t* p = m->payload;
        const uint32_t type = VkNetGetU32(p);
        auto word = [p](uint32_t index) { return VkNetGetU32(p + 4 * index); };
        auto needs = [size](uint32_t words) { return size >= 4 * words; };

        switch (type) {
        case kVkNetHostQuery:
            if (isHost_ && m->receiver == hostId_)
                SendSmall(hostId_, m->sender, {kVkNetHostAnnounce, nextPlayerId_});
            return VK_OK;
        case kVkNetHostAnnounce:
            if (!needs(2)) return VK_E_FAIL;
            // An announcement counts if no host is known yet, if it comes from the known host, or
            // if the transport has reported that host gone.
            if (hostId_ != 0 && m->sender != hostId_ && !hostGone_) return VK_E_FAIL;
            hostGone_ = 0;
            hostId_ = m->sender;
            // Every machine keeps the host's number, so any of them can go on numbering if it
            // becomes host.
            nextPlayerId_ = word(1);
            hostTakenOver_ = 0;
            callBack_(m);
            return VK_OK;
        case kVkNetPlayerRequest:
            if (isHost_ && m->receiver == hostId_) AnswerRequest(m);
            return VK_OK;
        case kVkNetPlayerRemoved: {
            if (!needs(2)) return VK_E_FAIL;
            const PlayerNode* target = Find(word(1));
            // An unknown id passes this test and DestroyPlayer then ignores it, so a repeated
            // removal is harmless.
            if (target && m->sender != hostId_ && m->sender != target->owner) return VK_E_FAIL;
            DestroyPlayer(word(1));
            return VK_OK;
        }
        case kVkNetPlayerAdded: {
            if (!needs(3)) return VK_E_FAIL;
            if (m->sender != hostId_) return VK_E_FAIL;
            const uint32_t id = word(1);
            // A repeated notice neither adds a second node nor raises the count.
            if (Find(id)) return VK_OK;
            nextPlayerId_ = id;
            if (!Append(id, word(2), 0)) return VK_E_OUTOFMEMORY;
            ++playerCount_;
            callBack_(m);
            return VK_OK;
        }
        case kVkNetPlayerRefused:
            // A refusal meant for another requester must not end this machine's wait in
            // CreatePlayer.
            if (m->receiver == pendingRequester_) joinRefused_ = 1;
            return VK_OK;
        case kVkNetLatencyProbe:
            if (!needs(3)) return VK_E_FAIL;
            // Sender and receiver swap places, and the probe's sequence number goes back unchanged
            // so the asker can match it.
            SendSmall(m->receiver, m->sender, {kVkNetLatencyAnswer, VkGetTime(), word(2)});
            return VK_OK;
        case kVkNetLatencyAnswer:
            if (!needs(3)) return VK_E_FAIL;
            if (word(2) == probeSequence_) {
                probeAnswered_ = 1;
                probeAnswerTime_ = VkGetTime();
            }
            return VK_OK;
        case kVkNetPlayerList:
            // The size is at least 4 here, so the subtraction cannot wrap. A payload of 20 bytes
            // holds the type and (20 - 4) / 8 = 2 pairs.
            if (m->sender != hostId_ || !ValidPlayerList(p + 4, size - 4)) return VK_E_FAIL;
            ReplacePlayers(p + 4, (size - 4) / 8);
            return VK_OK;
        case kVkNetNewcomer:
            // Made only by this machine from its transport's notice; no peer sends it.
            if (!fromWire && isHost_ && m->receiver == hostId_) WelcomeNewcomer(m->sender);
            return VK_OK;
        case kVkNetPlayerData: {
            if (!needs(3)) return VK_E_FAIL;
            const uint32_t length = word(2);
            // Follows the needs test for three words, so size - 12 cannot wrap below zero.
            if (length > size - 12) return VK_E_FAIL;
            SetPlayerData(word(1), p + 12, length);
            callBack_(m);
            return VK_OK;
        }
        default:
            // Types above kVkNetNewcomer go to the game as they are, while other unhandled types
            // are ignored without an error.
            if (type > kVkNetNewcomer) callBack_(m);
            return VK_OK;
        }
    }

    // The game decides first: a non-zero answer from the callback refuses the request. Otherwise
    // the host adds the player to its own list, tells its own callback and then everyone else.
    void AnswerRequest(VkNetMessage* m) {
        if (callBack_(m) != 0) {
            SendSmall(hostId_, m->sender, {kVkNetPlayerRefused, 0});
            return;
        }
        const uint32_t id = ++nextPlayerId_;
        if (!Append(id, m->sender, 0)) return;
        ++playerCount_;
        SmallMessage added;
        BuildSmall(&added, hostId_, m->sender, kVkNetHeaderSize + 12,
                   {kVkNetPlayerAdded, id, m->sender});
        // Must come before SendToAll, whose Prepare cuts the length from the total down to 12,
        // while the callback is shown the total.
        callBack_(&added.header);
        SendToAll(&added.header, kVkSendGuaranteed);
    }

    // A player list holds 1 to kMaxListedPlayers whole pairs, each with a real id and owner,
    // and no id twice.
    static bool ValidPlayerList(const uint8_t* pairs, uint32_t size) {
        // The limit on pairs also bounds the check for duplicates below: 64 ids need at most 64 *
        // 63 / 2 = 2016 comparisons.
        if (size % 8 != 0 || size == 0 || size / 8 > kMaxListedPlayers) return false;
        const uint32_t count = size / 8;
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t id = VkNetGetU32(pairs + 8 * i);
            if (id == 0 || VkNetGetU32(pairs + 8 * i + 4) == 0) return false;
            for (uint32_t j = 0; j < i; ++j)
                if (VkNetGetU32(pairs + 8 * j) == id) return false;
        }
        return true;
    }

    void ReplacePlayers(const uint8_t* pairs, uint32_t count) {
        // Frees the old players without notices to the callback. It stops at one being removed,
        // because DestroyPlayer is still working on that node.
        while (players_.next != &players_ && !players_.next->removing)
            FreeNode(players_.next);
        playerCount_ = 0;
        for (uint32_t i = 0; i < count; ++i) {
            // Listed players start out marked as changed, so the game's first query reports them.
            // If the pool runs out, the count matches the players that were added.
            if (!Append(VkNetGetU32(pairs + 8 * i), VkNetGetU32(pairs + 8 * i + 4), 1)) break;
            ++playerCount_;
        }
    }

    void WelcomeNewcomer(uint32_t newcomer) {
        // The order matters. The newcomer accepts a list only from the host it knows, so the
        // announcement goes first, and it can store data only for listed players, so the data goes
        // last.
        SendSmall(hostId_, newcomer, {kVkNetHostAnnounce, nextPlayerId_});
        // An empty list is not sent, since ValidPlayerList would refuse it.
        if (nodeCount_ > 0) {
            // Sized by nodeCount_, not playerCount_, because the loop below writes every linked
            // node, including one being removed. Three nodes give a payload of 4 + 24 = 28 bytes.
            const size_t total = kVkNetHeaderSize + 4 + 8 * size_t{nodeCount_};
            auto* block = static_cast<uint8_t*>(VkMemAlloc(total));
            if (block) {
                auto* list = reinterpret_cast<VkNetMessage*>(block);
                *list = {kVkNetHeaderWord, hostId_, newcomer, static_cast<uint32_t>(total),
                         block + kVkNetHeaderSize};
                uint8_t* out = list->payload;
                VkNetPutU32(out, kVkNetPlayerList);
                out += 4;
                for (PlayerNode* n = players_.next; n != &players_; n = n->next, out += 8) {
                    VkNetPutU32(out, n->id);
                    VkNetPutU32(out + 4, n->owner);
                }
                Send(list, kVkSendGuaranteed);
                VkMemFree(block);
            }
        }
        for (PlayerNode* n = players_.next; n != &players_; n = n->next)
            SendPlayerData(newcomer, hostId_, n->id, kVkSendGuaranteed);
    }

    // Holds one reference, which DropTransport releases.
    IVkTransport* transport_ = nullptr;
    uint32_t attached_ = 0;
    IVkMemPool* pool_ = nullptr;
    // The ring's anchor. Only its next and prev are used, and reaching it marks the end of a walk.
    PlayerNode players_ = {};
    // Nodes linked in the ring, as kept by Append and FreeNode. playerCount_ is what the game is
    // told, and the two can differ while a removal notice is out.
    uint32_t nodeCount_ = 0;
    uint32_t playerCount_ = 0;
    uint32_t joinRefused_ = 0;
    uint32_t pendingRequester_ = 0;
    uint32_t hostId_ = 0;
    // Holds the last number given out, not the next one, since AnswerRequest raises it before use.
    uint32_t nextPlayerId_ = 1;
    uint32_t isHost_ = 0;
    uint32_t hostTakenOver_ = 0;
    uint32_t hostGone_ = 0; // the transport reported the host's machine gone
    uint32_t timeoutMs_ = kDefaultTimeoutMs;
    VkResult lastReceive_ = VK_OK; // of the last poll
    uint32_t probeSequence_ = 0;
    uint32_t probeAnswered_ = 0;
    uint32_t probeAnswerTime_ = 0;
    VkGuid appGuid_ = {};
    uint32_t guidHeld_ = 0;
    VkNetMessageCallBack callBack_ = IgnoreMessage;
    uint8_t* deliverBlock_ = nullptr; // see Deliver
    size_t deliverSize_ = 0;
    bool delivering_ = false;
};

// The registration table refers to this array by address, so it must live as long as the program
// does.
const VkCategoryRef kTransportCategory[] = {{&CATID_VkTransport, "Vesk Transport"}};
const VkComponentRecord kNetworkRecords[] = {
    {&CLSID_VkNetwork, 0, nullptr, 1, kTransportCategory, VkCreateNetwork,
     "Vesk - Standard Networking", "Vesk.Network.5", "Vesk.Network", nullptr},
};

} // namespace

// The factory named in kNetworkRecords. It stands outside the unnamed namespace so other units can
// call it, while the class itself stays private to this one.
VkResult VkCreateNetwork(IVkUnknown* outer, IVkUnknown** out) {
    return VkNetCreateObject<Network>(outer, out);
}

// Passes the whole record table to the registry, so a further component needs only another entry
// there.
VkResult VkNetworkModuleRegister(IVkRegistry* registry) {
    return VkModule<kNetworkRecords>::Register(registry);
}
