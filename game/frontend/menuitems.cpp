// The default behaviour of the five menu item kinds: creation from the file items, input,
// values, list entries and drawing in 640 x 480 units times the screen scale.
#include "game/frontend/menuitems.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/core/memory.h"
#include "game/frontend/draw2d.h"
#include "game/frontend/font.h"
#include "game/frontend/menus.h"
#include "platform/winmm/winmm.h"
#include "shell/bytes.h"
#include "shell/controls.h"

namespace {

// Adding 7 and clearing the low three bits rounds up to a multiple of 8: 13 gives 16, and 16 stays
// 16.
constexpr size_t Align8(size_t n) {
    return (n + 7) & ~size_t(7);
}

// Word 9 is therefore at byte 32, the offset from which the creators below read images and the
// field capacity directly.
int32_t Word(const uint8_t* fileItem, int32_t number) { // counted from 1
    return int32_t(MV2ReadU32(fileItem + 4 * (number - 1)));
}

uint32_t State(const MV2MenuItemHeader* item) {
    return item->flags & kMV2ItemStateMask;
}
// Replaces all the state bits and leaves the other flags alone. A caller that wants to keep a
// state bit has to pass it in again, as the handlers do with State(item) | bit.
void SetState(MV2MenuItemHeader* item, uint32_t state) {
    item->flags = (item->flags & ~kMV2ItemStateMask) | (state & kMV2ItemStateMask);
}

// Addresses the item by its id through the menu's message path instead of calling its handler
// directly, so the item's own handlers use it for follow-up events too.
int32_t Send(MV2MenuInstance* instance, int32_t message, const MV2MenuItemHeader* item,
             intptr_t a0 = 0, intptr_t a1 = 0) {
    return MV2MenuSendMessage(instance, message, int32_t(item->id), a0, a1);
}

struct Box {
    float x, y, w, h; // centre and size in screen pixels
};
// Items are stored by their centre in 640 x 480 units. At a scale of 2, an item at x 320 with
// width 100 gives centre 640 and width 200; callers take off half the size to get the edges.
Box ScreenBox(const MV2MenuItemHeader* item) {
    float sx = 1, sy = 1;
    MV2GetScreenScale(&sx, &sy);
    return {item->x * sx, item->y * sy, item->width * sx, item->height * sy};
}

// Bits 16 to 23 of the text's first word; the low 16 bits of that word are the unit count used by
// MV2MenuTextHasHotKey. Without a text the height is 0.
uint32_t LineHeight(const MV2TextDescriptor* d) {
    return d->text ? (MV2ReadU32(d->text) >> 16) & 0xFF : 0;
}

uint8_t Alignment(const MV2MenuItemHeader* item) {
    return uint8_t(int8_t(item->alignment & 0xFF));
}

// Focus (message 6) as buttons take it: redraw; 1 here, 0 none.
void TakeFocus(MV2MenuInstance* instance, MV2MenuItemHeader* item, intptr_t on) {
    item->flags |= kMV2ItemRedraw;
    if (on) {
        MV2MenuSetFocusItem(instance, int32_t(item->id));
    } else {
        // The menu's focus word is emptied only while it still names this item, so a loss that
        // arrives late does not wipe out a focus another item has already taken.
        item->flags &= ~kMV2ItemFocused;
        if (instance->focused == int32_t(item->id)) instance->focused = kMV2MenuNoItem;
    }
}

// Previous (147, 157) or next (148, 158, 169) selectable item; true when the key moved.
bool Navigate(MV2MenuInstance* instance, MV2MenuItemHeader* item, intptr_t key) {
    int32_t forward;
    if (key == kMV2KeyUp || key == kMV2KeyPad8) {
        forward = 0;
    } else if (key == kMV2KeyDown || key == kMV2KeyPad2 || key == kMV2KeyTab) {
        forward = 1;
    } else {
        return false;
    }
    MV2MenuItemHeader* next = MV2MenuFindNextItem(instance, int32_t(item->id), forward);
    if (!next) return false;
    // The loss goes first: an open list closes and a field ends its editing before the next item
    // takes the focus.
    Send(instance, kMV2MenuFocus, item, 0);
    Send(instance, kMV2MenuFocus, next, 1);
    return true;
}

bool IsLower(intptr_t key) {
    return key == kMV2KeyLeft || key == kMV2KeyPad4;
}
bool IsRaise(intptr_t key) {
    return key == kMV2KeyRight || key == kMV2KeyPad6;
}

// The frame 2 units outside the item's box. The outline takes 640 x 480 units and applies the
// screen scale itself, so it is given the item's own box, not the scaled one.
void DrawOutline(const MV2MenuItemHeader& item) {
    MV2Draw2DRectOutline(int32_t(item.x - item.width / 2) - 2, int32_t(item.y - item.height / 2) - 2,
                         int32_t(item.x + item.width / 2) + 2, int32_t(item.y + item.height / 2) + 2);
}

// Focus is tested before the disabled flag, so a disabled item that has the focus still gets the
// highlighted frame.
uint32_t FrameColour(const MV2MenuItemHeader* item) {
    if (item->flags & kMV2ItemFocused) return kMV2MenuHighlighted;
    if (item->flags & kMV2ItemDisabled) return kMV2MenuDisabled;
    return kMV2MenuNormal;
}

// The inset comes off all four texture edges, v as well as u. The corners go into the draw record
// as both x values and then both y values, not as two points.
void DrawImage(const MV2MenuImage& image, float x0, float y0, float x1, float y1,
               float uInset = 0.0f) {
    MV2ImageDraw draw = {0xFFFFFFFFu, 0xFFFFFFFFu, x0, x1, y0, y1, image.raster,
                         image.uLeft + uInset, image.vTop + uInset, image.uRight - uInset,
                         image.vBottom - uInset};
    MV2Draw2DImage(&draw);
}

// ---- slider ----

MV2MenuSlider* AsSlider(MV2MenuItemHeader* item) {
    return reinterpret_cast<MV2MenuSlider*>(item);
}

// Slider values are any stored or given words: their products and differences are taken in 64
// bits and the result held within the slider's range.
void SetSliderValue(MV2MenuSlider* s, int64_t value) {
    // The upper bound is raised to the minimum at least, because std::clamp is undefined when its
    // bounds are crossed. A range of 5 to 3 thus gives 5 for every value.
    s->value = int32_t(std::clamp<int64_t>(value, s->minimum, std::max(s->minimum, s->maximum)));
    if (s->maximum < s->minimum) s->value = s->minimum;
    // This flag is also the mark of a change: the slider's next tick finds it, clears it and sends
    // kMV2MenuValueChanged.
    s->h.flags |= kMV2ItemRedraw;
}

// Takes a point counted from the item's top left corner. A scroll bar steps at its two ends or
// drags its thumb; a plain slider maps x straight to a value. During a drag kindWord holds the
// distance from the thumb's top to the pointer, and -1 means that nothing is held, which is why a
// released button resets it.
void SliderMouse(MV2MenuInstance* instance, MV2MenuSlider* s, int32_t x, int32_t y, int32_t button) {
    MV2MenuItemHeader& h = s->h;
    if (!button) {
        h.kindWord = -1;
        return;
    }
    const int32_t width = int32_t(h.width), height = int32_t(h.height);
    if (h.flags & kMV2ItemScrollBarStyle) {
        // The thumb's travel is the height less two ends of 16 and the thumb's own 20. A height of
        // 200 leaves 148, so value 50 of 100 puts the thumb's top at 50 * 148 / 100 + 16 = 90.
        const int64_t track = int64_t(height) - 32 - 20;
        if (s->maximum <= 0 || track <= 0) { // no range: the thumb stays at the top
            s->value = s->minimum;
            h.kindWord = -1;
            return;
        }
        const int64_t thumb = int64_t(s->value) * track / s->maximum + 16;
        const uint32_t now = timeGetTime();
        if (y < 16 || y > height - 16) {
            // A held end steps once per 100 ms at most. The difference is unsigned, so it stays
            // right when the millisecond timer wraps to zero.
            if (now - s->lastStep < 100) return;
            if (y < 16 && s->value >= 1) {
                s->lastStep = now;
                SetSliderValue(s, s->value - 1);
            } else if (y > height - 16 && s->value < s->maximum) {
                s->lastStep = now;
                SetSliderValue(s, s->value + 1);
            }
            return;
        }
        if (y > thumb && y < thumb + 20) {
            // The first call on the thumb only notes the grip; later calls move the value. With
            // height 200, maximum 100 and the thumb at 90, a press at 95 stores 5, and moving to
            // 101 gives (101 - 5 - 16) * 100 / 148 = 54.
            if (h.kindWord == -1) {
                h.kindWord = int32_t(y - thumb);
            } else {
                SetSliderValue(s, (int64_t(y) - h.kindWord - 16) * s->maximum / track);
            }
        } else {
            // A point on the track beside the thumb moves nothing and drops the grip; the value
            // does not jump to the pointer.
            h.kindWord = -1;
        }
        return;
    }
    if (y < 1 || y > height - 1) return;
    const int64_t range = int64_t(s->maximum) - s->minimum;
    const MV2MenuImage& fill = s->images[5];
    // Only the part between the fill picture's textLeft and textRight, given as fractions of the
    // width, stands for values. The margins on both sides are shared equally below.
    const int32_t active = int32_t(float(width) * (fill.textRight - fill.textLeft));
    // Both are divisors further down, so an empty range or a fill without width has to leave here.
    if (range <= 0 || active <= 0) {
        s->value = s->minimum;
        return;
    }
    // Takes off the left margin and adds one whole step, so that the step under the pointer
    // becomes filled. With width 200, active 100 and range 10 the offset is 10 - 50 = -40: points
    // 50 to 59 give 1 above the minimum, and points further left give the minimum.
    const int32_t offset = int32_t(float(active) / float(range) - float(width - active) / 2.0f);
    // (x + offset) x range fits in 64 bits: x is a point of the screen, offset and active are
    // bounded by the item's size.
    SetSliderValue(s, s->minimum + (int64_t(x) + offset) * range / active);
    (void)instance;
}

// Draws either the scroll bar, with a dark track, two end pictures and the thumb, or the plain
// slider, with its frame, the filled part and the caption above.
void SliderDraw(MV2MenuSlider* s) {
    MV2MenuItemHeader& h = s->h;
    const Box b = ScreenBox(&h);
    const float left = b.x - b.w / 2, top = b.y - b.h / 2, right = b.x + b.w / 2,
                bottom = b.y + b.h / 2;
    if (h.flags & kMV2ItemScrollBarStyle) {
        float sx = 1, sy = 1;
        MV2GetScreenScale(&sx, &sy);
        MV2Set2DColour(0, 0, 0, 64);
        MV2Draw2DRect(int32_t(left), int32_t(top), int32_t(right), int32_t(bottom), 0);
        DrawImage(s->images[1], left, top, right, top + 16 * sy, 0.0625f);
        DrawImage(s->images[2], left, bottom - 16 * sy, right, bottom, 0.0625f);
        // The same formula as in SliderMouse, in unscaled units (52 is 16 + 16 + 20), and scaled
        // only afterwards. The two have to change together, or the thumb is drawn away from where
        // it can be gripped.
        const int32_t track = int32_t(h.height) - 52;
        const float at =
            s->maximum > 0 && track > 0 ? float(int64_t(s->value) * track / s->maximum) : 0.0f;
        const float thumbTop = top + (16 + at) * sy;
        DrawImage(s->images[3], left, thumbTop, right, thumbTop + 20 * sy);
        return;
    }
    DrawImage(s->images[0], left, top, right, bottom);
    const MV2MenuImage& fill = s->images[5];
    const int64_t range = int64_t(s->maximum) - s->minimum;
    if (fill.raster && range > 0) {
        const float active = b.w * (fill.textRight - fill.textLeft);
        // The drawn width and the right texture edge are cut by the same part, so the fill is
        // uncovered and not squeezed. Value 3 in a range of 0 to 10 shows the left 0.3 of the
        // picture.
        const float part = float(int64_t(s->value) - s->minimum) / float(range);
        const float fh = b.h * (fill.textBottom - fill.textTop);
        MV2MenuImage shown = fill;
        shown.uRight = fill.uLeft + (fill.uRight - fill.uLeft) * part;
        DrawImage(shown, b.x - active / 2, b.y - fh / 2, b.x - active / 2 + active * part, b.y + fh / 2);
    }
    const bool focused = h.flags & kMV2ItemFocused;
    MV2Set2DColourARGB(focused ? kMV2MenuHighlighted : kMV2MenuNormal);
    // The caption's box is 22 high and centred 11 above the top edge, so it ends where the slider
    // begins.
    MV2DrawTextShadowed({b.x, top - 11}, {b.w, 22}, &s->text, Alignment(&h), 8, focused);
}

// ---- list ----

MV2MenuList* AsList(MV2MenuItemHeader* item) {
    return reinterpret_cast<MV2MenuList*>(item);
}
int32_t Chosen(const MV2MenuList* l) {
    return int32_t(l->selection & 0xFF);
}
int32_t Highlight(const MV2MenuList* l) {
    return int32_t((l->selection >> 8) & 0xFF);
}
int32_t FirstVisible(const MV2MenuList* l) {
    return int32_t((l->selection >> 16) & 0xFF);
}
// Packs three bytes: chosen row, highlighted row, first visible row. Chosen 2, highlight 3 and
// first 1 make 0x010302. The whole word is rewritten, so callers pass the current value of each
// part they want to keep.
void SetSelection(MV2MenuList* l, int32_t chosen, int32_t highlight, int32_t first) {
    l->selection = uint32_t(chosen & 0xFF) | uint32_t(highlight & 0xFF) << 8 |
                   uint32_t(first & 0xFF) << 16;
}

// The bar follows the highlight, not the chosen row, and SetSliderValue holds the number within
// the bar's range.
void TellBar(MV2MenuInstance* instance, MV2MenuList* l) {
    if (l->scrollBar) SetSliderValue(l->scrollBar, Highlight(l));
    (void)instance;
}

// The next pointer is read before the entry is freed. The selection word is left as it was, so the
// destroy message clears that separately.
void FreeEntries(MV2MenuList* l) {
    for (MV2MenuListEntry* e = l->head; e;) {
        MV2MenuListEntry* next = e->next;
        TvFree(e);
        e = next;
    }
    l->head = l->tail = nullptr;
    l->count = 0;
}

// Sent as a message, so the choice goes through the same path as one made from outside; the list's
// handler then sets chosen and highlight together.
void ChooseHighlight(MV2MenuInstance* instance, MV2MenuList* l) {
    Send(instance, kMV2MenuSelection, &l->h, Highlight(l));
}

// One buffer serves all rows, since each row is drawn before the next is copied in. Texts of 260
// characters or more are cut.
char g_rowText[260];

// Drawing also settles the state: it drops an abandoned highlight and moves the first visible row,
// so the row numbers ListMouse works out later rest on the last draw.
void ListDraw(MV2MenuInstance* instance, MV2MenuList* l) {
    MV2MenuItemHeader& h = l->h;
    const Box b = ScreenBox(&h);
    MV2Set2DColourARGB(FrameColour(&h) == kMV2MenuHighlighted ? kMV2MenuHighlighted
                       : (h.flags & kMV2ItemDisabled)          ? kMV2MenuDisabled
                                                               : kMV2MenuNormal);
    DrawOutline(h);
    // Counts only the rows that fit whole; a remainder at the bottom stays empty.
    const int32_t rows = int32_t(b.h) / kMV2ListRowHeight;
    float rowWidth = b.w;
    // The bar takes its strip only when there are more entries than rows. ListMouse makes the same
    // test, so a hidden bar takes no clicks.
    if (l->scrollBar && l->count > rows) {
        MV2MenuSliderHandler(instance, kMV2MenuDraw, &l->scrollBar->h, nullptr);
        rowWidth -= kMV2ScrollBarWidth;
    }
    const bool focused = h.flags & kMV2ItemFocused;
    const bool open = State(&h) & kMV2ListOpen;
    // Without the focus the highlight falls back to the chosen row, so browsing that was not
    // confirmed leaves no trace.
    if (!focused) {
        SetSelection(l, Chosen(l), Chosen(l), FirstVisible(l));
        TellBar(instance, l);
    }
    int32_t first = FirstVisible(l);
    // Scrolls by the least that shows the highlight. With 5 rows and first 0, highlight 7 gives
    // first 7 - 5 + 1 = 3, which shows rows 3 to 7; a highlight above the window becomes the first
    // row itself.
    if (Highlight(l) < first) first = Highlight(l);
    if (rows > 0 && Highlight(l) >= first + rows) first = Highlight(l) - rows + 1;
    SetSelection(l, Chosen(l), Highlight(l), first);
    const float left = b.x - b.w / 2, top = b.y - b.h / 2;
    int32_t index = 0;
    for (MV2MenuListEntry* e = l->head; e; e = e->next, index++) {
        if (index < first) continue;
        if (index >= first + rows) break;
        const float y = top + float((index - first) * kMV2ListRowHeight);
        if (index == Chosen(l)) {
            MV2Set2DColour(0, 0, 0, 127);
            MV2Draw2DRect(int32_t(left), int32_t(y), int32_t(left + rowWidth),
                          int32_t(y + kMV2ListRowHeight), 0);
        }
        // The chosen row keeps its dark bar in every state, but the highlight shows only while the
        // list is open and focused, when the arrows move it.
        const bool lit = index == Highlight(l) && focused && open;
        const uint32_t colour = lit ? kMV2MenuHighlighted : kMV2MenuNormal;
        if (e->hasText) {
            // Works on a copy because the shortening writes into the string; the entry keeps its
            // full text for the next draw.
            std::snprintf(g_rowText, sizeof g_rowText, "%s", e->text);
            size_t n = std::strlen(g_rowText);
            // Replace the tail by "..." one character further left until it fits; stop at the
            // first character.
            while (n > 0 && MV2FontGetTextWidth(g_rowText, 0) > int32_t(rowWidth)) {
                n--;
                std::snprintf(g_rowText + n, sizeof g_rowText - n, "...");
            }
            MV2FontDrawTextShadowed(g_rowText, int32_t(left), int32_t(y), colour, 0, lit);
        } else {
            // An entry without its own characters draws its text descriptor, placed by the centre
            // of the row, whereas the string above is placed by its top left corner.
            MV2Set2DColourARGB(colour);
            MV2DrawTextShadowed({left + rowWidth / 2, y + kMV2ListRowHeight / 2.0f},
                                {rowWidth, float(kMV2ListRowHeight)}, &e->descriptor, 1, 8, lit);
        }
    }
}

// Moves only the highlight, never the chosen row; kMV2MenuActivated does the choosing. Movement
// with no button down is ignored while the list is closed.
void ListMouse(MV2MenuInstance* instance, MV2MenuList* l, int32_t x, int32_t y, int32_t button) {
    MV2MenuItemHeader& h = l->h;
    if (!(State(&h) & kMV2ListOpen) && !button) return;
    const Box b = ScreenBox(&h);
    const int32_t rows = int32_t(b.h) / kMV2ListRowHeight;
    if (l->scrollBar && l->count > rows && x >= int32_t(b.w) - kMV2ScrollBarWidth) {
        // The bar expects x counted from its own left edge, so the strip's start is taken off. The
        // value it arrives at becomes the highlight.
        SliderMouse(instance, l->scrollBar, x - (int32_t(b.w) - kMV2ScrollBarWidth), y, button);
        const int32_t value = l->scrollBar->value;
        SetSelection(l, Chosen(l), value, FirstVisible(l));
        // The press mark tells the kMV2MenuActivated case that the click belonged to the bar, so
        // that scrolling does not choose a row.
        SetState(&h, State(&h) | kMV2ListOpen | kMV2ListPressOnBar);
        return;
    }
    SetState(&h, State(&h) & ~kMV2ListPressOnBar);
    const int32_t row = y / kMV2ListRowHeight + FirstVisible(l);
    // y needs its own test, because integer division turns a small negative y into row 0. The
    // other two tests refuse the empty space under the last entry and a partial row at the bottom.
    if (y >= 0 && row < l->count && row - FirstVisible(l) < rows) {
        SetSelection(l, Chosen(l), row, FirstVisible(l));
        TellBar(instance, l);
    }
}

// ---- field ----

MV2MenuField* AsField(MV2MenuItemHeader* item) {
    return reinterpret_cast<MV2MenuField*>(item);
}

// Clears the text and the kept copy in one go, which relies on the two lying one behind the other
// with capacity + 1 bytes each. Up to 5 characters the field takes digits only; from 6 on it takes
// letters and spaces too.
void FieldReset(MV2MenuField* f) {
    f->length = 0;
    std::memset(MV2MenuFieldText(f), 0, 2 * (size_t(f->capacity) + 1));
    f->keptLength = 0;
    f->typed = 0;
    f->keyCode = 0;
    f->letters = f->capacity > 5;
}

// A capacity of 1 marks a field that holds a key code instead of text, so there is nothing to keep
// for it; it just waits for the next raw key.
void FieldStartEditing(MV2MenuField* f) {
    SetState(&f->h, kMV2FieldEditing);
    if (f->capacity != 1) {
        // The text stays shown, marked as chosen, until the first key replaces it (a character
        // starts the new text, Backspace empties the field); it is kept for Escape.
        std::memcpy(MV2MenuFieldKeptText(f), MV2MenuFieldText(f), size_t(f->capacity) + 1);
        f->keptLength = f->length;
        f->typed = 0;
    }
}

// The first key that changes a text opened for editing replaces the text shown.
void FieldFirstKey(MV2MenuField* f) {
    // Later keys return here at once, so callers can call this before every character. The kept
    // copy is not touched, which is what lets Escape still bring the old text back.
    if (f->typed) return;
    f->typed = 1;
    f->length = 0;
    MV2MenuFieldText(f)[0] = 0;
}

// Ends the editing. A text field left with nothing typed (Return, a click or a move elsewhere),
// or given up (`giveUp`: Escape), has its text from before back.
void FieldStopEditing(MV2MenuField* f, bool giveUp) {
    SetState(&f->h, 0);
    if (f->capacity == 1 || (f->typed && !giveUp)) return;
    // Copies capacity + 1 bytes, so the closing zero comes along whatever the length was.
    std::memcpy(MV2MenuFieldText(f), MV2MenuFieldKeptText(f), size_t(f->capacity) + 1);
    f->length = f->keptLength;
    f->h.flags |= kMV2ItemRedraw;
}

// Digits pass in every field, and letters and the space only where the field allows them;
// punctuation and control codes are refused.
bool Typable(const MV2MenuField* f, intptr_t code) {
    if (code >= '0' && code <= '9') return true;
    if (!f->letters) return false;
    return code == ' ' || (code >= 'a' && code <= 'z') || (code >= 'A' && code <= 'Z');
}

// The bar behind a text that the first key replaces: the HUD's blue, half seen.
constexpr uint32_t kFieldChosenBar = 0x805AA0E6u;

char g_keyName[64];
MV2TextDescriptor g_keyText;

// A key field shows the name of its key, or nothing while it waits for one. A text field shows as
// much of its end as fits, with a blinking caret during editing.
void FieldDraw(MV2MenuField* f) {
    MV2MenuItemHeader& h = f->h;
    const Box b = ScreenBox(&h);
    const bool editing = State(&h) & kMV2FieldEditing;
    const bool focused = h.flags & kMV2ItemFocused;
    MV2Set2DColourARGB(FrameColour(&h));
    DrawOutline(h);
    const uint32_t colour = editing ? kMV2MenuHighlighted : kMV2MenuNormal;
    const float left = b.x - b.w / 2, top = b.y - b.h / 2;
    if (f->capacity == 1) {
        if (editing) return; // waiting for a key
        const int32_t code = f->keyCode;
        int32_t textId = MV2MenuKeyNameTextId(code);
        // Codes from 300 up override the table's answer: 301 and 302 have names of their own, the
        // other codes below 400 share one, and from 400 on a common name is followed by a number.
        if (code == 301) textId = 458;
        else if (code == 302) textId = 459;
        else if (code >= 300 && code < 400) textId = 457;
        else if (code >= 400) textId = 438;
        if (textId >= 0) {
            g_keyText = {};
            g_keyText.id = uint32_t(textId);
            g_keyText.revealCount = g_keyText.fadeFront = -1;
            MV2GetText(&g_keyText);
            MV2Set2DColourARGB(colour);
            MV2DrawText({b.x, b.y}, {b.w, b.h}, &g_keyText, 0, 8);
            // Counted from 1: code 400 shows 1 and code 403 shows 4. The place comes from the
            // name's width, which was zeroed above, so this has to follow the calls that handle
            // the descriptor.
            if (code >= 400) {
                std::snprintf(g_keyName, sizeof g_keyName, " %d", code - 399);
                MV2FontDrawTextAnchored(g_keyName, int32_t(b.x + float(g_keyText.width) / 2),
                                        int32_t(b.y), colour, 0, 3);
            }
        } else if (code > 0) {
            // The character in the middle of the box, as the named keys are; the space bar,
            // whose character shows nothing, by its name.
            if (code == ' ')
                std::snprintf(g_keyName, sizeof g_keyName, "Space");
            else
                std::snprintf(g_keyName, sizeof g_keyName, "%c", code & 0xFF);
            MV2FontDrawTextAnchored(g_keyName, int32_t(b.x), int32_t(b.y), colour, 0, 4);
        }
        return;
    }
    const char* text = MV2MenuFieldText(f);
    // The 10 pixels are the text's 2 pixel margin and the caret's 8. The loop below then drops
    // leading characters from the view, not from the field, so that the end being typed stays in
    // sight.
    const int32_t room = int32_t(b.w) - (focused ? 10 : 0);
    while (*text && MV2FontGetTextWidth(text, 0) > room) text++;
    if (editing && !f->typed && *text) {
        // The text the first key replaces, on a bar as a chosen text stands.
        MV2Set2DColourARGB(kFieldChosenBar);
        MV2Draw2DRect(int32_t(left), int32_t(top), int32_t(left) + 4 + MV2FontGetTextWidth(text, 0),
                      int32_t(top) + 20, 0);
    }
    MV2FontDrawText(text, int32_t(left) + 2, int32_t(top), colour, 0);
    // The caret shows during the first half of each second of the system timer.
    if (editing && focused && timeGetTime() % 1000 < 500) {
        const int32_t x = int32_t(left) + 2 + MV2FontGetTextWidth(text, 0);
        MV2Set2DColourARGB(kMV2MenuHighlighted);
        MV2Draw2DRect(x, int32_t(top), x + 8, int32_t(top) + 20, 0);
    }
}

// Pairs of key code and text id. A code below 300 that is missing here gets -1, and FieldDraw then
// prints it as a character.
constexpr int32_t kKeyNames[][2] = {
    {141, 1414}, {142, 1415}, {143, 1416}, {144, 1417}, {145, 1418}, {146, 1419}, {147, 1420},
    {148, 1421}, {149, 1422}, {150, 1423}, {151, 1412}, {152, 1413}, {153, 1403}, {154, 1409},
    {155, 1405}, {156, 1410}, {157, 1404}, {158, 1408}, {159, 1406}, {160, 1407}, {161, 1402},
    {162, 1401}, {163, 1400}, {164, 1399}, {165, 1398}, {166, 1397}, {167, 1411}, {168, 1427},
    {171, 1396}, {172, 1431}, {173, 1428}, {174, 1433}, {175, 1430},
};

} // namespace

