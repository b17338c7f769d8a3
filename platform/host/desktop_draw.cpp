// The desktop host's drawing: top-level windows with their frames, captions and menu bars, the
// surfaces of windows that draw themselves, and the controls from their state. What the user does
// is deferred (Defer) and carried out after the frame as hand:: calls and window-system calls.
#include <epoxy/gl.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>

#include "platform/host/desktop_internal.h"
#include "platform/win/controls.h"
#include "platform/win/dialog.h"
#include "platform/win/menu.h"

namespace plat {

namespace {

ImVec2 V(int x, int y) { return ImVec2(static_cast<float>(x), static_cast<float>(y)); }
ImVec2 V(float x, float y) { return ImVec2(x, y); }

constexpr ImU32 kText = IM_COL32(0, 0, 0, 255);
constexpr ImU32 kGrayText = IM_COL32(128, 128, 128, 255);
constexpr ImU32 kShadow = IM_COL32(160, 160, 160, 255);
constexpr ImU32 kLight = IM_COL32(255, 255, 255, 255);
constexpr ImU32 kFace = IM_COL32(240, 240, 240, 255);

int FrameOf(std::uint32_t style) {
    if (style & ws::ThickFrame) return 4;
    return (style & (ws::Border | ws::Caption)) ? 1 : 0;
}

int CaptionOf(std::uint32_t style) {
    if (!(style & ws::Caption)) return 0;
    return (style & ws::ToolWindow) ? 18 : 24;
}

// A caption's title starts this far in from the frame; the close box (when there is one, square,
// 2 pixels from the right end) and a pixel of margin keep the rest of its right end.
constexpr int kCaptionTextLeft = 4;
int CaptionBox(std::uint32_t style) { return (style & ws::SysMenu) ? CaptionOf(style) - 6 : 0; }
int CaptionBoxRoom(std::uint32_t style) { return CaptionBox(style) > 0 ? CaptionBox(style) + 3 : 0; }

void* TextureId(unsigned name) {
    return reinterpret_cast<void*>(static_cast<std::uintptr_t>(name));
}

// A window's surface, drawn opaque (its texture reads alpha 1): without blending, which gives the
// same pixels and spares a software rasteriser reading what lies below.
void AddSurfaceImage(ImDrawList* dl, unsigned tex, ImVec2 a, ImVec2 b) {
    dl->AddCallback([](const ImDrawList*, const ImDrawCmd*) { glDisable(GL_BLEND); }, nullptr);
    dl->AddImage(TextureId(tex), a, b);
    dl->AddCallback(ImDrawCallback_ResetRenderState, nullptr);
}

// The menu item text holds its shortcut text after a tab. Items are told apart by their index
// in the label, not by an ID pushed around them: the items of a bar then share the bar's ID, which
// lets ImGui move an open menu to the title the mouse passes over, as menu bars do.
void MenuItems(DesktopHost::Impl& d, Window w, const std::vector<MenuItemTemplate>& items, size_t first, size_t end) {
    for (size_t i = first; i < end; ++i) {
        const MenuItemTemplate& it = items[i];
        const std::string id = std::to_string(i);
        if (it.separator) {
            ImGui::Separator();
        } else if (it.popup) {
            if (ImGui::BeginMenu((it.text + "###p" + id).c_str(), !it.grayed)) {
                MenuItems(d, w, it.children, 0, it.children.size());
                ImGui::EndMenu();
            }
        } else {
            const size_t tab = it.text.find('\t');
            const std::string label = it.text.substr(0, tab) + "###i" + id;
            const std::string shortcut = tab == std::string::npos ? "" : it.text.substr(tab + 1);
            if (ImGui::MenuItem(label.c_str(), shortcut.empty() ? nullptr : shortcut.c_str(), it.checked, !it.grayed)) {
                const int command = it.id;
                d.Defer([w, command] { SelectMenuCommand(w, command); });
            }
        }
    }
}

int DigitsOnly(ImGuiInputTextCallbackData* data) {
    return (data->EventChar >= '0' && data->EventChar <= '9') ? 0 : 1;
}

float WrapFor(ImFont* font, float fs, const std::string& text, float room);

// A push button's label keeps this far from its left and right edges: a pixel clear of its border.
constexpr float kButtonPadX = 2.0f;

void DrawTextIn(ImDrawList* dl, ImVec2 pos, ImVec2 size, const std::string& text, std::uint32_t align, ImU32 colour) {
    ImFont* font = ImGui::GetFont();
    const float fs = ImGui::GetFontSize();
    if (align == ss::Left) {
        dl->AddText(font, fs, pos, colour, text.c_str(), nullptr, WrapFor(font, fs, text, size.x));
        return;
    }
    float y = pos.y;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const char* b = text.c_str() + start;
        const char* e = text.c_str() + end;
        const float wdt = font->CalcTextSizeA(fs, FLT_MAX, 0.0f, b, e).x;
        const float x = align == ss::Center ? pos.x + (size.x - wdt) * 0.5f : pos.x + size.x - wdt;
        dl->AddText(font, fs, V(x, y), colour, b, e);
        y += fs;
        start = end + 1;
    }
}

// Where a control's text stands inside its rectangle, as DrawControl draws it (push buttons as
// ImGui's button places its label).
struct TextPlace {
    float left = 0;        // from the control's left edge
    float room = 0;        // the width the text may take
    float wrap = 0;        // the wrap width; 0: one line per line break
    bool centred = false;  // a one-line text centred vertically
};

// The box of a check box or radio button: 13 pixels, or the control's height when lower.
float CheckBoxSize(ImVec2 size) { return std::min(13.0f, size.y); }

TextPlace PlaceText(ControlKind kind, const ButtonModel* b, std::uint32_t style, ImVec2 size) {
    TextPlace p;
    if (kind == ControlKind::Static) {
        p.room = size.x;
        if ((style & ss::TypeMask) == ss::Left) p.wrap = size.x;
        return p;
    }
    if (!b) return p;
    if (b->kind == ButtonKind::GroupBox) {
        p.left = 8.0f;
        p.room = size.x - 16.0f;
        return p;
    }
    if (b->kind == ButtonKind::Push || b->kind == ButtonKind::DefPush || (style & bs::PushLike)) {
        p.left = kButtonPadX;
        p.room = size.x - 2.0f * kButtonPadX;
        p.centred = true;
        return p;
    }
    p.left = CheckBoxSize(size) + 4.0f;
    p.room = size.x - p.left;
    if (style & bs::MultiLine) p.wrap = p.room;
    p.centred = true;
    return p;
}

// The widest line's ink (its advance less the last glyph's space after its ink) and the lowest
// glyph's bottom, in one line's coordinates.
ImVec2 LineInk(ImFont* font, float fs, const char* begin, const char* end) {
    const float scale = fs / font->FontSize;
    float width = 0, pen = 0, bottom = fs;
    for (const char* s = begin; s < end;) {
        unsigned int c = 0;
        s += ImTextCharFromUtf8(&c, s, end);
        if (c == 0) break;
        if (c == '\n') {
            pen = 0;
            continue;
        }
        const ImFontGlyph* g = font->FindGlyph(static_cast<ImWchar>(c));
        if (!g) continue;
        if (g->Visible) {
            width = std::max(width, pen + g->X1 * scale);
            bottom = std::max(bottom, g->Y1 * scale);
        }
        pen += g->AdvanceX * scale;
    }
    return ImVec2(width, bottom);
}

// The wrap width a text is drawn with in `room`: none when its ink fits on its lines as they are
// (ImGui would break a line whose advance only just reaches the room).
float WrapFor(ImFont* font, float fs, const std::string& text, float room) {
    if (room <= 0.0f) return 0.0f;
    return LineInk(font, fs, text.c_str(), text.c_str() + text.size()).x <= room ? 0.0f : room;
}

// A text's width and the bottom of its ink below its first line's top: the lowest glyph of the
// last line may reach below the line's height.
ImVec2 InkExtent(ImFont* font, float fs, const std::string& text, float wrap) {
    // Measured before the first frame, the fonts are not laid out yet.
    if (ImFontAtlas* atlas = ImGui::GetIO().Fonts; !atlas->IsBuilt()) atlas->Build();
    const char* begin = text.c_str();
    const char* end = begin + text.size();
    wrap = WrapFor(font, fs, text, wrap);
    const ImVec2 size = font->CalcTextSizeA(fs, FLT_MAX, wrap, begin, end);
    const ImVec2 ink = LineInk(font, fs, begin, end);
    return ImVec2(wrap > 0.0f ? size.x : ink.x, size.y - fs + ink.y);
}

}  // namespace

