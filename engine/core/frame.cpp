/*
 * Keeps trees of frames whose world matrices are recomputed lazily. A change to a frame sets bits
 * on it and puts its root on the engine's dirty list; TvFrameSyncDirty or TvFrameSyncNow later
 * walks the tree, multiplies matrices from parent to child and calls the sync callbacks of
 * attached objects. TvFrameGetLTM can bring the matrices alone up to date sooner, leaving the
 * callbacks pending. Linking and unlinking rewrite the root fields of the moved subtree, since
 * those decide which frame is queued. Blocks come from a free list made when the module opens, so
 * that comes before creating, cloning or reading frames.
 */
#include "engine/core/frame.h"

#include <cstddef>
#include <cstring>
#include <vector>

#include "engine/core/bytes.h"
#include "engine/core/engine_modules.h"
#include "engine/core/error.h"
#include "engine/core/link.h"
#include "engine/core/memory.h"
#include "engine/core/stream.h"
#include "engine/core/walk_stack.h"

// The size held here when the module opens becomes the block size of the free list, so frame
// plug-ins have to be registered before that.
TvPluginRegistry TvFrameRegistry = TvPluginRegistryInitial(sizeof(TvFrame));

namespace {

TvModuleGlobals frameModule;

TvFrameModule* FrameModuleData() {
    return TvEngineModuleData<TvFrameModule>(frameModule);
}

// Steps back from the embedded link to the frame around it. The list head is a bare link with no
// frame behind it, so loops must stop before converting it.
TvFrame* FrameFromDirtyLink(TvLink* link) {
    return TvContainerOf<TvFrame>(link, offsetof(TvFrame, inDirtyListLink));
}

TvObjectHasFrame* ObjectFromLink(TvLink* link) {
    return TvContainerOf<TvObjectHasFrame>(link, offsetof(TvObjectHasFrame, lFrame));
}

// Either hierarchy bit will do: after TvFrameSyncHierarchy 0x01 is gone, but 0x02 still says that
// the root is queued.
bool QueuedRoot(const TvFrame* f) {
    return f->root == f && (f->object.privateFlags & kTvFrameHierarchySync);
}

// Wipes the subtree bits along with the queue bits, so a frame that lives on must be marked again,
// as TvFrameAddChild does.
void Dequeue(TvFrame* f) {
    TvLinkRemove(&f->inDirtyListLink);
    f->object.privateFlags = 0;
}

void NotifyObjects(TvFrame* f) {
    TvLink* head = &f->objectList;
    for (TvLink* l = head->next; l != head;) {
        // Read before the callback, which may detach the object and so rewrite its link.
        TvLink* next = l->next;
        TvObjectHasFrame* o = ObjectFromLink(l);
        if (o->sync) o->sync(o);
        l = next;
    }
}

// World = modelling, the matrix of a hierarchy's top.
void SetWorldFromModelling(TvFrame* f) {
    // The struct copy would bring the modelling matrix's counter along; the world matrix keeps its
    // own count, one further on, wrapping from 255 to 0.
    const uint8_t counter = f->ltm.counter;
    f->ltm = f->modelling;
    f->ltm.counter = uint8_t(counter + 1);
}

// Fields of a new frame; the block comes from the free list uninitialised.
void InitFrame(TvFrame* f) {
    f->object = TvObject{0, 0, 0, 0};
    f->parent = nullptr;
    f->counter = 0;
    TvLinkInit(&f->inDirtyListLink);
    TvLinkInit(&f->objectList);
    TvMatrixSetIdentity(&f->modelling);
    f->modelling.counter = 0;
    TvMatrixSetIdentity(&f->ltm);
    f->ltm.flags = kTvMatrixOrthoNormal;
    f->ltm.counter = 0;
    f->child = nullptr;
    f->next = nullptr;
    f->root = f;
}

// Depth-first walk over the descendants of `top` (top itself excluded) in child-list order,
// with an explicit stack so that deep hierarchies cannot exhaust the call stack. `visit`
// receives the frame and the mask its parent passes down and returns the mask for its children.
template <typename Visit> void WalkDescendants(TvFrame* top, uint8_t topMask, Visit visit) {
    struct Item {
        TvFrame* frame;
        uint8_t inherited;
    };
    if (!top->child) return;
    // One pending sibling per level: hierarchies up to 64 deep walk without allocating.
    TvWalkStack<Item, 64> stack;
    stack.Push({top->child, topMask});
    while (!stack.Empty()) {
        const Item item = stack.Pop();
        // The sibling goes on first so that the child, pushed later, comes off before it. With A
        // and B under top and C under A, the visits run A, C, B.
        if (item.frame->next) stack.Push({item.frame->next, item.inherited});
        const uint8_t mask = visit(item.frame, item.inherited);
        // The child is read after the visit because it needs the new mask, so a visitor must not
        // free its frame.
        if (item.frame->child) stack.Push({item.frame->child, mask});
    }
}

// Sets the root field of `top` and its descendants, advancing their counters.
void SetRoots(TvFrame* top, TvFrame* root) {
    top->root = root;
    top->counter++;
    WalkDescendants(top, 0, [root](TvFrame* f, uint8_t) -> uint8_t {
        f->root = root;
        f->counter++;
        return 0;
    });
}

void FreeBlock(TvFrame* f) {
    TvFreeListFree(FrameModuleData()->freeList, f);
}

// Frames created by a failed read go again, children before parents.
TvFrameList* FailRead(TvFrameList* list, int32_t created) {
    // A record's parent has a lower index, so counting down reaches children first: a failure at
    // record 3 destroys 2, 1 and 0.
    for (int32_t i = created - 1; i >= 0; --i)
        TvFrameDestroy(list->frames[i]);
    TvFree(list->frames);
    list->frames = nullptr;
    list->numFrames = 0;
    return nullptr;
}

} // namespace