// Only fields depend on the capacity: 10 characters add 2 * 11 = 22 bytes before rounding. The cap
// is the one used by MV2MenuFieldCapacity, so the stored capacity cannot exceed the room reserved.
// An unknown kind gives 0.
size_t MV2MenuItemRuntimeSize(uint32_t kind, uint32_t capacity) {
    switch (kind) {
    case 0: return Align8(sizeof(MV2MenuButton));
    case 1: return Align8(sizeof(MV2MenuLabel));
    case 2: return Align8(sizeof(MV2MenuSlider));
    case 3: return Align8(sizeof(MV2MenuList));
    case 4:
        // The text and the text kept while it is edited.
        return Align8(sizeof(MV2MenuField) + 2 * (std::min<uint32_t>(capacity, kMV2FieldMaxCapacity) + 1));
    default: return 0;
    }
}

// Compared as unsigned, so a file word with its top bit set becomes the maximum instead of a
// negative capacity.
int32_t MV2MenuFieldCapacity(const uint8_t* fileItem) {
    const uint32_t capacity = MV2ReadU32(fileItem + 32);
    return int32_t(std::min<uint32_t>(capacity, kMV2FieldMaxCapacity));
}

int32_t MV2MenuKeyNameTextId(int32_t code) {
    for (const auto& k : kKeyNames)
        if (k[0] == code) return k[1];
    return -1;
}