void DesktopHost::Impl::DrawWindows() {
    openMenuBar = {};
    for (Window w : TopLevelWindows())
        if (IsWindowVisible(w) && !IsMinimized(w)) DrawTopLevel(w);

    // A caption or frame drag moves or sizes the window as the user's hand does.
    if (drag.window) {
        if (!IsWindow(drag.window) || !ImGui::IsMouseDown(0)) {
            drag = {};
        } else {
            const int dx = mouse.x - drag.mouseStart.x, dy = mouse.y - drag.mouseStart.y;
            const Rect r = drag.rectStart;
            int x = r.left, y = r.top, wdt = r.Width(), hgt = r.Height();
            if (drag.move) {
                x += dx;
                y = std::max(0, y + dy);  // the caption stays reachable
            }
            // A left or top edge moves the origin and the opposite edge stays; none crosses it, and
            // the top edge goes no higher than the screen's top (or where it was).
            if (drag.left) x = std::min(r.left + dx, r.right - 1), wdt = r.right - x;
            if (drag.top) y = std::clamp(r.top + dy, std::min(r.top, 0), r.bottom - 1), hgt = r.bottom - y;
            if (drag.right) wdt = std::max(1, wdt + dx);
            if (drag.bottom) hgt = std::max(1, hgt + dy);
            const KeepEdges keep{.right = drag.left, .bottom = drag.top};
            const Rect now = GetWindowRect(drag.window);
            if (now.left != x || now.top != y || now.Width() != wdt || now.Height() != hgt)
                Defer([w = drag.window, x, y, wdt, hgt, keep] { MoveWindowByUser(w, x, y, wdt, hgt, keep); });
        }
    }
}