TvFrame* TvFrameCreate() {
    auto* f = static_cast<TvFrame*>(TvFreeListAlloc(FrameModuleData()->freeList));
    if (!f) return nullptr;
    InitFrame(f);
    if (!TvPluginInitObject(&TvFrameRegistry, f)) {
        FreeBlock(f);
        return nullptr;
    }
    return f;
}

bool TvFrameDestroy(TvFrame* frame) {
    // Plug-in destructors run first, while the links to parent, children and objects are still
    // intact.
    TvPluginDeinitObject(&TvFrameRegistry, frame);
    if (frame->parent) TvFrameRemoveChild(frame);
    // Has to follow the removal: TvFrameRemoveChild makes the frame a root and queues it, and the
    // dirty list must not keep a link into a freed block.
    if (QueuedRoot(frame)) Dequeue(frame);
    // Children become hierarchies of their own rather than keep a root that is going away.
    for (TvFrame* c = frame->child; c;) {
        TvFrame* next = c->next;
        c->parent = nullptr;
        c->next = nullptr;
        // The root is set first because TvFrameUpdateObjects queues whatever c->root names, which
        // until now is the frame being destroyed.
        SetRoots(c, c);
        TvFrameUpdateObjects(c);
        c = next;
    }
    // Attached objects lose their frame instead of pointing into a freed block.
    while (frame->objectList.next != &frame->objectList) {
        TvObjectHasFrame* o = ObjectFromLink(frame->objectList.next);
        TvLinkRemove(&o->lFrame);
        o->frame = nullptr;
    }
    FreeBlock(frame);
    return true;
}

bool TvFrameDestroyHierarchy(TvFrame* frame) {
    // Pre-order, then destroyed backwards: every frame goes after its descendants.
    std::vector<TvFrame*> order;
    order.push_back(frame);
    // Collected first because the walk still reads a frame's child after visiting it, so the
    // visitor itself cannot destroy anything.
    WalkDescendants(frame, 0, [&order](TvFrame* f, uint8_t) -> uint8_t {
        order.push_back(f);
        return 0;
    });
    for (size_t i = order.size(); i-- > 0;)
        TvFrameDestroy(order[i]);
    return true;
}

// Marks the frame and queues its root once. A clean root that is marked itself goes from 0x00 to
// 0x0F and onto the list; a second call finds the 0x03 bits set and skips the insertion, since
// inserting a linked node again would break the list.
TvFrame* TvFrameUpdateObjects(TvFrame* frame) {
    frame->object.privateFlags |= kTvFrameSubtreeSync;
    TvFrame* root = frame->root;
    if (!(root->object.privateFlags & kTvFrameHierarchySync)) {
        TvLinkInsertHead(&TV_ENGINE->dirtyFrameList, &root->inDirtyListLink);
    }
    root->object.privateFlags |= kTvFrameHierarchySync;
    return frame;
}