// Lists and fields have no single descriptor and give null, so callers have to test the result.
MV2TextDescriptor* MV2MenuItemText(MV2MenuItemHeader* item) {
    switch (item->kind) {
    case 0: return &reinterpret_cast<MV2MenuButton*>(item)->text;
    case 1: return &reinterpret_cast<MV2MenuLabel*>(item)->text;
    case 2: return &reinterpret_cast<MV2MenuSlider*>(item)->text;
    default: return nullptr;
    }
}

// The text pointer starts out null; LineHeight and MV2MenuTextHasHotKey both allow for that.
static void InitText(MV2TextDescriptor* d, uint32_t id) {
    *d = {};
    d->id = id;
    d->revealCount = -1;
    d->fadeFront = -1;
}

// Like the other creators, returns the size of the item's record in the file, not its size in
// memory. The disabled flag is cleared after the header is read, so a button starts enabled
// whatever the file says.
uint32_t MV2MenuButtonCreate(MV2MenuItemHeader* item, const uint8_t* file) {
    MV2MenuItemInitFromFile(item, file, uint32_t(MV2MenuItemRuntimeSize(0, 0)));
    item->flags &= ~kMV2ItemDisabled;
    InitText(&reinterpret_cast<MV2MenuButton*>(item)->text, uint32_t(Word(file, 9)));
    return kMV2MenuItemFileSize[0];
}

