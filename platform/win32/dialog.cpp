// Modal dialogs over registered templates. The dialog and its controls are windows of the layer
// (records without a window of their own) whose procedures keep the controls' state and hand
// the dialog's messages to the program's dialog procedure. With a display the dialog is drawn
// with Dear ImGui in an SDL window and OpenGL context of its own; headless, it is answered.
#include "platform/win32/dialog.h"

#include "platform/win32/win32_sdl.h"

#include <imgui.h>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <cstring>
#include <map>
#include <strings.h>

namespace {

// Pixels are four bytes each in rows without padding, so rgba holds width x height x 4 bytes.
// PlatformRegisterBitmap enforces this and AddBitmaps relies on it when copying.
struct Bitmap {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
};

// Registering an id again replaces its entry. An open dialog works on its own copy of the
// template.
std::map<int, PlatformDialogTemplate> g_templates;
std::map<UINT, std::string> g_strings;
std::map<int, Bitmap> g_bitmaps;
// Runs only when a dialog is not drawn, just before its default button is pressed.
std::function<void(HWND)> g_hook;

struct Item {
    std::string text;
    LPARAM data = 0;
};

// One template control with its live state. Its window is only a handle for messages; text,
// enabled state and list contents live here and are found through ControlOf.
struct Control {
    PlatformDialogControl source;
    std::string shown; // the text without its mnemonic marks
    RECT pixels{};
    HWND hwnd = nullptr;
    bool enabled = true;
    std::vector<Item> items; // drop-down lists
    // Index into items, or -1 when nothing is chosen.
    int selected = -1;
};

// State of one running DialogBoxParamA call, which creates and deletes it. EndDialog only sets
// ended and result, so the object stays valid while the dialog procedure unwinds.
struct Dialog {
    HWND hwnd = nullptr;
    DLGPROC proc = nullptr;
    PlatformDialogTemplate source;
    std::vector<Control> controls;
    bool ended = false;
    INT_PTR result = 0;
};

// Open dialogs, innermost last.
std::vector<Dialog*> g_open;

constexpr const char* kDialogClass = "PlatformDialog";
constexpr const char* kControlClass = "PlatformDialogControl";

Dialog* DialogOf(HWND hwnd) {
    for (Dialog* d : g_open)
        if (d->hwnd == hwnd) return d;
    return nullptr;
}

// Searches the controls of all open dialogs, so a nested dialog's procedure can still address
// those of an outer one. The null test comes first because a control whose window was not created
// holds a null handle.
Control* ControlOf(HWND hwnd) {
    if (!hwnd) return nullptr;
    for (Dialog* d : g_open)
        for (Control& c : d->controls)
            if (c.hwnd == hwnd) return &c;
    return nullptr;
}

// With duplicate ids the first control in template order wins. A null dialog is accepted, so the
// result of DialogOf can be passed on unchecked.
Control* ControlById(Dialog* d, int id) {
    if (!d) return nullptr;
    for (Control& c : d->controls)
        if (c.source.id == id) return &c;
    return nullptr;
}

bool IsButton(const Control& c) {
    return c.source.kind == PlatformDialogControlKind::DefaultPushButton ||
           c.source.kind == PlatformDialogControlKind::PushButton;
}

// '&' marks the next character as the mnemonic; "&&" is a plain '&'.
std::string WithoutMnemonics(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // Skips the mark and copies what follows: "&Yes" gives "Yes" and "A && B" gives "A & B". A
        // lone '&' at the very end has nothing to mark and is kept.
        if (text[i] == '&' && i + 1 < text.size()) ++i;
        out += text[i];
    }
    return out;
}

// Here size counts the terminator and the result does not: "Hello" into 4 bytes stores "Hel" and
// returns 3.
size_t CopyText(const std::string& text, char* buffer, size_t size) {
    if (!buffer || size == 0) return 0;
    size_t n = std::min(text.size(), size - 1);
    memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return n;
}