// The child goes to the head of the list, so adding A and then B gives B, A. A child that already
// has a parent is taken from it first. The parent must not lie in the child's own subtree, as that
// would close a loop.
TvFrame* TvFrameAddChild(TvFrame* parent, TvFrame* child) {
    if (child->parent) TvFrameRemoveChild(child);
    child->next = parent->child;
    parent->child = child;
    child->parent = parent;
    // Done before SetRoots, while the child is still its own root and QueuedRoot can recognise it;
    // only roots belong on the dirty list.
    if (QueuedRoot(child)) Dequeue(child);
    SetRoots(child, parent->root);
    TvFrameUpdateObjects(child);
    child->counter++;
    parent->counter++;
    return parent;
}

// Detaches a subtree and leaves it as a hierarchy of its own, already queued for sync. A frame
// without a parent is an error and gives null.
TvFrame* TvFrameRemoveChild(TvFrame* frame) {
    TvFrame* parent = frame->parent;
    if (!parent) {
        TvErrorCore(E_TV_NOPARENT);
        return nullptr;
    }
    // Saved before SetRoots overwrites it, because the hierarchy left behind is marked through it
    // at the end.
    TvFrame* oldRoot = frame->root;
    parent->counter++;
    SetRoots(frame, frame);
    frame->counter++;
    TvFrameUpdateObjects(frame);
    // Walking the address of the pointer lets a first child and a later sibling be unlinked in the
    // same way.
    for (TvFrame** p = &parent->child; *p; p = &(*p)->next) {
        if (*p == frame) {
            *p = frame->next;
            break;
        }
    }
    frame->parent = nullptr;
    frame->next = nullptr;
    TvFrameUpdateObjects(oldRoot);
    return frame;
}

// After success the source frames' root fields still name the copies, which lets callbacks map one
// to the other. TvFrameUpdateRoot on the source puts the real roots back; until then, marking a
// source frame would queue the copy's root instead.
TvFrame* TvFrameCloneHierarchy(TvFrame* frame) {
    // Copies are made top down without recursion (hierarchies from files can be deep); each
    // source frame's root names its copy. Parents come before their children in `made`.
    struct Pair {
        TvFrame* source;
        TvFrame* copy;
    };
    std::vector<Pair> made;
    TvFrame* top = nullptr;
    auto makeCopy = [&made, &top](TvFrame* src) -> TvFrame* {
        auto* copy = static_cast<TvFrame*>(TvFreeListAlloc(FrameModuleData()->freeList));
        if (!copy) return nullptr;
        InitFrame(copy);
        copy->object = src->object;
        copy->modelling = src->modelling;
        // `top` is still null while the first copy is made, so that copy becomes its own root and
        // the later ones point to it.
        copy->root = top ? top : copy;
        src->root = copy;
        made.push_back({src, copy});
        return copy;
    };
    top = makeCopy(frame);
    bool ok = top != nullptr;
    for (size_t i = 0; ok && i < made.size(); ++i) {
        // Taken by value: makeCopy appends to `made`, which may reallocate and leave a reference
        // dangling.
        const Pair pair = made[i];
        // Each copy goes to the head of its parent's list, so the order comes out reversed.
        for (TvFrame* c = pair.source->child; c; c = c->next) {
            TvFrame* cc = makeCopy(c);
            if (!cc) {
                ok = false;
                break;
            }
            cc->parent = pair.copy;
            cc->next = pair.copy->child;
            pair.copy->child = cc;
        }
    }
    // Plug-in constructors, then copy callbacks, children before parents.
    size_t constructed = 0; // counted from the end of `made`
    for (size_t i = made.size(); ok && i-- > 0;) {
        if (!TvPluginInitObject(&TvFrameRegistry, made[i].copy)) {
            ok = false;
            break;
        }
        TvPluginCopyObject(&TvFrameRegistry, made[i].copy, made[i].source);
        ++constructed;
    }
    if (!ok) {
        // With five copies and a failure at index 2, `constructed` is 2, so entries 3 and 4 are
        // deinitialised before the five blocks go back.
        for (size_t i = made.size() - constructed; i < made.size(); ++i) {
            TvPluginDeinitObject(&TvFrameRegistry, made[i].copy);
        }
        for (const Pair& pair : made)
            FreeBlock(pair.copy);
        // The source roots named copies that are gone: give them back their real roots.
        TvFrameUpdateRoot(frame);
        return nullptr;
    }
    // The source's bits came over with its object. If they stayed, a copy of a queued root would
    // look queued already and TvFrameUpdateObjects would not insert it.
    top->object.privateFlags = 0;
    TvFrameUpdateObjects(top);
    return top;
}