// The image takes 36 bytes from byte 32, so the text id follows at byte 68, which is word 18.
uint32_t MV2MenuLabelCreate(MV2MenuItemHeader* item, const uint8_t* file) {
    MV2MenuItemInitFromFile(item, file, uint32_t(MV2MenuItemRuntimeSize(1, 0)));
    auto* label = reinterpret_cast<MV2MenuLabel*>(item);
    InitText(&label->text, uint32_t(Word(file, 18)));
    MV2MenuImageFromFile(file + 32, &label->image);
    return kMV2MenuItemFileSize[1];
}

// Six images of 36 bytes run from byte 32 to byte 248, which is where word 63, the minimum,
// begins. The value starts at the minimum.
uint32_t MV2MenuSliderCreate(MV2MenuItemHeader* item, const uint8_t* file) {
    MV2MenuItemInitFromFile(item, file, uint32_t(MV2MenuItemRuntimeSize(2, 0)));
    auto* s = AsSlider(item);
    SetState(item, 0);
    item->kindWord = -1;
    s->minimum = Word(file, 63);
    s->maximum = Word(file, 64);
    for (int32_t i = 0; i < 6; i++) MV2MenuImageFromFile(file + 32 + 36 * i, &s->images[i]);
    InitText(&s->text, uint32_t(Word(file, 65)));
    // The low bit picks the key behaviour: 1 moves one step per key release, 0 moves on every tick
    // while the key is held.
    s->mode = uint32_t(Word(file, 66)) & 1;
    s->value = s->minimum;
    return kMV2MenuItemFileSize[2];
}