void DesktopHost::Impl::DrawTopLevel(Window w) {
    const Rect r = GetWindowRect(w);
    if (r.Width() <= 0 || r.Height() <= 0) return;
    const std::uint32_t style = GetWindowStyle(w);
    const int frame = FrameOf(style);
    const int caption = CaptionOf(style);
    const Menu menu = GetMenu(w);
    const Point origin = ClientOriginOnScreen(w);
    const Rect client = GetClientRect(w);
    const bool active = GetActiveWindow() == w;
    const bool enabled = IsWindowEnabled(w);

    ImGui::SetNextWindowPos(V(r.left, r.top));
    ImGui::SetNextWindowSize(V(r.Width(), r.Height()));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowMinSize, ImVec2(1, 1));
    char id[48];
    std::snprintf(id, sizeof id, "##top%llx", static_cast<unsigned long long>(w.value));
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                                   ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse |
                                   ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings |
                                   ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoBackground |
                                   ImGuiWindowFlags_NoFocusOnAppearing;
    ImGui::Begin(id, nullptr, flags);
    ImGui::PopStyleVar(3);
    // The window system's z-order, not ImGui's focus order, decides what lies above.
    ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
    ImDrawList* dl = ImGui::GetWindowDrawList();
    if (!enabled) ImGui::BeginDisabled();

    int tw = 0, th = 0;
    const unsigned tex = SurfaceTexture(w, &tw, &th);
    const bool image = tex && client.Width() > 0 && client.Height() > 0;
    if (frame > 0) {
        // The client image is opaque and drawn over the frame's fill, so the fill leaves the
        // image's rectangle out: one whole-screen pass less for a software rasteriser.
        const ImU32 fill = active ? IM_COL32(185, 205, 230, 255) : kFace;
        const Rect hole{std::max(r.left, origin.x), std::max(r.top, origin.y), std::min(r.right, origin.x + tw),
                        std::min(r.bottom, origin.y + th)};
        if (!image || hole.right <= hole.left || hole.bottom <= hole.top) {
            dl->AddRectFilled(V(r.left, r.top), V(r.right, r.bottom), fill);
        } else {
            const Rect around[] = {{r.left, r.top, r.right, hole.top},
                                   {r.left, hole.bottom, r.right, r.bottom},
                                   {r.left, hole.top, hole.left, hole.bottom},
                                   {hole.right, hole.top, r.right, hole.bottom}};
            for (const Rect& a : around)
                if (a.right > a.left && a.bottom > a.top) dl->AddRectFilled(V(a.left, a.top), V(a.right, a.bottom), fill);
        }
        dl->AddRect(V(r.left, r.top), V(r.right, r.bottom), IM_COL32(100, 100, 100, 255));
    }
    if (caption > 0) {
        const Rect cap{r.left + frame, r.top + frame, r.right - frame, r.top + frame + caption};
        dl->AddRectFilled(V(cap.left, cap.top), V(cap.right, cap.bottom),
                          active ? IM_COL32(0, 84, 166, 255) : IM_COL32(150, 160, 175, 255));
        ImFont* const font = captionFont ? captionFont : ImGui::GetFont();
        const float fs = font->FontSize;
        const int box = CaptionBox(style);
        const std::string title = GetWindowText(w);
        dl->PushClipRect(V(cap.left, cap.top), V(cap.right - CaptionBoxRoom(style), cap.bottom), true);
        dl->AddText(font, fs, V(static_cast<float>(cap.left + kCaptionTextLeft), cap.top + (caption - fs) * 0.5f), kLight,
                    title.c_str());
        dl->PopClipRect();
        ImGui::PushID("caption");
        ImGui::SetCursorScreenPos(V(cap.left, cap.top));
        ImGui::InvisibleButton("##drag", V(std::max(1, cap.Width() - CaptionBoxRoom(style)), caption));
        if (ImGui::IsItemActivated()) drag = Drag{.window = w, .move = true, .mouseStart = mouse, .rectStart = r};
        if (box > 0) {
            const int inset = (caption - box) / 2;
            const ImVec2 b0 = V(cap.right - box - 2, cap.top + inset);
            const ImVec2 b1 = V(cap.right - 2, cap.top + inset + box);
            ImGui::SetCursorScreenPos(b0);
            if (ImGui::InvisibleButton("##close", V(box, box))) {
                Defer([w] {
                    if (IsDialog(w))
                        hand::CloseBox(w);
                    else
                        SendMessage(w, msg::SysCommand, static_cast<WParam>(sc::Close), 0);
                });
            }
            dl->AddRectFilled(b0, b1, ImGui::IsItemHovered() ? IM_COL32(232, 17, 35, 255) : IM_COL32(200, 200, 200, 255));
            const float m = box * 0.3f;
            dl->AddLine(V(b0.x + m, b0.y + m), V(b1.x - m, b1.y - m), kText, 1.5f);
            dl->AddLine(V(b0.x + m, b1.y - m), V(b1.x - m, b0.y + m), kText, 1.5f);
        }
        ImGui::PopID();
    }
    if (menu) DrawMenuBar(w, Point{r.left + frame, r.top + frame + caption}, r.Width() - 2 * frame);

    if (image)
        AddSurfaceImage(dl, tex, V(origin.x, origin.y), V(origin.x + tw, origin.y + th));
    // One push, ImGui's: it clips the draw list too, and its pop gives the window back its own
    // clip rectangle, so the frame grips below stay reachable outside the client area.
    ImGui::PushClipRect(V(origin.x, origin.y), V(origin.x + client.Width(), origin.y + client.Height()), true);
    DrawChildren(w);
    ImGui::PopClipRect();

    if ((style & ws::ThickFrame) && !IsMaximized(w)) {
        // The corners first: the first item under the mouse takes it.
        constexpr int kCorner = 10;
        struct Grip {
            const char* id;
            Rect at;
            bool left, top, right, bottom;
        } grips[] = {
            {"##bottomright", {r.right - kCorner, r.bottom - kCorner, r.right, r.bottom}, false, false, true, true},
            {"##bottomleft", {r.left, r.bottom - kCorner, r.left + kCorner, r.bottom}, true, false, false, true},
            {"##topright", {r.right - kCorner, r.top, r.right, r.top + kCorner}, false, true, true, false},
            {"##topleft", {r.left, r.top, r.left + kCorner, r.top + kCorner}, true, true, false, false},
            {"##right", {r.right - frame, r.top, r.right, r.bottom}, false, false, true, false},
            {"##bottom", {r.left, r.bottom - frame, r.right, r.bottom}, false, false, false, true},
            {"##left", {r.left, r.top, r.left + frame, r.bottom}, true, false, false, false},
            {"##top", {r.left, r.top, r.right, r.top + frame}, false, true, false, false},
        };
        for (const Grip& g : grips) {
            ImGui::SetCursorScreenPos(V(g.at.left, g.at.top));
            ImGui::InvisibleButton(g.id, V(g.at.Width(), g.at.Height()));
            if (ImGui::IsItemActivated())
                drag = Drag{w, false, g.left, g.top, g.right, g.bottom, mouse, r};
        }
    }
    if (!enabled) ImGui::EndDisabled();
    ImGui::End();
}