// Takes the root from the parent, whose own root field must therefore be right.
void TvFrameUpdateRoot(TvFrame* frame) {
    SetRoots(frame, frame->parent ? frame->parent->root : frame);
}

// A caller that writes through this pointer has to call TvFrameUpdateObjects afterwards; the write
// alone queues nothing.
TvMatrix* TvFrameGetMatrix(TvFrame* frame) {
    return &frame->modelling;
}

// A stale bit on the root refreshes the whole hierarchy, even if the changed frame is in another
// branch. The root stays queued so that its objects are still notified.
TvMatrix* TvFrameGetLTM(TvFrame* frame) {
    if (frame->root->object.privateFlags & kTvFrameHierarchySyncLTM) {
        TvFrameSyncHierarchy(frame->root);
    }
    return &frame->ltm;
}

TvFrame* TvFrameGetRoot(const TvFrame* frame) {
    return frame->root;
}

bool TvFrameIsDirty(const TvFrame* frame) {
    return (frame->root->object.privateFlags & kTvFrameHierarchySync) != 0;
}

// If the matrix operation fails, null is returned before the frame is marked or its counter moves.
TvFrame* TvFrameTranslate(TvFrame* frame, const TvV3d* v, int32_t combine) {
    if (!TvMatrixTranslate(&frame->modelling, v, combine)) return nullptr;
    TvFrameUpdateObjects(frame);
    frame->counter++;
    return frame;
}

TvFrame* TvFrameRotate(TvFrame* frame, const TvV3d* axis, float degrees, int32_t combine) {
    if (!TvMatrixRotate(&frame->modelling, axis, degrees, combine)) return nullptr;
    TvFrameUpdateObjects(frame);
    frame->counter++;
    return frame;
}

// Visits direct children. A null from the callback stops the walk, yet the frame is still
// returned. The next sibling is read beforehand, so the callback may remove or destroy the child
// it gets, but not that sibling.
TvFrame* TvFrameForAllChildren(TvFrame* frame, TvFrameCallBack callback, void* data) {
    for (TvFrame* c = frame->child; c;) {
        TvFrame* next = c->next;
        if (!callback(c, data)) break;
        c = next;
    }
    return frame;
}

TvFrame* TvFrameForAllObjects(TvFrame* frame, TvObjectCallBack callback, void* data) {
    TvLink* head = &frame->objectList;
    for (TvLink* l = head->next; l != head;) {
        TvLink* next = l->next;
        if (!callback(&ObjectFromLink(l)->object, data)) break;
        l = next;
    }
    return frame;
}

// Null detaches the object. The old link goes first, since a link can sit in one list at a time;
// the new frame is then marked so that the next sync reaches the object.
void TvObjectHasFrameSetFrame(TvObjectHasFrame* object, TvFrame* frame) {
    if (object->frame) TvLinkRemove(&object->lFrame);
    object->frame = frame;
    if (frame) {
        TvLinkInsertHead(&frame->objectList, &object->lFrame);
        TvFrameUpdateObjects(frame);
    }
}

// Unlinks and no more: object->frame keeps its value and the frame is not marked.
void TvObjectHasFrameReleaseFrame(TvObjectHasFrame* object) {
    if (object->frame) TvLinkRemove(&object->lFrame);
}