LRESULT ListMessage(Control& c, UINT message, WPARAM wParam, LPARAM lParam) {
    const auto count = static_cast<intptr_t>(c.items.size());
    // The signed type turns a WPARAM of -1 into a negative index, which then fails the range test.
    const auto index = static_cast<intptr_t>(wParam);
    const bool valid = index >= 0 && index < count;
    switch (message) {
    case CB_ADDSTRING:
        c.items.push_back({lParam ? reinterpret_cast<const char*>(lParam) : "", 0});
        // The count was taken before the insertion, so it is the index of the new item.
        return count;
    case CB_GETCOUNT: return count;
    case CB_GETCURSEL: return c.selected;
    // An index out of range, -1 included, clears the selection and returns CB_ERR. No
    // CBN_SELCHANGE is sent from here, unlike in PlatformDialogChoose.
    case CB_SETCURSEL: c.selected = valid ? int(index) : -1; return valid ? index : CB_ERR;
    case CB_GETLBTEXT:
        // The caller's buffer holds the item's text and its terminator.
        if (!valid || !lParam) return CB_ERR;
        return LRESULT(CopyText(c.items[size_t(index)].text, reinterpret_cast<char*>(lParam),
                                c.items[size_t(index)].text.size() + 1));
    case CB_RESETCONTENT:
        c.items.clear();
        c.selected = -1;
        return 0;
    case CB_GETITEMDATA: return valid ? c.items[size_t(index)].data : CB_ERR;
    case CB_SETITEMDATA:
        if (!valid) return CB_ERR;
        c.items[size_t(index)].data = lParam;
        return 1;
    case CB_FINDSTRINGEXACT: {
        // From the item after `index` (from the start for -1) round to the start, ignoring case.
        if (!lParam || count == 0) return CB_ERR;
        const char* text = reinterpret_cast<const char*>(lParam);
        // With 3 items and index 1 the search visits 2, 0 and then 1, so the starting item itself
        // is tried last.
        intptr_t from = valid ? index + 1 : 0;
        for (intptr_t k = 0; k < count; ++k) {
            intptr_t at = (from + k) % count;
            if (strcasecmp(c.items[size_t(at)].text.c_str(), text) == 0) return at;
        }
        return CB_ERR;
    }
    default: return CB_ERR;
    }
}