// Only the file's words are taken here. The scroll bar and the first selection come later, with
// kMV2MenuCreate.
uint32_t MV2MenuListCreate(MV2MenuItemHeader* item, const uint8_t* file) {
    MV2MenuItemInitFromFile(item, file, uint32_t(MV2MenuItemRuntimeSize(3, 0)));
    auto* l = AsList(item);
    l->fileValue = Word(file, 81);
    l->scrollBarFlag = Word(file, 82);
    return kMV2MenuItemFileSize[3];
}

// The capped capacity is used both for the item's size and for the stored limit, so the two agree.
// The letters flag is provisional: FieldReset sets it from the capacity when kMV2MenuCreate
// arrives.
uint32_t MV2MenuFieldCreate(MV2MenuItemHeader* item, const uint8_t* file) {
    const int32_t capacity = MV2MenuFieldCapacity(file);
    MV2MenuItemInitFromFile(item, file, uint32_t(MV2MenuItemRuntimeSize(4, uint32_t(capacity))));
    auto* f = AsField(item);
    SetState(item, 0);
    f->capacity = capacity;
    f->word10 = Word(file, 10);
    f->letters = 1;
    return kMV2MenuItemFileSize[4];
}

// Indexed by item kind, so the order has to match the cases of MV2MenuItemRuntimeSize and the
// handler table at the end.
const MV2MenuItemCreator gMV2MenuItemCreators[5] = {MV2MenuButtonCreate, MV2MenuLabelCreate,
                                                    MV2MenuSliderCreate, MV2MenuListCreate,
                                                    MV2MenuFieldCreate};