// Recomputes stale world matrices but leaves the object bits and the dirty list alone. A marked
// root at 0x0F becomes 0x0A, so the later pass still notifies objects without multiplying again.
void TvFrameSyncHierarchy(TvFrame* root) {
    const uint8_t flags = root->object.privateFlags;
    root->object.privateFlags &= uint8_t(~(kTvFrameHierarchySyncLTM | kTvFrameSubtreeSyncLTM));
    if (flags & kTvFrameSubtreeSyncLTM) SetWorldFromModelling(root);
    // The mask passed down says whether the parent's world matrix was recomputed.
    WalkDescendants(root, flags & kTvFrameSubtreeSyncLTM, [](TvFrame* f, uint8_t inherited) {
        // A clean frame passes 0 down, but its children are still visited because one of them may
        // carry a bit of its own.
        if (!(f->object.privateFlags & kTvFrameSubtreeSyncLTM) && !inherited) return uint8_t(0);
        TvMatrixMultiply(&f->ltm, &f->modelling, &f->parent->ltm);
        f->object.privateFlags &= uint8_t(~kTvFrameSubtreeSyncLTM);
        return kTvFrameSubtreeSyncLTM;
    });
}

namespace {

// Takes a queued hierarchy off its list and brings its world matrices and objects up to date.
void SyncQueuedRoot(TvFrame* root) {
    TvLinkRemove(&root->inDirtyListLink);
    const uint8_t flags = root->object.privateFlags;
    // Cleared before the callbacks run, so that a callback marking this root queues it for another
    // pass instead of having its mark wiped.
    root->object.privateFlags = 0;
    const uint8_t mask = flags & kTvFrameSubtreeSync;
    if (mask) {
        if (mask & kTvFrameSubtreeSyncLTM) SetWorldFromModelling(root);
        NotifyObjects(root);
    }
    WalkDescendants(root, mask, [](TvFrame* f, uint8_t inherited) {
        // Under a parent passing 0x08, a frame with no bits gets 0x08 and has just its objects
        // notified, while one at 0x0C has its matrix multiplied as well.
        const uint8_t effective = (f->object.privateFlags & kTvFrameSubtreeSync) | inherited;
        if (effective) {
            if (effective & kTvFrameSubtreeSyncLTM) {
                TvMatrixMultiply(&f->ltm, &f->modelling, &f->parent->ltm);
            }
            f->object.privateFlags = 0;
            NotifyObjects(f);
        }
        return effective;
    });
}

} // namespace

bool TvFrameSyncDirty() {
    // Take the whole list first: callbacks may queue frames for the next pass.
    TvLink* engineList = &TV_ENGINE->dirtyFrameList;
    TvLink pending;
    TvLinkInit(&pending);
    // An empty list has a head that points to itself; splicing that would tie `pending` to the
    // engine's head.
    if (engineList->next != engineList) {
        pending.next = engineList->next;
        pending.prev = engineList->prev;
        pending.next->prev = &pending;
        pending.prev->next = &pending;
        TvLinkInit(engineList);
    }
    // The head is read afresh each time because SyncQueuedRoot unlinks its root, and a callback
    // may destroy another frame waiting here.
    while (pending.next != &pending)
        SyncQueuedRoot(FrameFromDirtyLink(pending.next));
    return true;
}

// Null, or a frame whose hierarchy is not queued, is ignored.
void TvFrameSyncNow(TvFrame* frame) {
    if (frame && QueuedRoot(frame->root)) SyncQueuedRoot(frame->root);
}

int32_t TvFrameRegisterPlugin(int32_t size, uint32_t pluginId, TvPluginObjectConstructor ctor,
                              TvPluginObjectDestructor dtor, TvPluginObjectCopy copy) {
    return TvPluginRegister(&TvFrameRegistry, size, pluginId, ctor, dtor, copy);
}

int32_t TvFrameRegisterPluginStream(uint32_t pluginId, TvPluginDataChunkRead read,
                                    TvPluginDataChunkWrite write, TvPluginDataChunkSize size) {
    return TvPluginRegisterStream(&TvFrameRegistry, pluginId, read, write, size);
}