// Until DialogBoxParamA has stored a control with its handle, ControlOf finds nothing and messages
// get the default handling. The same happens once the dialog has left g_open.
LRESULT ControlProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    Control* c = ControlOf(hwnd);
    if (!c) return DefWindowProcA(hwnd, message, wParam, lParam);
    if (message == WM_GETTEXT) {
        const bool list = c->source.kind == PlatformDialogControlKind::DropDownList;
        const bool chosen = c->selected >= 0 && size_t(c->selected) < c->items.size();
        // A list's text is that of its chosen item, or empty without one. Other kinds return the
        // template text with its '&' marks still in it. The conditional makes a temporary string,
        // which the reference keeps alive.
        const std::string& text =
            list ? (chosen ? c->items[size_t(c->selected)].text : std::string()) : c->source.text;
        return LRESULT(CopyText(text, reinterpret_cast<char*>(lParam), size_t(wParam)));
    }
    // List messages lie between these two values. Those in the range that ListMessage has no case
    // for end in its default, CB_ERR.
    if (message >= CB_ADDSTRING && message <= CB_FINDSTRINGEXACT) {
        if (c->source.kind != PlatformDialogControlKind::DropDownList) return CB_ERR;
        return ListMessage(*c, message, wParam, lParam);
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

// Closing the dialog is its cancel command, unless the cancel button is there and disabled.
void Cancel(Dialog* d) {
    Control* cancel = ControlById(d, IDCANCEL);
    if (cancel && !cancel->enabled) return;
    // A dialog without a cancel button still gets the command, with a null control handle, so its
    // procedure can end it. PlatformDialogPress would refuse in that case.
    SendMessageA(d->hwnd, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                 reinterpret_cast<LPARAM>(cancel ? cancel->hwnd : nullptr));
}

// The dialog's own window procedure: the program's procedure first, then the defaults.
LRESULT DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    Dialog* d = DialogOf(hwnd);
    // The procedure is set only after the controls have been created, so messages sent during
    // creation do not reach the program before WM_INITDIALOG.
    if (!d || !d->proc) return DefWindowProcA(hwnd, message, wParam, lParam);
    // A non-zero answer counts as handled and becomes the result of the message. WM_CLOSE
    // therefore turns into a cancel command only when the program's procedure declines it.
    if (INT_PTR handled = d->proc(hwnd, message, wParam, lParam)) return handled;
    if (message == WM_CLOSE) {
        Cancel(d);
        return 0;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

// Called for every dialog; the result of RegisterClassA is ignored because an earlier dialog may
// have registered the same names.
void RegisterClasses() {
    for (auto [name, proc] :
         {std::pair{kDialogClass, &DialogProc}, std::pair{kControlClass, &ControlProc}}) {
        WNDCLASSA wc{};
        wc.lpfnWndProc = proc;
        wc.lpszClassName = name;
        RegisterClassA(&wc);
    }
}

// Takes the first default button in template order. The IDOK fallback has an effect only if the
// dialog has an enabled button with that id, as PlatformDialogPress checks.
int DefaultButton(const Dialog& d) {
    for (const Control& c : d.controls)
        if (c.source.kind == PlatformDialogControlKind::DefaultPushButton) return c.source.id;
    return IDOK;
}

// ---- Drawn on a display ----

int EventWindow(const SDL_Event& e) {
    switch (e.type) {
    case SDL_WINDOWEVENT: return int(e.window.windowID);
    case SDL_KEYDOWN:
    case SDL_KEYUP: return int(e.key.windowID);
    case SDL_TEXTINPUT: return int(e.text.windowID);
    case SDL_MOUSEMOTION: return int(e.motion.windowID);
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: return int(e.button.windowID);
    case SDL_MOUSEWHEEL: return int(e.wheel.windowID);
    default: return -1;
    }
}

// The OpenGL attributes a context is made with; the dialog's are set around its creation only.
struct GlAttributes {
    // The order matches values, and also the initialiser in Open: major version, minor version,
    // profile, flags.
    static constexpr SDL_GLattr kNames[4] = {SDL_GL_CONTEXT_MAJOR_VERSION,
                                             SDL_GL_CONTEXT_MINOR_VERSION,
                                             SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_FLAGS};
    int values[4] = {};
    void Read() {
        for (int i = 0; i < 4; ++i)
            SDL_GL_GetAttribute(kNames[i], &values[i]);
    }
    void Write() const {
        for (int i = 0; i < 4; ++i)
            SDL_GL_SetAttribute(kNames[i], values[i]);
    }
};

// Shows one dialog in its own window. Open must return true before Run is called. The destructor
// undoes whatever Open managed to set up, also after a failure halfway, and puts back the OpenGL
// and ImGui contexts that were current before.
class DrawnDialog {
public:
    explicit DrawnDialog(Dialog& d) : d_(d) {}
    ~DrawnDialog() { Close(); }
    bool Open();
    void Run();

private:
    void Close();
    void AddBitmaps();
    void Frame();
    void Handle(const SDL_Event& e);

    // Must outlive this object; the caller keeps the dialog until the window has been closed.
    Dialog& d_;
    SDL_Window* window_ = nullptr;
    SDL_GLContext context_ = nullptr;
    SDL_Window* previousWindow_ = nullptr;
    SDL_GLContext previousContext_ = nullptr;
    ImGuiContext* imgui_ = nullptr;
    ImGuiContext* previousImgui_ = nullptr;
    // Record which back ends have started, so that Close shuts down only those.
    bool sdlBackend_ = false, glBackend_ = false;
    std::string clickThrough_;      // the hint before the back end set it
    std::map<int, int> atlasRects_; // bitmap id -> custom rectangle of the font atlas
    std::vector<SDL_Event> others_; // events of other windows, given back at the end
};

// Each early return leaves its partial work to Close. The previous OpenGL context is noted first,
// because creating the new one makes it current.
bool DrawnDialog::Open() {
    previousWindow_ = SDL_GL_GetCurrentWindow();
    previousContext_ = SDL_GL_GetCurrentContext();
    RECT size = PlatformDialogUnitsToPixels(d_.source, {0, 0, d_.source.width, d_.source.height});
    // Stays hidden until both back ends work, so a failed attempt never flashes an empty window.
    window_ = SDL_CreateWindow(d_.source.caption.c_str(), SDL_WINDOWPOS_CENTERED,
                               SDL_WINDOWPOS_CENTERED, int(size.right), int(size.bottom),
                               SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN | SDL_WINDOW_ALWAYS_ON_TOP);
    if (!window_) return false;
    GlAttributes saved;
    // These attributes are global to SDL and shape the next context anyone creates. They are put
    // back straight after the call, whether it succeeded or not.
    saved.Read();
    GlAttributes{{3, 3, SDL_GL_CONTEXT_PROFILE_CORE, 0}}.Write();
    context_ = SDL_GL_CreateContext(window_);
    saved.Write();
    if (!context_ || SDL_GL_MakeCurrent(window_, context_) != 0) return false;
    previousImgui_ = ImGui::GetCurrentContext();
    imgui_ = ImGui::CreateContext();
    ImGui::SetCurrentContext(imgui_);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr; // nothing is written to the working folder
    io.LogFilename = nullptr;
    // Keeps the SDL back end from changing the mouse cursor's shape or visibility.
    io.ConfigFlags |= ImGuiConfigFlags_NoMouseCursorChange;
    ImGui::StyleColorsLight();
    ImGuiStyle& style = ImGui::GetStyle();
    style.WindowRounding = style.FrameRounding = style.PopupRounding = 0.0f;
    style.FrameBorderSize = 1.0f;
    style.WindowPadding = ImVec2(0, 0);
    // Has to come before the first frame, when the renderer uploads the font atlas as a texture;
    // pixels added later would not show.
    AddBitmaps();
    // The back end sets a hint for every window; the game's windows get theirs back at the end.
    const char* clickThrough = SDL_GetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH);
    clickThrough_ = clickThrough ? clickThrough : "";
    sdlBackend_ = ImGui_ImplSDL2_InitForOpenGL(window_, context_);
    // A running OpenGL back end thus implies a running SDL one. GLSL 1.50 is accepted by the 3.3
    // core context made above.
    glBackend_ = sdlBackend_ && ImGui_ImplOpenGL3_Init("#version 150");
    if (!glBackend_) return false;
    SDL_ShowWindow(window_);
    SDL_RaiseWindow(window_);
    return true;
}

// Bitmaps travel in the font atlas, so the renderer's one texture draws them too.
void DrawnDialog::AddBitmaps() {
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    int widest = 0;
    for (const Control& c : d_.controls) {
        auto it = g_bitmaps.find(c.source.bitmap);
        if (c.source.kind != PlatformDialogControlKind::Bitmap || it == g_bitmaps.end() ||
            atlasRects_.count(c.source.bitmap))
            continue;
        // One rectangle serves all controls that show the same bitmap. Only its index is kept,
        // because Build decides the position.
        atlasRects_[c.source.bitmap] =
            atlas->AddCustomRectRegular(it->second.width, it->second.height);
        widest = std::max(widest, it->second.width);
    }
    // Without bitmaps the atlas is left for the renderer to build.
    if (atlasRects_.empty()) return;
    atlas->TexDesiredWidth = 512;
    // Doubles the width until the widest bitmap and two spare pixels fit: 510 stays at 512, while
    // 600 needs 602 and gives 1024.
    while (atlas->TexDesiredWidth < widest + 2)
        atlas->TexDesiredWidth *= 2;
    atlas->Build();
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    atlas->GetTexDataAsRGBA32(&pixels, &width, &height);
    for (auto [id, index] : atlasRects_) {
        const Bitmap& b = g_bitmaps[id];
        const ImFontAtlasCustomRect* r = atlas->GetCustomRectByIndex(index);
        // A rectangle that found no room has no valid position to copy to.
        if (!r->IsPacked()) continue;
        // Copies row by row because atlas rows are longer than the bitmap's. In an atlas 512 wide,
        // row 2 of a rectangle at X 3, Y 10 starts at byte (12 x 512 + 3) x 4 = 24588.
        for (int y = 0; y < b.height; ++y)
            memcpy(pixels + (size_t(r->Y + y) * size_t(width) + r->X) * 4,
                   b.rgba.data() + size_t(y) * size_t(b.width) * 4, size_t(b.width) * 4);
    }
}

// Works backwards through Open. The back ends go first, since they need their ImGui context, and
// the renderer its OpenGL context, to release what they hold.
void DrawnDialog::Close() {
    if (glBackend_) ImGui_ImplOpenGL3_Shutdown();
    if (sdlBackend_) {
        ImGui_ImplSDL2_Shutdown();
        SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH,
                    clickThrough_.empty() ? nullptr : clickThrough_.c_str());
    }
    glBackend_ = sdlBackend_ = false;
    if (imgui_) {
        // Destroying the current context leaves none current, so the earlier one is selected
        // afterwards.
        ImGui::DestroyContext(imgui_);
        ImGui::SetCurrentContext(previousImgui_);
        imgui_ = nullptr;
    }
    if (context_) SDL_GL_DeleteContext(context_);
    if (window_) SDL_DestroyWindow(window_);
    context_ = nullptr;
    window_ = nullptr;
    // The context that was current before (the game window's) is current again.
    if (previousContext_) SDL_GL_MakeCurrent(previousWindow_, previousContext_);
    previousContext_ = nullptr;
    // Given back in the order they arrived, and only now: pushed during Run, they would be fetched
    // again by the same polling loop without end.
    for (SDL_Event& e : others_)
        SDL_PushEvent(&e);
    others_.clear();
}