// True when the first parameter unit of the text is followed by this character, ignoring ASCII
// case. Later parameters are not looked at, and a text without any has no hot key.
bool MV2MenuTextHasHotKey(const MV2TextDescriptor* d, int32_t character) {
    if (!d || !d->text) return false;
    const uint32_t units = MV2ReadU32(d->text) & 0xFFFF;
    const uint8_t* p = d->text + 8;
    // The end of the language data bounds the walk. When no language data is set, only the unit
    // count with its slack of 64 does.
    const uint8_t* end = gMV2MenuResource.languages
                             ? gMV2MenuResource.languages + gMV2MenuResource.dir[MV2_CHUNK_LANGUAGES].size
                             : nullptr;
    auto upper = [](int32_t c) { return c >= 'a' && c <= 'z' ? c - 32 : c; };
    // Walk units up to the end marker; the first parameter pair names the hot key.
    for (uint32_t i = 0; i < units + 64; i++, p += 2) {
        // Four bytes must remain, since a parameter unit is read together with the unit behind it.
        if (end && p + 4 > end) return false;
        const uint16_t u = uint16_t(p[0] | p[1] << 8);
        if (u == kMV2UnitEnd) return false;
        if (u == kMV2UnitParam) {
            const uint16_t v = uint16_t(p[2] | p[3] << 8);
            return upper(v) == upper(character);
        }
    }
    return false;
}

// Enter works in two halves: key down marks the button as pressed, key up releases and activates
// it. Other keys count on release and can only move the focus.
int32_t MV2MenuButtonHandler(MV2MenuInstance* instance, int32_t message, MV2MenuItemHeader* item,
                             const intptr_t* args) {
    auto* button = reinterpret_cast<MV2MenuButton*>(item);
    switch (message) {
    case kMV2MenuCreate: return 1;
    case kMV2MenuPressed:
        item->flags |= kMV2ItemPressed | kMV2ItemRedraw;
        instance->pressed = int32_t(item->id);
        return 0;
    case kMV2MenuReleased:
        item->flags = (item->flags & ~kMV2ItemPressed) | kMV2ItemRedraw;
        instance->pressed = -1;
        return 0;
    case kMV2MenuFocus: TakeFocus(instance, item, args[0]); return 0;
    case kMV2MenuKeyUp:
        if (args[0] == kMV2KeyEnter) {
            // The press is undone first, so the button no longer counts as pressed while its
            // activation is handled.
            Send(instance, kMV2MenuReleased, item);
            Send(instance, kMV2MenuActivated, item);
        } else {
            Navigate(instance, item, args[0]);
        }
        return 0;
    case kMV2MenuKeyDown:
        if (args[0] == kMV2KeyEnter) Send(instance, kMV2MenuPressed, item);
        return 0;
    case kMV2MenuHotKey:
        if (MV2MenuTextHasHotKey(&button->text, int32_t(args[0]))) Send(instance, kMV2MenuActivated, item);
        return 0;
    case kMV2MenuDraw: {
        uint32_t colour = kMV2MenuNormal;
        bool shadow = false;
        // Pressed wins over disabled and disabled over focused, so a disabled button with the
        // focus keeps its dull colour and gets no shadow.
        if (item->flags & kMV2ItemPressed) colour = kMV2MenuHighlighted;
        else if (item->flags & kMV2ItemDisabled) colour = kMV2MenuDisabled;
        else if (item->flags & kMV2ItemFocused) colour = kMV2MenuHighlighted, shadow = true;
        Box b = ScreenBox(item);
        const float line = float(LineHeight(&button->text));
        // Ids whose top two bits are 01 use exactly the text's line height; other buttons keep
        // their own height unless the line is taller.
        if ((item->id & 0xC0000000u) == 0x40000000u) b.h = line;
        else b.h = std::max(b.h, line);
        MV2Set2DColourARGB(colour);
        return MV2DrawTextShadowed({b.x, b.y}, {b.w, b.h}, &button->text, Alignment(item), 8, shadow);
    }
    default: return 0;
    }
}

// With a picture, the text goes into the rectangle the picture gives as fractions: at width 200,
// textLeft 0.25 and textRight 0.75 centre it 100 from the left with a width of 100. Without one it
// is centred on the item in a box 44 high.
void MV2MenuLabelDraw(MV2MenuInstance*, MV2MenuItemHeader* item) {
    auto* label = reinterpret_cast<MV2MenuLabel*>(item);
    const Box b = ScreenBox(item);
    const float left = b.x - b.w / 2, top = b.y - b.h / 2;
    MV2TextPoint centre = {b.x, b.y}, size = {b.w, 44};
    if (label->image.raster) {
        DrawImage(label->image, left, top, left + b.w, top + b.h);
        const MV2MenuImage& i = label->image;
        centre = {left + b.w * (i.textLeft + i.textRight) / 2, top + b.h * (i.textTop + i.textBottom) / 2};
        size = {b.w * (i.textRight - i.textLeft), b.h * (i.textBottom - i.textTop)};
    }
    MV2Set2DColourARGB(kMV2MenuNormal);
    MV2DrawText(centre, size, &label->text, Alignment(item), 8);
}

int32_t MV2MenuLabelHandler(MV2MenuInstance* instance, int32_t message, MV2MenuItemHeader* item,
                            const intptr_t* args) {
    switch (message) {
    case kMV2MenuCreate: return 1;
    case kMV2MenuFocus:
        // A label writes the menu's focus word directly, without the focused or redraw flags, and
        // a loss empties it whichever item it names.
        instance->focused = args[0] ? int32_t(item->id) : kMV2MenuNoItem;
        return 0;
    case kMV2MenuDraw: MV2MenuLabelDraw(instance, item); return 0;
    default: return 0;
    }
}