void DesktopHost::Impl::DrawMenuBar(Window w, Point at, int width) {
    const std::vector<MenuItemTemplate> items = GetMenuItems(GetMenu(w));
    // The window system lays out the rows (the client area lies below them); each row is a bar
    // of its own, as tall as one row of the rule.
    const std::vector<int> rows = GetMenuBarRows(w);
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(8.0f, (kMenuBarRowHeight - ImGui::GetFontSize()) * 0.5f));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(4.0f, 4.0f));
    ImGui::PushStyleColor(ImGuiCol_MenuBarBg, IM_COL32(245, 245, 245, 255));
    ImGuiContext& g = *GImGui;
    size_t first = 0;
    for (size_t row = 0; row < rows.size(); ++row) {
        const Rect bar{at.x, at.y + static_cast<int>(row) * kMenuBarRowHeight, at.x + width,
                       at.y + static_cast<int>(row + 1) * kMenuBarRowHeight};
        const size_t count = std::min(items.size() - first, static_cast<size_t>(rows[row]));
        ImGui::SetCursorScreenPos(V(bar.left, bar.top));
        ImGui::BeginChild(("##menubar" + std::to_string(row)).c_str(), V(bar.Width(), bar.Height()), false,
                          ImGuiWindowFlags_MenuBar | ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
        if (ImGui::BeginMenuBar()) {
            // This row's menu is open when the first popup above the frame's was opened from it.
            const ImGuiID self = ImGui::GetCurrentWindow()->IDStack.back();
            if (g.OpenPopupStack.Size > g.BeginPopupStack.Size && g.OpenPopupStack[g.BeginPopupStack.Size].OpenParentId == self)
                openMenuBar = bar;
            MenuItems(*this, w, items, first, first + count);
            ImGui::EndMenuBar();
        }
        ImGui::EndChild();
        first += count;
    }
    ImGui::PopStyleColor();
    ImGui::PopStyleVar(2);
}