// Routes one event. Closing, Escape and Return become dialog commands, and the event then goes on
// to ImGui as well.
void DrawnDialog::Handle(const SDL_Event& e) {
    // EventWindow gives -1 for types it does not list. That matches no window id, so these events
    // are set aside too.
    if (EventWindow(e) != int(SDL_GetWindowID(window_))) {
        others_.push_back(e);
        return;
    }
    // Read before ImGui sees the event. With a list dropped down, Escape and Return belong to the
    // list and must not cancel or confirm the dialog.
    const bool popup = ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopup);
    if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE) {
        SendMessageA(d_.hwnd, WM_CLOSE, 0, 0);
    } else if (e.type == SDL_KEYDOWN && !popup && e.key.keysym.sym == SDLK_ESCAPE) {
        Cancel(&d_);
    } else if (e.type == SDL_KEYDOWN && !popup &&
               (e.key.keysym.sym == SDLK_RETURN || e.key.keysym.sym == SDLK_KP_ENTER)) {
        PlatformDialogPress(d_.hwnd, DefaultButton(d_));
    }
    ImGui_ImplSDL2_ProcessEvent(&e);
}

// Builds and shows one frame from the current control state. Clicks are only noted while the
// controls are walked and are acted on after the swap, because the program's procedure may change
// the lists being drawn.
void DrawnDialog::Frame() {
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    ImGui::NewFrame();
    ImGuiIO& io = ImGui::GetIO();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    // A single borderless ImGui window covers the whole SDL window, so control positions can be
    // used unchanged as cursor positions.
    ImGui::SetNextWindowSize(io.DisplaySize);
    ImGui::Begin("##dialog", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus);
    int pressed = 0, chosenList = 0, chosenItem = -1;
    for (size_t i = 0; i < d_.controls.size(); ++i) {
        Control& c = d_.controls[i];
        const ImVec2 at(float(c.pixels.left), float(c.pixels.top));
        const ImVec2 size(float(c.pixels.right - c.pixels.left),
                          float(c.pixels.bottom - c.pixels.top));
        // The index keeps controls apart for ImGui even when their labels or template ids are
        // equal, and the drop-down lists have no label at all.
        ImGui::PushID(int(i));
        ImGui::BeginDisabled(!c.enabled);
        ImGui::SetCursorPos(at);
        switch (c.source.kind) {
        case PlatformDialogControlKind::Label: ImGui::TextUnformatted(c.shown.c_str()); break;
        case PlatformDialogControlKind::Bitmap: {
            auto it = atlasRects_.find(c.source.bitmap);
            ImFontAtlas* atlas = io.Fonts;
            // A bitmap that was never registered has no rectangle, and its control stays blank.
            if (it == atlasRects_.end()) break;
            ImVec2 uv0, uv1;
            atlas->CalcCustomRectUV(atlas->GetCustomRectByIndex(it->second), &uv0, &uv1);
            // The picture is scaled to the control's size, not drawn at its own.
            ImGui::Image(atlas->TexID, size, uv0, uv1);
            break;
        }
        case PlatformDialogControlKind::DefaultPushButton:
        case PlatformDialogControlKind::PushButton: {
            const bool def = c.source.kind == PlatformDialogControlKind::DefaultPushButton;
            // A label as wide as its button gives up the padding rather than letters.
            const ImVec2 padding = ImGui::GetStyle().FramePadding;
            // Space left on either side of the text. With a padding of 4, a 50 pixel button keeps
            // all 4 for a 42 pixel label, gets 1 for a 48 pixel one, and 0 once the label is wider
            // than the button.
            const float room = (size.x - ImGui::CalcTextSize(c.shown.c_str()).x) / 2;
            ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, def ? 2.0f : 1.0f);
            ImGui::PushStyleVar(ImGuiStyleVar_FramePadding,
                                ImVec2(std::clamp(room, 0.0f, padding.x), padding.y));
            if (ImGui::Button(c.shown.c_str(), size)) pressed = c.source.id;
            ImGui::PopStyleVar(2);
            break;
        }
        case PlatformDialogControlKind::DropDownList: {
            // The control's height is the dropped list's; the list lives inside the dialog's
            // window, so it takes at least the height its rows need (the window keeps it within
            // itself) rather than cut its last row. A few pixels above and below the rows keep
            // the last one's letters inside the list's edge.
            const float field = ImGui::GetFrameHeight(), edge = 3.0f;
            const ImGuiStyle& style = ImGui::GetStyle();
            // With a 13 pixel font, spacing 4 and 3 items this is 17 x 3 - 4 + 6 = 53. If the
            // control is 60 high and the field 19, the template leaves only 41, so the limit
            // becomes 53.
            const float rows = (ImGui::GetFontSize() + style.ItemSpacing.y) * float(c.items.size()) -
                               style.ItemSpacing.y + edge * 2;
            ImGui::SetNextItemWidth(size.x);
            ImGui::SetNextWindowSizeConstraints(ImVec2(0, 0),
                                                ImVec2(FLT_MAX, std::max({field, size.y - field, rows})));
            const bool chosen = c.selected >= 0 && size_t(c.selected) < c.items.size();
            ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(style.WindowPadding.x, edge));
            const bool open = ImGui::BeginCombo("", chosen ? c.items[size_t(c.selected)].text.c_str() : "");
            // Popped whether or not the list is open, to match the push; the rows keep the
            // dialog's normal style.
            ImGui::PopStyleVar();
            // EndCombo may be called only when BeginCombo returned true.
            if (open) {
                for (size_t k = 0; k < c.items.size(); ++k) {
                    ImGui::PushID(int(k));
                    if (ImGui::Selectable(c.items[k].text.c_str(), int(k) == c.selected)) {
                        chosenList = c.source.id;
                        chosenItem = int(k);
                    }
                    // Puts keyboard focus on the chosen item when the list opens.
                    if (int(k) == c.selected) ImGui::SetItemDefaultFocus();
                    ImGui::PopID();
                }
                ImGui::EndCombo();
            }
            break;
        }
        }
        ImGui::EndDisabled();
        ImGui::PopID();
    }
    ImGui::End();
    ImGui::Render();
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    SDL_GL_SwapWindow(window_);
    // The procedure runs after the frame, so the lists it refills are drawn whole next frame.
    if (chosenItem >= 0) PlatformDialogChoose(d_.hwnd, chosenList, chosenItem);
    if (pressed) PlatformDialogPress(d_.hwnd, pressed);
}