// Failures up to the size check leave the list as it was; later ones leave it empty with the new
// frames destroyed.
TvFrameList* TvFrameListStreamRead(TvStream* stream, TvFrameList* list) {
    uint32_t length = 0, version = 0;
    if (!TvStreamFindChunk(stream, TV_ID_STRUCT, &length, &version)) return nullptr;
    if (version < kTvChunkVersionMin || version > kTvChunkVersion) {
        TvErrorCore(E_TV_BADVERSION);
        return nullptr;
    }
    uint8_t word[4];
    if (length < sizeof word || TvStreamRead(stream, word, sizeof word) != sizeof word) {
        return nullptr;
    }
    const uint32_t count = TvLoadU32(word);
    // The records must fit in the chunk before anything is allocated for them.
    if (uint64_t(count) * kTvFrameListRecordSize > uint64_t(length) - sizeof word) {
        TvErrorCore(E_TV_ENDOFSTREAM);
        return nullptr;
    }
    list->numFrames = 0;
    list->frames = nullptr;
    if (count > 0) {
        list->frames = static_cast<TvFrame**>(TvMalloc(sizeof(TvFrame*) * count));
        if (!list->frames) {
            TvErrorCore(E_TV_NOMEM);
            return nullptr;
        }
    }
    list->numFrames = int32_t(count);

    for (uint32_t i = 0; i < count; ++i) {
        uint8_t rec[kTvFrameListRecordSize];
        if (TvStreamRead(stream, rec, sizeof rec) != sizeof rec) return FailRead(list, int32_t(i));
        const int32_t parentIndex = int32_t(TvLoadU32(rec + 48));
        // A parent must be an earlier record, or -1 for none. It therefore exists when the child
        // is linked, and loops cannot arise.
        if (parentIndex < -1 || parentIndex >= int32_t(i)) {
            TvErrorCore(E_TV_INVALIDPARAM);
            return FailRead(list, int32_t(i));
        }
        TvFrame* f = TvFrameCreate();
        if (!f) return FailRead(list, int32_t(i));
        list->frames[i] = f;

        TvMatrix* m = &f->modelling;
        TvV3d* rows[4] = {&m->right, &m->up, &m->at, &m->pos};
        // Row r starts at byte 12 * r, so `pos` is read from 36, 40 and 44, and the parent index
        // follows at 48.
        for (int r = 0; r < 4; ++r) {
            const uint8_t* p = rec + 12 * r;
            *rows[r] = {TvLoadF32(p), TvLoadF32(p + 4), TvLoadF32(p + 8)};
        }
        // The determinant bound turns away mirrored matrices, whose determinant is negative even
        // when their rows are perpendicular and of unit length.
        const bool orthoNormal = TvMatrixNonNormality(m) <= 0.01f &&
                                 TvMatrixNonOrthogonality(m) <= 0.01f &&
                                 TvMatrixDeterminant(m) >= 0.99f;
        // The flags still describe the identity that TvFrameCreate put there, so they are dropped
        // before the new result is recorded.
        m->flags &= ~(kTvMatrixIdentity | kTvMatrixOrthoNormal);
        if (orthoNormal) m->flags |= kTvMatrixOrthoNormal;
        TvFrameUpdateObjects(f); // the matrix was written directly

        if (parentIndex >= 0) TvFrameAddChild(list->frames[parentIndex], f);
    }
    // Plug-in data follows the whole set of records in the same order, so the hierarchies are
    // complete when the read callbacks run.
    for (uint32_t i = 0; i < count; ++i) {
        if (!TvPluginStreamRead(&TvFrameRegistry, stream, list->frames[i])) {
            return FailRead(list, int32_t(count));
        }
    }
    return list;
}

// Frees the array but not the frames in it. A count of zero goes with a null array, as the reader
// leaves it.
TvFrameList* TvFrameListDeinit(TvFrameList* list) {
    if (list->numFrames) TvFree(list->frames);
    list->frames = nullptr;
    list->numFrames = 0;
    return list;
}

const int32_t _TvFrameModuleDataSize = sizeof(TvFrameModule);

void* _TvFrameModuleOpen(void* instance, int32_t offset, int32_t) {
    auto* mod = static_cast<TvFrameModule*>(TvEngineInstanceData(instance, offset));
    mod->freeList = TvFreeListCreate(size_t(TvFrameRegistry.sizeOfStruct), 40);
    if (!mod->freeList) return nullptr;
    // The list head has to be linked to itself before the first frame is marked, because insertion
    // works on its neighbours.
    TvLinkInit(&static_cast<TvEngineInstance*>(instance)->dirtyFrameList);
    return TvModuleOpened(frameModule, instance, offset);
}

void* _TvFrameModuleClose(void* instance, int32_t offset, int32_t) {
    auto* mod = static_cast<TvFrameModule*>(TvEngineInstanceData(instance, offset));
    TvFreeListDestroy(mod->freeList);
    mod->freeList = nullptr;
    return TvModuleClosed(frameModule, instance);
}