void DesktopHost::Impl::DrawChildren(Window parent) {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    for (Window c : GetChildren(parent)) {
        if (!IsWindowVisible(c)) continue;
        if (GetControlKind(c) != ControlKind::None) {
            DrawControl(c);
            continue;
        }
        // A window that draws itself (a GDI panel, a view): its surface, then its own children.
        const Rect outer = GetWindowRect(c);
        const Point o = ClientOriginOnScreen(c);
        const Rect cr = GetClientRect(c);
        if (FrameOf(GetWindowStyle(c)) > 0)
            dl->AddRect(V(outer.left, outer.top), V(outer.right, outer.bottom), IM_COL32(100, 100, 100, 255));
        int tw = 0, th = 0;
        const unsigned tex = SurfaceTexture(c, &tw, &th);
        if (tex) AddSurfaceImage(dl, tex, V(o.x, o.y), V(o.x + tw, o.y + th));
        dl->PushClipRect(V(o.x, o.y), V(o.x + cr.Width(), o.y + cr.Height()), true);
        DrawChildren(c);
        dl->PopClipRect();
    }
}

ImFont* DesktopHost::Impl::ControlFont(Window c) const {
    const Window dialog = GetParent(c);
    if (!IsDialog(dialog)) return nullptr;
    // A face that is not loaded draws in the UI face at the same height.
    const int pixels = GetDialogBaseUnits(dialog).y;
    for (const std::string& key : {FaceCut(GetDialogFontFace(dialog)), uiFace}) {
        auto it = dialogFonts.find({key, pixels});
        if (it != dialogFonts.end()) return it->second;
    }
    return nullptr;
}