// Changes from the mouse, from set messages and from held keys only set the redraw flag, and the
// tick reports them once. Step mode reports each key at once.
int32_t MV2MenuSliderHandler(MV2MenuInstance* instance, int32_t message, MV2MenuItemHeader* item,
                             const intptr_t* args) {
    MV2MenuSlider* s = AsSlider(item);
    // ListDraw passes no arguments when it draws its bar, and args[0] is read before the message
    // is looked at.
    static const intptr_t kNone[3] = {0, 0, 0};
    if (!args) args = kNone;
    const intptr_t key = args[0];
    switch (message) {
    case kMV2MenuCreate: item->kindWord = -1; return 1;
    case kMV2MenuFocus: TakeFocus(instance, item, args[0]); return 0;
    case kMV2MenuTick:
        // The release of a held key may reach another item once the focus has moved, so the held
        // marks are dropped here; otherwise the slider would go on moving when the focus came
        // back.
        if (!(item->flags & kMV2ItemFocused)) {
            SetState(item, State(item) & ~(kMV2SliderLowerHeld | kMV2SliderRaiseHeld));
        } else if (s->maximum > s->minimum) {
            if ((State(item) & kMV2SliderRaiseHeld) && s->value < s->maximum) s->value++, item->flags |= kMV2ItemRedraw;
            if ((State(item) & kMV2SliderLowerHeld) && s->value > s->minimum) s->value--, item->flags |= kMV2ItemRedraw;
        }
        if (item->flags & kMV2ItemRedraw) {
            // Cleared before sending, so that a change made while the message is handled sets the
            // flag again and is reported on the next tick.
            item->flags &= ~kMV2ItemRedraw;
            Send(instance, kMV2MenuValueChanged, item, s->value);
        }
        return 0;
    case kMV2MenuKeyUp:
        if (Navigate(instance, item, key)) return 0;
        if (s->mode & 1) {
            int32_t value = s->value;
            if (IsLower(key) && value > s->minimum) value--;
            else if (IsRaise(key) && value < s->maximum) value++;
            if (value != s->value) {
                // Written without SetSliderValue, so no redraw flag is set and the tick does not
                // report the same step a second time.
                s->value = value;
                MV2MenuSendMessage(instance, kMV2MenuValueChanged, kMV2MenuFocusedItem, value);
            }
        } else if (IsLower(key)) {
            SetState(item, State(item) & ~kMV2SliderLowerHeld);
        } else if (IsRaise(key)) {
            SetState(item, State(item) & ~kMV2SliderRaiseHeld);
        }
        return 0;
    case kMV2MenuKeyDown:
        if (s->mode & 1) return 0;
        // Holding one direction cancels the other, so a tick never moves both ways.
        if (IsLower(key)) SetState(item, (State(item) | kMV2SliderLowerHeld) & ~kMV2SliderRaiseHeld);
        else if (IsRaise(key)) SetState(item, (State(item) | kMV2SliderRaiseHeld) & ~kMV2SliderLowerHeld);
        return 0;
    case kMV2MenuActivated: SetState(item, State(item) | kMV2SliderActivated); return 0;
    case kMV2MenuSetValue: SetSliderValue(s, int32_t(args[0])); return 0;
    case kMV2MenuGetValue: return s->value;
    case kMV2MenuSetRange:
        s->minimum = int32_t(args[0]);
        s->maximum = int32_t(args[1]);
        // Brings the current value into the new range: 8 becomes 5 when the range changes to 0 to
        // 5.
        SetSliderValue(s, s->value);
        return 0;
    case kMV2MenuMouse:
        SliderMouse(instance, s, int32_t(args[0]), int32_t(args[1]), int32_t(args[2]));
        return 0;
    case kMV2MenuDraw: SliderDraw(s); return 0;
    default: return 0;
    }
}

// Gives 0 only when memory runs out, which makes the list's creation fail; a list that wants no
// bar counts as success.
int32_t MV2MenuListCreateScrollBar(MV2MenuInstance*, MV2MenuList* l) {
    // A list made twice (two items of one id in a menu file both address the first) keeps its bar.
    if (!l->scrollBarFlag || l->scrollBar) return 1;
    auto* bar = static_cast<MV2MenuSlider*>(TvCalloc(1, sizeof(MV2MenuSlider)));
    if (!bar) return 0;
    MV2MenuItemHeader& h = bar->h;
    // Built from the low 12 bits of the list's id: list 0x123 gets bar 0x41230000. Lists that
    // differ only in higher bits would share a bar id.
    h.id = 0x40000000u | (l->h.id & 0xFFF) << 16;
    h.size = uint32_t(sizeof(MV2MenuSlider));
    h.kind = 2;
    h.width = kMV2ScrollBarWidth;
    h.height = l->h.height;
    // Positions are centres, so half the list's width less half the bar's makes the two right
    // edges meet.
    h.x = l->h.x + l->h.width / 2 - kMV2ScrollBarWidth / 2.0f;
    h.y = l->h.y;
    h.kindWord = -1;
    h.fileItem = l->h.fileItem;
    h.flags = kMV2ItemRedraw | kMV2ItemScrollBarStyle | kMV2ItemDisabled;
    bar->mode = 1;
    // Byte 176 is the fifth image of the list's record (32 + 4 * 36) and byte 284 the eighth. Both
    // ends of the bar use the same picture.
    MV2MenuImageFromFile(l->h.fileItem + 176, &bar->images[1]);
    bar->images[2] = bar->images[1];
    MV2MenuImageFromFile(l->h.fileItem + 284, &bar->images[3]);
    bar->minimum = 0;
    // An empty list gives maximum 0, not -1; SliderMouse and SliderDraw then keep the thumb at the
    // top.
    bar->maximum = std::max(0, l->count - 1);
    l->scrollBar = bar;
    return 1;
}

// A list is closed or open. Closed, the arrows move between items; open, they move the highlight,
// and the chosen row changes only by Enter, a click or a set message. args must not be null, since
// args[0] is read for every message.
int32_t MV2MenuListHandler(MV2MenuInstance* instance, int32_t message, MV2MenuItemHeader* item,
                           const intptr_t* args) {
    MV2MenuList* l = AsList(item);
    const intptr_t key = args[0];
    const bool open = State(item) & kMV2ListOpen;
    switch (message) {
    case kMV2MenuCreate:
        if (!MV2MenuListCreateScrollBar(instance, l)) return 0;
        Send(instance, kMV2MenuSelection, item, 0);
        return 1;
    case kMV2MenuDestroy:
        TvFree(l->scrollBar);
        // Has to be null again, because MV2MenuListCreateScrollBar keeps a bar it finds and would
        // hand back the freed one.
        l->scrollBar = nullptr;
        FreeEntries(l);
        SetSelection(l, 0, 0, 0);
        return 0;
    case kMV2MenuFocus:
        TakeFocus(instance, item, args[0]);
        // Gaining the focus closes the list just as losing it does, so it always starts closed.
        SetState(item, 0);
        return 0;
    case kMV2MenuKeyUp:
        // Tab leaves the list even while it is open, unlike the arrows.
        if (key == kMV2KeyTab) {
            Navigate(instance, item, key);
        } else if (key == kMV2KeyEnter) {
            // The first Enter opens the list; the second chooses the highlighted row and passes
            // the focus on.
            if (open) {
                ChooseHighlight(instance, l);
                MV2MenuMoveFocus(instance, int32_t(item->id), 1);
            } else {
                SetState(item, State(item) | kMV2ListOpen);
            }
        } else if (open && (key == kMV2KeyUp || key == kMV2KeyPad8)) {
            // The highlight stops at both ends and does not wrap round.
            if (Highlight(l) > 0) SetSelection(l, Chosen(l), Highlight(l) - 1, FirstVisible(l));
            TellBar(instance, l);
        } else if (open && (key == kMV2KeyDown || key == kMV2KeyPad2)) {
            if (Highlight(l) + 1 < l->count) SetSelection(l, Chosen(l), Highlight(l) + 1, FirstVisible(l));
            TellBar(instance, l);
        } else if (!open) {
            Navigate(instance, item, key);
        }
        return 0;
    case kMV2MenuActivated:
        SetState(item, State(item) | kMV2ListOpen);
        if (!(State(item) & kMV2ListPressOnBar)) ChooseHighlight(instance, l);
        return 0;
    case kMV2MenuSelection:
        // Row 0 is accepted even in an empty list, so the selection sent at creation, before there
        // are entries, goes through.
        if (key >= 0 && key < std::max(1, l->count)) SetSelection(l, int32_t(key), int32_t(key), FirstVisible(l));
        TellBar(instance, l);
        return 0;
    case kMV2MenuSetValue: {
        int32_t chosen = int32_t(key);
        // -1 stands for the row the bar is at, or row 0 without a bar. In an empty list no row
        // passes the test below.
        if (chosen == -1) chosen = l->scrollBar ? l->scrollBar->value : 0;
        if (chosen >= 0 && chosen < l->count) SetSelection(l, chosen, chosen, FirstVisible(l));
        TellBar(instance, l);
        return 0;
    }
    case kMV2MenuGetValue: return Chosen(l);
    case kMV2MenuFindSubItem:
        return l->scrollBar && int32_t(l->scrollBar->h.id) == int32_t(key) ? 1 : 0;
    case kMV2MenuAddEntry: {
        if (l->count >= kMV2ListMaxEntries) return 0;
        const char* text = reinterpret_cast<const char*>(args[0]);
        const size_t length = text ? std::strlen(text) : 0;
        // The entry and its characters share one block. The copy takes length + 1 bytes, so the
        // closing zero relies on the entry's own text array.
        auto* e = static_cast<MV2MenuListEntry*>(TvCalloc(1, sizeof(MV2MenuListEntry) + length));
        if (!e) return 0;
        InitText(&e->descriptor, uint32_t(args[1]));
        if (text) {
            std::memcpy(e->text, text, length + 1);
            e->hasText = 1;
        } else {
            MV2GetText(&e->descriptor);
        }
        // Entries are added at the tail, so an entry's position in the chain is the row number the
        // selection bytes refer to.
        if (l->tail) l->tail->next = e;
        else l->head = e;
        l->tail = e;
        l->count++;
        if (l->scrollBar) {
            l->scrollBar->minimum = 0;
            l->scrollBar->maximum = l->count - 1;
            // The value is set again to hold it within the new range and to mark the bar for
            // redrawing.
            SetSliderValue(l->scrollBar, l->scrollBar->value);
        }
        return 1;
    }
    case kMV2MenuMouse: ListMouse(instance, l, int32_t(args[0]), int32_t(args[1]), int32_t(args[2])); return 0;
    case kMV2MenuDraw: ListDraw(instance, l); return 0;
    default: return 0;
    }
}