// The modal loop: handle waiting events, draw, then sleep briefly, until EndDialog sets ended.
void DrawnDialog::Run() {
    while (!d_.ended) {
        if (Win32QuitRequested()) {
            // A quit request closes the dialog; one that stays open ends with 0.
            SendMessageA(d_.hwnd, WM_CLOSE, 0, 0);
            // If the procedure ended the dialog on WM_CLOSE, the result it gave is kept.
            if (!d_.ended) d_.result = 0;
            d_.ended = true;
            break;
        }
        SDL_Event e;
        while (SDL_PollEvent(&e))
            Handle(e);
        // An event may just have ended the dialog, and then no further frame is drawn.
        if (d_.ended) break;
        Frame();
        // The null argument leaves the event in the queue for the next poll. Input wakes the loop
        // at once; otherwise it redraws about every 30 milliseconds.
        SDL_WaitEventTimeout(nullptr, 30);
    }
}

} // namespace

void PlatformRegisterDialog(int id, PlatformDialogTemplate dialog) {
    g_templates[id] = std::move(dialog);
}

void PlatformRegisterString(UINT id, std::string text) {
    g_strings[id] = std::move(text);
}

void PlatformRegisterBitmap(int id, int width, int height, std::vector<uint8_t> rgba) {
    // A 2 x 3 bitmap must bring exactly 24 bytes. Anything else is dropped without notice, and a
    // bitmap already registered under the id stays.
    if (width <= 0 || height <= 0 || rgba.size() != size_t(width) * size_t(height) * 4) return;
    g_bitmaps[id] = Bitmap{width, height, std::move(rgba)};
}