void DesktopHost::Impl::DrawControl(Window c) {
    const Point o = ClientOriginOnScreen(c);
    const Rect cr = GetClientRect(c);
    if (cr.Width() <= 0 || cr.Height() <= 0) return;
    // A dialog's controls are laid out for its template font: its pixel height draws their texts.
    ImFont* const dialogFont = ControlFont(c);
    if (dialogFont) ImGui::PushFont(dialogFont);
    const ImVec2 pos = V(o.x, o.y);
    const ImVec2 size = V(cr.Width(), cr.Height());
    const std::uint32_t style = GetWindowStyle(c);
    const bool enabled = IsWindowEnabled(c);
    const std::string text = GetWindowText(c);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const float fs = ImGui::GetFontSize();
    ImGuiIO& io = ImGui::GetIO();

    ImGui::PushID(static_cast<int>(c.value & 0x7FFFFFFF));
    ImGui::PushID(static_cast<int>(c.value >> 32));
    if (!enabled) ImGui::BeginDisabled();
    ImGui::SetCursorScreenPos(pos);

    switch (GetControlKind(c)) {
    case ControlKind::Button: {
        const ButtonModel* b = GetButtonModel(c);
        if (!b) break;
        if (b->kind == ButtonKind::GroupBox) {
            dl->AddRect(V(pos.x, pos.y + fs * 0.5f), V(pos.x + size.x, pos.y + size.y), kShadow);
            const float tw = ImGui::CalcTextSize(text.c_str()).x;
            const float left = PlaceText(ControlKind::Button, b, style, size).left;
            if (!text.empty()) dl->AddRectFilled(V(pos.x + left - 2, pos.y), V(pos.x + left + 2 + tw, pos.y + fs), kFace);
            dl->AddText(V(pos.x + left, pos.y), enabled ? kText : kGrayText, text.c_str());
            break;
        }
        const bool push = b->kind == ButtonKind::Push || b->kind == ButtonKind::DefPush;
        if (push || (style & bs::PushLike)) {
            const bool down = !push && b->check;
            if (down) ImGui::PushStyleColor(ImGuiCol_Button, IM_COL32(190, 210, 235, 255));
            ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, V(kButtonPadX, ImGui::GetStyle().FramePadding.y));
            if (ImGui::Button((text + "###b").c_str(), size)) Defer([c] { hand::Click(c); });
            ImGui::PopStyleVar();
            if (down) ImGui::PopStyleColor();
            if (b->kind == ButtonKind::DefPush)
                dl->AddRect(pos, V(pos.x + size.x, pos.y + size.y), IM_COL32(0, 120, 215, 255), 0.0f, 0, 2.0f);
            break;
        }
        // Check boxes and radio buttons: the box at the left, the text beside it.
        if (ImGui::InvisibleButton("##b", size)) Defer([c] { hand::Click(c); });
        const bool hovered = ImGui::IsItemHovered();
        const float box = CheckBoxSize(size);
        const TextPlace place = PlaceText(ControlKind::Button, b, style, size);
        const ImVec2 b0 = V(pos.x, pos.y + (size.y - box) * 0.5f);
        const ImVec2 b1 = V(b0.x + box, b0.y + box);
        const ImU32 edge = hovered ? IM_COL32(0, 120, 215, 255) : IM_COL32(80, 80, 80, 255);
        if (b->IsRadio()) {
            const ImVec2 centre = V(b0.x + box * 0.5f, b0.y + box * 0.5f);
            dl->AddCircleFilled(centre, box * 0.5f, kLight);
            dl->AddCircle(centre, box * 0.5f, edge);
            if (b->check) dl->AddCircleFilled(centre, box * 0.22f, kText);
        } else {
            dl->AddRectFilled(b0, b1, kLight);
            dl->AddRect(b0, b1, edge);
            if (b->check) {
                dl->AddLine(V(b0.x + box * 0.2f, b0.y + box * 0.5f), V(b0.x + box * 0.42f, b0.y + box * 0.75f), kText, 2.0f);
                dl->AddLine(V(b0.x + box * 0.42f, b0.y + box * 0.75f), V(b0.x + box * 0.82f, b0.y + box * 0.25f), kText, 2.0f);
            }
        }
        const float lines = std::max(1.0f, std::floor(size.y / fs));
        const float ty = lines > 1.0f && place.wrap > 0.0f ? pos.y : pos.y + (size.y - fs) * 0.5f;
        dl->AddText(ImGui::GetFont(), fs, V(pos.x + place.left, ty), enabled ? kText : kGrayText, text.c_str(), nullptr,
                    WrapFor(ImGui::GetFont(), fs, text, place.wrap));
        break;
    }
    case ControlKind::Static: {
        const std::uint32_t type = style & ss::TypeMask;
        if (type == ss::EtchedHorz) {
            dl->AddLine(pos, V(pos.x + size.x, pos.y), kShadow);
            dl->AddLine(V(pos.x, pos.y + 1), V(pos.x + size.x, pos.y + 1), kLight);
        } else if (type == ss::EtchedVert) {
            dl->AddLine(pos, V(pos.x, pos.y + size.y), kShadow);
            dl->AddLine(V(pos.x + 1, pos.y), V(pos.x + 1, pos.y + size.y), kLight);
        } else if (type == ss::EtchedFrame) {
            dl->AddRect(pos, V(pos.x + size.x - 1, pos.y + size.y - 1), kShadow);
            dl->AddRect(V(pos.x + 1, pos.y + 1), V(pos.x + size.x, pos.y + size.y), kLight);
        } else {
            DrawTextIn(dl, pos, size, text, type, enabled ? kText : kGrayText);
        }
        break;
    }
    case ControlKind::Edit: {
        const bool multi = style & es::MultiLine;
        const bool number = style & es::Number;
        const ImGuiID eid = ImGui::GetID("##e");
        // The window system's focus arrived here (Tab, the program): ImGui's keyboard follows.
        if (GetFocus() == c && lastFocus != c && GImGui->ActiveId != eid) ImGui::SetKeyboardFocusHere();
        std::string buffer = text;
        bool changed;
        if (multi) {
            changed = ImGui::InputTextMultiline("##e", &buffer, size);
        } else {
            ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, V(4.0f, std::max(0.0f, (size.y - fs) * 0.5f - 1.0f)));
            ImGui::SetNextItemWidth(size.x);
            changed = number ? ImGui::InputText("##e", &buffer, ImGuiInputTextFlags_CallbackCharFilter, DigitsOnly)
                             : ImGui::InputText("##e", &buffer);
            ImGui::PopStyleVar();
        }
        if (ImGui::IsItemActivated()) Defer([c] { hand::Click(c); });
        if (changed) Defer([c, buffer] { hand::SetText(c, buffer); });
        if (ImGui::IsItemActive()) {
            typingMultiLine = multi;
            // The focus went elsewhere in the window system (Tab, a click on a view).
            if (!ImGui::IsItemActivated() && GetFocus() != c && lastFocus != c) ImGui::ClearActiveID();
        }
        break;
    }
    case ControlKind::ListBox: {
        const ListBoxModel* m = GetListBoxModel(c);
        if (!m) break;
        ImGui::PushStyleColor(ImGuiCol_ChildBg, IM_COL32(255, 255, 255, 255));
        ImGui::BeginChild("##lb", size, true);
        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
        for (int i = 0; i < m->Count(); ++i) {
            const bool selected = m->mode == ListSelectMode::Single ? m->selection == i : m->items[static_cast<size_t>(i)].selected;
            ImGui::PushID(i);
            if (ImGui::Selectable(m->items[static_cast<size_t>(i)].text.c_str(), selected,
                                  ImGuiSelectableFlags_AllowDoubleClick, V(0.0f, static_cast<float>(m->itemHeight)))) {
                const bool shift = io.KeyShift, ctrl = io.KeyCtrl;
                if (ImGui::IsMouseDoubleClicked(0))
                    Defer([c, i] { hand::DoubleClick(c, i); });
                else
                    Defer([c, i, shift, ctrl] { hand::Select(c, i, shift, ctrl); });
            }
            ImGui::PopID();
        }
        ImGui::PopStyleVar();
        ImGui::EndChild();
        ImGui::PopStyleColor();
        break;
    }
    case ControlKind::ComboBox: {
        const ComboModel* m = GetComboModel(c);
        if (!m) break;
        const std::string preview = m->SelectedText();
        const int selection = m->Selection();
        ImGui::SetNextItemWidth(size.x);
        if (ImGui::BeginCombo("##cb", preview.c_str())) {
            for (int i = 0; i < m->list.Count(); ++i) {
                ImGui::PushID(i);
                if (ImGui::Selectable(m->list.items[static_cast<size_t>(i)].text.c_str(), selection == i))
                    Defer([c, i] { hand::Select(c, i); });
                ImGui::PopID();
            }
            ImGui::EndCombo();
        }
        break;
    }
    case ControlKind::TreeView: {
        const TreeModel* m = GetTreeModel(c);
        if (!m) break;
        ImGui::PushStyleColor(ImGuiCol_ChildBg, IM_COL32(255, 255, 255, 255));
        ImGui::BeginChild("##tv", size, true, ImGuiWindowFlags_HorizontalScrollbar);
        // Items are read from the model; open state follows it, and a click on the arrow toggles.
        struct Walker {
            DesktopHost::Impl& d;
            const TreeModel& m;
            Window c;
            void Walk(TreeItem first) {
                for (TreeItem it = first; it != tvi::None;) {
                    const TreeNode* n = m.Node(it);
                    if (!n) break;
                    const bool leaf = n->firstChild == tvi::None;
                    ImGuiTreeNodeFlags f = ImGuiTreeNodeFlags_OpenOnArrow | ImGuiTreeNodeFlags_SpanAvailWidth;
                    if (m.Selection() == it) f |= ImGuiTreeNodeFlags_Selected;
                    if (leaf) f |= ImGuiTreeNodeFlags_Leaf | ImGuiTreeNodeFlags_NoTreePushOnOpen;
                    if (!leaf) ImGui::SetNextItemOpen(n->expanded, ImGuiCond_Always);
                    const bool open = ImGui::TreeNodeEx(reinterpret_cast<void*>(static_cast<std::uintptr_t>(it)), f, "%s",
                                                        n->text.c_str());
                    const TreeItem item = it;
                    const Window tree = c;
                    if (ImGui::IsItemToggledOpen())
                        d.Defer([tree, item] { hand::ToggleItem(tree, item); });
                    else if (ImGui::IsItemClicked())
                        d.Defer([tree, item] { hand::SelectItem(tree, item); });
                    if (open && !leaf) {
                        Walk(n->firstChild);
                        ImGui::TreePop();
                    }
                    it = n->nextSibling;
                }
            }
        } walker{*this, *m, c};
        walker.Walk(m->FirstTop());
        ImGui::EndChild();
        ImGui::PopStyleColor();
        break;
    }
    case ControlKind::ScrollBar:
    case ControlKind::TrackBar: {
        const RangeModel* r = GetRangeModel(c);
        if (!r) break;
        const bool track = GetControlKind(c) == ControlKind::TrackBar;
        const bool vertical = style & (track ? tbs::Vert : sbs::Vert);
        // Scroll bars have their arrows; the thumb reports and the owner moves it.
        const float arrow = track ? 0.0f : (vertical ? size.x : size.y);
        if (!track) {
            ImGui::SetCursorScreenPos(pos);
            if (ImGui::ArrowButtonEx("##up", vertical ? ImGuiDir_Up : ImGuiDir_Left, V(arrow, arrow)))
                Defer([c] { hand::Scroll(c, sb::LineUp); });
            ImGui::SetCursorScreenPos(vertical ? V(pos.x, pos.y + size.y - arrow) : V(pos.x + size.x - arrow, pos.y));
            if (ImGui::ArrowButtonEx("##down", vertical ? ImGuiDir_Down : ImGuiDir_Right, V(arrow, arrow)))
                Defer([c] { hand::Scroll(c, sb::LineDown); });
        }
        ImGui::SetCursorScreenPos(vertical ? V(pos.x, pos.y + arrow) : V(pos.x + arrow, pos.y));
        int v = r->pos;
        bool changed;
        if (vertical) {
            // ImGui's vertical slider has its minimum at the bottom; ours have it at the top.
            int shown = r->min + r->max - v;
            changed = ImGui::VSliderInt("##s", V(size.x, std::max(1.0f, size.y - 2 * arrow)), &shown, r->min, r->max, "");
            v = r->min + r->max - shown;
        } else {
            ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, V(4.0f, std::max(0.0f, (size.y - fs) * 0.5f)));
            ImGui::SetNextItemWidth(std::max(1.0f, size.x - 2 * arrow));
            changed = ImGui::SliderInt("##s", &v, r->min, r->max, "");
            ImGui::PopStyleVar();
        }
        if (changed) {
            if (track)
                Defer([c, v] { hand::Drag(c, v); });
            else
                Defer([c, v] { hand::Scroll(c, sb::ThumbTrack, v); });
            thumbs[c.value] = v;
        }
        if (!track && ImGui::IsItemDeactivated()) {
            auto it = thumbs.find(c.value);
            if (it != thumbs.end()) {
                const int at = it->second;
                Defer([c, at] { hand::Scroll(c, sb::ThumbPosition, at); });
                thumbs.erase(it);
            }
        }
        break;
    }
    case ControlKind::None:
        break;
    }
    if (!enabled) ImGui::EndDisabled();
    ImGui::PopID();
    ImGui::PopID();
    if (dialogFont) ImGui::PopFont();
}