// Text fields live on key releases, with Enter, a click and a focus change ending the typing; a
// key field takes its key only from kMV2MenuRawKey.
int32_t MV2MenuFieldHandler(MV2MenuInstance* instance, int32_t message, MV2MenuItemHeader* item,
                            const intptr_t* args) {
    MV2MenuField* f = AsField(item);
    char* text = MV2MenuFieldText(f);
    const intptr_t key = args[0];
    const bool editing = State(item) & kMV2FieldEditing;
    switch (message) {
    case kMV2MenuCreate: FieldReset(f); return 1;
    case kMV2MenuFocus:
        TakeFocus(instance, item, args[0]);
        if (editing) FieldStopEditing(f, false);
        return 0;
    case kMV2MenuTick: f->lastTick = timeGetTime(); return 0;
    case kMV2MenuKeyUp:
        if (editing && f->capacity == 1) return 0; // the key comes as a raw key
        if (key == kMV2KeyEnter) {
            // Return ends the typing and nothing more: the field stays lit, and the person moves
            // on with the arrows as everywhere in the menus (a focus moved on by the same press
            // sent their next Down, and the Return after it, to the field beyond).
            if (!editing)
                FieldStartEditing(f);
            else
                FieldStopEditing(f, false);
        } else if (!editing) {
            Navigate(instance, item, key);
        } else if (key == kMV2KeyDelete || key == kMV2KeyBackspace) {
            // The first Backspace or Delete after opening empties the whole text; after that each
            // one takes the last character.
            if (!f->typed)
                FieldFirstKey(f);
            else if (f->length > 0)
                text[--f->length] = 0;
        } else if (Typable(f, key) && (f->typed ? f->length : 0) < f->capacity) {
            // Before the first key the length counts as 0, so a full field still accepts one: with
            // capacity 3 and "123" shown, typing 7 leaves "7". Once typing has begun, a fourth
            // character is refused.
            FieldFirstKey(f);
            text[f->length++] = char(key);
            text[f->length] = 0;
        }
        return 0;
    case kMV2MenuActivated:
        if (editing) FieldStopEditing(f, false);
        else FieldStartEditing(f);
        return 0;
    case kMV2MenuRawKey:
        // Escape while a text is typed gives the typing up, the text from before back; the menu
        // stays (its Escape would have left it, and the form's other fields with it).
        if (f->capacity != 1 && editing && key == kMV2KeyEscape) {
            FieldStopEditing(f, true);
            return 1;
        }
        // Keys that cannot be bound return 0 and leave the field waiting. A result of 1 reports
        // the key as used.
        if (f->capacity == 1 && editing && MV2IsKeyBindable(int32_t(key))) {
            f->keyCode = int32_t(key);
            SetState(item, 0);
            return 1;
        }
        return 0;
    case kMV2MenuSetValue:
        if (f->capacity == 1) {
            f->keyCode = int32_t(key);
        } else {
            const char* from = reinterpret_cast<const char*>(args[0]);
            // The given length is held between 0 and the capacity, and a null text counts as
            // empty. Since capacity + 1 bytes are zeroed before the copy, the text is always
            // closed, and a zero inside the source shortens the length.
            int32_t n = std::clamp<int32_t>(int32_t(args[1]), 0, f->capacity);
            if (!from) n = 0;
            std::memset(text, 0, size_t(f->capacity) + 1);
            if (n) std::memcpy(text, from, size_t(n));
            f->length = int32_t(std::strlen(text));
        }
        item->flags |= kMV2ItemRedraw;
        return 0;
    case kMV2MenuGetValue: {
        if (f->capacity == 1) return f->keyCode;
        char* out = reinterpret_cast<char*>(args[0]);
        const intptr_t size = args[1];
        // Without a buffer the caller learns the length alone. Otherwise one byte is kept for the
        // closing zero: size 4 on "12345" writes "123" and returns 3.
        if (!out || size <= 0) return f->length;
        const intptr_t n = std::min<intptr_t>(size - 1, f->length);
        std::memcpy(out, text, size_t(n));
        out[n] = 0;
        return int32_t(n);
    }
    case kMV2MenuDraw: FieldDraw(f); return 0;
    default: return 0;
    }
}

// In the same kind order as gMV2MenuItemCreators; a new kind needs an entry in both tables and a
// size in MV2MenuItemRuntimeSize.
const MV2MenuItemHandler gMV2MenuItemHandlers[5] = {MV2MenuButtonHandler, MV2MenuLabelHandler,
                                                    MV2MenuSliderHandler, MV2MenuListHandler,
                                                    MV2MenuFieldHandler};