// An empty function removes the hook.
void PlatformSetDialogHook(std::function<void(HWND)> hook) {
    g_hook = std::move(hook);
}

// Base units of the font the dialog is drawn with (Dear ImGui's own, 7 by 13 pixels) at the
// template's 8 points, in proportion for other sizes.
RECT PlatformDialogUnitsToPixels(const PlatformDialogTemplate& dialog, const RECT& units) {
    const int points = dialog.pointSize > 0 ? dialog.pointSize : 8;
    // At 8 points the bases are 7 and 13, so 200 x 100 units give 350 x 162 pixels, with the
    // fraction cut. At 10 points the bases are 8 and 16.
    const LONG baseX = LONG(7 * points / 8), baseY = LONG(13 * points / 8);
    auto x = [&](LONG v) { return v * baseX / 4; };
    auto y = [&](LONG v) { return v * baseY / 8; };
    return RECT{x(units.left), y(units.top), x(units.right), y(units.bottom)};
}

// Runs a dialog to its end and returns the value given to EndDialog. It returns -1 when the
// template is unknown or there is no procedure, and 0 when nothing ended the dialog.
INT_PTR DialogBoxParamA(HINSTANCE instance, const char* templateName, HWND, DLGPROC proc,
                        LPARAM param) {
    // Only integer resource ids, which fit in 16 bits, are looked up. A pointer to a real name
    // lies above that range and counts as not found.
    const uintptr_t name = reinterpret_cast<uintptr_t>(templateName);
    auto it = name <= 0xFFFF ? g_templates.find(int(name)) : g_templates.end();
    if (it == g_templates.end() || !proc) {
        SetLastError(it == g_templates.end() ? ERROR_RESOURCE_NAME_NOT_FOUND
                                             : ERROR_INVALID_PARAMETER);
        return -1;
    }
    RegisterClasses();
    auto* d = new Dialog;
    d->source = it->second;
    // Reserving the full count keeps the controls from moving in memory while they are added, so
    // pointers from ControlOf and ControlById stay valid for the dialog's life.
    d->controls.reserve(d->source.controls.size());
    g_open.push_back(d);
    // No window of its own: with a display the drawn dialog has one.
    RECT frame = PlatformDialogUnitsToPixels(d->source, {0, 0, d->source.width, d->source.height});
    d->hwnd =
        CreateWindowExA(0, kDialogClass, d->source.caption.c_str(), WS_CHILD, 0, 0,
                        int(frame.right), int(frame.bottom), nullptr, nullptr, instance, nullptr);
    for (const PlatformDialogControl& source : d->source.controls) {
        Control c;
        c.source = source;
        c.shown = WithoutMnemonics(source.text);
        // Converts the edges, not the size, so neighbouring controls meet without gaps. At 8
        // points, x 5 and width 5 give edges 8 and 17, a width of 9, where 5 units alone would
        // give 8.
        c.pixels = PlatformDialogUnitsToPixels(
            d->source, {source.x, source.y, source.x + source.width, source.y + source.height});
        c.hwnd = CreateWindowExA(
            0, kControlClass, source.text.c_str(), WS_CHILD | WS_VISIBLE, int(c.pixels.left),
            int(c.pixels.top), int(c.pixels.right - c.pixels.left),
            int(c.pixels.bottom - c.pixels.top), d->hwnd, nullptr, instance, nullptr);
        d->controls.push_back(std::move(c));
    }
    d->proc = proc;
    // Sent once all controls can be found, so the procedure can fill lists and disable buttons. If
    // it calls EndDialog here, the dialog is never shown.
    SendMessageA(d->hwnd, WM_INITDIALOG,
                 reinterpret_cast<WPARAM>(d->controls.empty() ? nullptr : d->controls[0].hwnd),
                 param);
    if (!d->ended) {
        bool drawn = false;
        if (!PlatformIsHeadless()) {
            // The inner scope destroys the drawn window before the fallback below runs and before
            // the dialog's own windows go.
            DrawnDialog shown(*d);
            drawn = shown.Open();
            if (drawn)
                shown.Run();
            else
                fprintf(stderr, "dialog: cannot be shown (%s); answered with its default button\n",
                        SDL_GetError());
        }
        if (!drawn) {
            if (g_hook) g_hook(d->hwnd);
            // The hook may have ended the dialog itself, and its result must then stand.
            if (!d->ended) PlatformDialogPress(d->hwnd, DefaultButton(*d));
            // A dialog that its default button does not end is left with 0.
        }
    }
    const INT_PTR result = d->ended ? d->result : 0;
    // The dialog is still listed in g_open here, so a message that arrives during destruction
    // finds its procedure.
    DestroyWindow(d->hwnd);
    g_open.erase(std::find(g_open.begin(), g_open.end(), d));
    delete d;
    return result;
}