DesktopHost::TextFit DesktopHost::MeasureControlText(Window c) const {
    TextFit fit;
    const ControlKind kind = GetControlKind(c);
    const ButtonModel* b = kind == ControlKind::Button ? GetButtonModel(c) : nullptr;
    const std::string text = GetWindowText(c);
    const std::uint32_t style = GetWindowStyle(c);
    if (text.empty() || (kind != ControlKind::Static && !b)) return fit;
    if (kind == ControlKind::Static && (style & ss::TypeMask) != ss::Left && (style & ss::TypeMask) != ss::Center &&
        (style & ss::TypeMask) != ss::Right)
        return fit;  // etched lines and frames show no text
    const Rect cr = GetClientRect(c);
    const ImVec2 size = V(cr.Width(), cr.Height());
    impl_->WaitForFonts();
    ImFont* font = impl_->ControlFont(c);
    if (!font) font = ImGui::GetIO().Fonts->Fonts[0];
    const float fs = font->FontSize;
    const TextPlace place = PlaceText(kind, b, style, size);
    const ImVec2 ink = InkExtent(font, fs, text, place.wrap);
    const bool oneLine = ink.y <= fs * 1.5f + 0.5f || place.wrap <= 0.0f;
    fit.width = ink.x;
    fit.height = ink.y + (place.centred && oneLine ? (size.y - fs) * 0.5f : 0.0f);
    fit.roomWidth = place.room;
    fit.roomHeight = size.y;
    return fit;
}

DesktopHost::TextFit DesktopHost::MeasureCaption(Window w) const {
    TextFit fit;
    const std::uint32_t style = GetWindowStyle(w);
    const int caption = CaptionOf(style);
    if (!caption) return fit;
    impl_->WaitForFonts();
    ImFont* font = impl_->captionFont ? impl_->captionFont : ImGui::GetIO().Fonts->Fonts[0];
    const ImVec2 ink = InkExtent(font, font->FontSize, GetWindowText(w), 0.0f);
    const Rect r = GetWindowRect(w);
    const int frame = FrameOf(style);
    fit.width = ink.x;
    fit.height = ink.y;
    fit.roomWidth = static_cast<float>(r.Width() - 2 * frame - kCaptionTextLeft - CaptionBoxRoom(style));
    fit.roomHeight = static_cast<float>(caption);
    return fit;
}

}  // namespace plat
