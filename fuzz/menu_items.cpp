// The menu resource file comes from the data folder: load any bytes, create the language, then
// use every menu the way the front end does: open it (its items made from the file items, their
// pictures from the menu textures and their texts looked up), send each item the messages the
// screens and the menu input send (focus, keys, hot keys, mouse, values, list entries of both
// kinds, raw keys), update and draw it; draw texts of the language boxed, shadowed, revealed and
// wrapped, read their speech names and hot keys; then close and free everything. Drawing goes
// to a stand-in device that reads every vertex it is given.
#include "fuzz/input_file.h"
#include "fuzz/reading_device.h"
#include "game/frontend/font.h"
#include "game/frontend/menus.h"
#include "platform/win32/win32.h"
#include "shell/bytes.h"
#include "shell/frametimer.h"
#include "shell/resfile.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

using reading_device::g_sum;

bool Start() {
    if (!reading_device::Start()) return false;
    gMV2FrameTimer.milliseconds = 60;
    return true;
}

// The screens' callback: everything goes to the default item handling.
int32_t Screen(MV2MenuInstance* instance, int32_t message, int32_t itemId, const intptr_t* args) {
    return MV2MenuItemDispatch(instance, message, itemId, args);
}

// The language's text ids, from its index.
std::vector<uint32_t> TextIds() {
    std::vector<uint32_t> ids;
    const MV2MenuResource& r = gMV2MenuResource;
    for (uint32_t i = 0; r.language.textIndex && i < r.dir[MV2_CHUNK_LANGUAGES].count2 && i < 16; i++)
        ids.push_back(MV2ReadU32(r.language.textIndex + 8 * i));
    return ids;
}

void UseTexts(const std::vector<uint32_t>& ids) {
    std::vector<MV2TextDescriptor> texts(ids.size() + 1);
    std::vector<MV2TextDescriptor*> list;
    for (size_t i = 0; i < texts.size(); ++i) {
        texts[i].id = i < ids.size() ? ids[i] : 0xFFFFFFFFu;
        MV2GetText(&texts[i]);
        list.push_back(&texts[i]);
    }
    list.push_back(nullptr);
    for (MV2TextDescriptor& d : texts) {
        for (uint8_t alignment : {0, 1, 2})
            MV2DrawTextShadowed({320, 240}, {200, 30}, &d, alignment, 8, 1);
        d.revealCount = 3;
        d.fadeFront = 2;
        MV2DrawText({320, 240}, {200, 30}, &d, 0, 1);
        if (const uint8_t* speech = MV2TextRecordEnd(&d)) g_sum = float(speech[0]);
        MV2MenuTextHasHotKey(&d, 'A');
    }
    for (int32_t halfWidth : {-200, 40, 1})
        MV2DrawTextWrapped(320, 240, halfWidth, list.data(), 0, 8);
    list[0]->revealCount = 2;
    MV2DrawTextWrapped(320, 240, 100, list.data(), 1, 8);
}

void UseMenu(int32_t menuId, const std::vector<uint32_t>& ids) {
    if (!MV2MenuOpen(menuId, Screen, 0)) return;
    MV2MenuInstance* m = MV2MenuGetCurrentInstance();
    if (!m) return;
    struct Item {
        int32_t id;
        uint32_t kind;
        int32_t capacity; // of a field
    };
    std::vector<Item> items;
    MV2MenuItemHeader* item = MV2MenuFirstItem(m);
    for (int32_t i = 0; i < m->count && i < 32; i++, item = MV2MenuNextItem(item))
        items.push_back({int32_t(item->id), item->kind,
                         item->kind == 4 ? reinterpret_cast<MV2MenuField*>(item)->capacity : 0});
    char text[300];
    static const char kTyped[] = "reef diver 1";
    for (const Item& it : items) {
        const int32_t id = it.id;
        MV2MenuSendMessage(m, kMV2MenuFocus, id, 1);
        MV2MenuSendMessage(m, kMV2MenuAddEntry, id, reinterpret_cast<intptr_t>("entry"), 0);
        for (uint32_t t : ids)
            MV2MenuSendMessage(m, kMV2MenuAddEntry, id, 0, intptr_t(t));
        MV2MenuSendMessage(m, kMV2MenuSetRange, id, 0, 7);
        // Values as the screens set them: a number, a key code, or a text and its length.
        if (it.kind == 4 && it.capacity != 1)
            MV2MenuSendMessage(m, kMV2MenuSetValue, id, reinterpret_cast<intptr_t>(kTyped),
                               intptr_t(sizeof kTyped - 1));
        else
            MV2MenuSendMessage(m, kMV2MenuSetValue, id, it.kind == 4 ? 150 : 3);
        for (int32_t key : {int32_t(kMV2KeyEnter), int32_t('a'), int32_t('7'), int32_t(' '),
                            int32_t(kMV2KeyBackspace), int32_t(kMV2KeyRight), int32_t(kMV2KeyLeft),
                            int32_t(kMV2KeyDown), int32_t(kMV2KeyUp), 300, 401,
                            int32_t(kMV2KeyEnter)}) {
            MV2MenuSendMessage(m, kMV2MenuKeyDown, id, key);
            MV2MenuSendMessage(m, kMV2MenuTick, id);
            MV2MenuSendMessage(m, kMV2MenuKeyUp, id, key);
        }
        MV2MenuSendMessage(m, kMV2MenuActivated, id);
        MV2MenuSendMessage(m, kMV2MenuRawKey, id, 150);
        MV2MenuSendMessage(m, kMV2MenuHotKey, id, 'A');
        for (int32_t y : {-5, 0, 10, 25, 60, 500})
            for (int32_t button : {1, 0})
                MV2MenuSendMessage(m, kMV2MenuMouse, id, y, y, button);
        MV2MenuSendMessage(m, kMV2MenuGetValue, id, reinterpret_cast<intptr_t>(text),
                           intptr_t(sizeof text));
        MV2MenuSendMessage(m, kMV2MenuFindSubItem, 0x40000000 | (id << 16));
        MV2MenuUpdate();
        MV2MenuRender();
        MV2MenuSendMessage(m, kMV2MenuFocus, id, 0);
    }
    MV2MenuSendMessage(m, kMV2MenuDraw, kMV2MenuAllItems);
    MV2MenuClose();
    MV2MenuRender();
    MV2MenuUpdate();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = Start();
    if (!ready) return 0;
    const std::string path = FuzzFolder("menu") + "/menu.mv2";
    FuzzWriteFile(path, data, size);
    if (MV2LoadMenuResourceFile(path.c_str())) {
        if (MV2CreateLanguage(2057)) {
            const std::vector<uint32_t> ids = TextIds();
            UseTexts(ids);
            const MV2MenuResource& r = gMV2MenuResource;
            for (uint32_t i = 0; i < r.dir[MV2_CHUNK_MENUS].count && i < 8; i++)
                UseMenu(int32_t(MV2ReadU32(r.menus + i * kMV2MenuRowSize)), ids);
        }
        MV2DestroyLanguage();
        MV2FreeMenuResourceFile();
    }
    PlatformClearMessageBoxes();
    return 0;
}