// Only marks the dialog as ended; Run and DialogBoxParamA notice it once the procedure has
// returned. A second call before that replaces the result.
BOOL EndDialog(HWND dialog, INT_PTR result) {
    Dialog* d = DialogOf(dialog);
    if (!d) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    d->ended = true;
    d->result = result;
    return TRUE;
}

HWND GetDlgItem(HWND dialog, int id) {
    Control* c = ControlById(DialogOf(dialog), id);
    return c ? c->hwnd : nullptr;
}

UINT GetDlgItemTextA(HWND dialog, int id, char* buffer, int size) {
    if (!buffer || size <= 0) return 0;
    // Callers get an empty string, not old buffer contents, when the control does not exist.
    buffer[0] = '\0';
    HWND control = GetDlgItem(dialog, id);
    if (!control) return 0;
    return UINT(SendMessageA(control, WM_GETTEXT, WPARAM(size), reinterpret_cast<LPARAM>(buffer)));
}

// Returns whether the control was disabled before. FALSE also comes back for a window that is not
// a dialog control, and nothing changes then.
BOOL EnableWindow(HWND hwnd, BOOL enable) {
    Control* c = ControlOf(hwnd);
    if (!c) return FALSE;
    const BOOL wasDisabled = c->enabled ? FALSE : TRUE;
    c->enabled = enable != 0;
    return wasDisabled;
}

BOOL IsWindowEnabled(HWND hwnd) {
    if (Control* c = ControlOf(hwnd)) return c->enabled ? TRUE : FALSE;
    // Other windows have no enabled state here and count as enabled for as long as they exist.
    return IsWindow(hwnd);
}

int LoadStringA(HINSTANCE, UINT id, char* buffer, int size) {
    if (!buffer || size <= 0) return 0;
    buffer[0] = '\0';
    auto it = g_strings.find(id);
    // The length returned leaves out the terminator, and a text longer than the buffer is cut to
    // size - 1 characters.
    return it == g_strings.end() ? 0 : int(CopyText(it->second, buffer, size_t(size)));
}

// Chooses an item as a user would, for the drawn list and for callers such as the hook. False
// means that the control is missing, disabled or not a list, or that the item is out of range.
bool PlatformDialogChoose(HWND dialog, int id, int item) {
    Control* c = ControlById(DialogOf(dialog), id);
    if (!c || !c->enabled || c->source.kind != PlatformDialogControlKind::DropDownList ||
        item < 0 || size_t(item) >= c->items.size())
        return false;
    const int before = c->selected;
    // Stored before the message goes out, so the procedure already reads the new choice. Picking
    // the item that was chosen before sends nothing but still returns true.
    c->selected = item;
    if (before != item)
        SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(WORD(id), CBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(c->hwnd));
    return true;
}

// The common path for clicks, the Return key and the unattended answer. True means that the
// command was sent, not that the dialog ended.
bool PlatformDialogPress(HWND dialog, int id) {
    Control* c = ControlById(DialogOf(dialog), id);
    if (!c || !c->enabled || !IsButton(*c)) return false;
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(WORD(id), BN_CLICKED),
                 reinterpret_cast<LPARAM>(c->hwnd));
    return true;
}
