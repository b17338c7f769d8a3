// The desktop host's modals: message boxes and the file, folder and colour choosers, drawn as
// ImGui modal popups while the host's nested loop runs until they are answered.
#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

#include "platform/base/path.h"
#include "platform/host/desktop_internal.h"

namespace plat {

namespace {

ImVec2 Centre() {
    const ImGuiIO& io = ImGui::GetIO();
    return ImVec2(io.DisplaySize.x * 0.5f, io.DisplaySize.y * 0.5f);
}

bool Pressed(const DesktopHost::Impl& d, int k) {
    return std::find(d.modalKeys.begin(), d.modalKeys.end(), k) != d.modalKeys.end();
}

// The current ImGui window's rectangle.
Rect WindowRectOnScreen() {
    const ImVec2 a = ImGui::GetWindowPos(), size = ImGui::GetWindowSize();
    return Rect{static_cast<int>(a.x), static_cast<int>(a.y), static_cast<int>(a.x + size.x), static_cast<int>(a.y + size.y)};
}

// Opens the popup once and begins it centred; false when it is not shown this frame.
bool BeginModal(const std::string& title, int depth, bool autoSize) {
    // ImGui hashes only the part from ### on, so the popup's identity hangs on the depth and not
    // on the title. Two stacked modals with equal captions thus stay apart as numbers 1 and 2.
    const std::string id = title + "###quillon-modal" + std::to_string(depth);
    // A popup that is no longer open is opened again here, so it stays up for as long as its Draw
    // is called.
    if (!ImGui::IsPopupOpen(id.c_str())) ImGui::OpenPopup(id.c_str());
    ImGui::SetNextWindowPos(Centre(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    if (!autoSize) ImGui::SetNextWindowSize(ImVec2(640, 470), ImGuiCond_Appearing);
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoSavedSettings | (autoSize ? ImGuiWindowFlags_AlwaysAutoResize : 0);
    // EndPopup may be called only after a true result, which is why each Draw returns at once on
    // false.
    return ImGui::BeginPopupModal(id.c_str(), nullptr, flags);
}

// "*.zvp;*.ZVP", "*.*", "*": '*' any run, '?' one character, ASCII case ignored.
bool GlobMatch(const char* p, const char* s) {
    for (; *p; ++p, ++s) {
        if (*p == '*') {
            // Tries the rest of the pattern at each remaining position: for *.zvp against a.zvp
            // the rest fails at 'a' and matches at the dot. The end of the name is tried before
            // giving up, so a trailing star also takes an empty run. The loop ends only by
            // returning.
            for (const char* t = s;; ++t) {
                if (GlobMatch(p + 1, t)) return true;
                if (!*t) return false;
            }
        }
        if (!*s) return false;
        // tolower is defined only for unsigned char values and EOF; bytes of non-ASCII names can
        // be negative as plain char, hence the casts.
        if (*p != '?' && std::tolower(static_cast<unsigned char>(*p)) != std::tolower(static_cast<unsigned char>(*s)))
            return false;
    }
    return *s == 0;
}

// True when one of the patterns separated by semicolons matches. With *.bmp;*.png the pieces start
// at 0 and 6, and the next start, 12, exceeds the length of 11 and ends the loop.
bool MatchesFilter(const std::string& name, const std::string& patterns) {
    size_t start = 0;
    while (start <= patterns.size()) {
        size_t end = patterns.find(';', start);
        if (end == std::string::npos) end = patterns.size();
        std::string p = patterns.substr(start, end - start);
        p.erase(0, p.find_first_not_of(' '));
        // For a piece of spaces only, the first erase empties it and npos + 1 wraps to 0 here, so
        // it ends as an empty string, which matches nothing.
        p.erase(p.find_last_not_of(' ') + 1);
        // "*.*" means every file, with or without a dot.
        if (p == "*.*" || p == "*" || (!p.empty() && GlobMatch(p.c_str(), name.c_str()))) return true;
        start = end + 1;
    }
    return false;
}

std::string ParentOf(const std::string& folder) {
    std::string up = PathFolder(folder);
    return up.empty() ? "/" : up;
}

// An empty request, or one that is not a folder, falls back to the current folder instead of
// failing.
std::string StartFolder(const std::string& wanted) {
    if (!wanted.empty() && IsFolder(ResolvePath(wanted))) return ResolvePath(wanted);
    return CurrentFolder();
}

// ---------------------------------------------------------------------------------------------

struct MessageBoxModal final : DesktopModal {
    MessageBoxRequest request;
    MessageBoxResult result = MessageBoxResult::Cancel;

    // Sets the result and ends the modal together. When two answers come in one frame, such as a
    // click and a key, the later call in Draw wins.
    void Answer(MessageBoxResult r) {
        result = r;
        done = true;
    }
    // A closed window gives Cancel for a yes/no box too, so callers must expect it although no
    // button offers it.
    void Cancel() override { Answer(MessageBoxResult::Cancel); }

    void Draw(DesktopHost::Impl& d) override {
        // Only the top modal is drawn, so the size of the stack is this modal's own depth, counted
        // from 1.
        if (!BeginModal(request.caption.empty() ? std::string(" ") : request.caption, static_cast<int>(d.modals.size()), true))
            return;
        const bool yesNo = request.buttons == MessageBoxButtons::YesNo;
        if (request.icon != MessageBoxIcon::None) {
            const char* glyph = "i";
            ImU32 colour = IM_COL32(0, 102, 204, 255);
            if (request.icon == MessageBoxIcon::Warning) glyph = "!", colour = IM_COL32(230, 160, 0, 255);
            if (request.icon == MessageBoxIcon::Error) glyph = "x", colour = IM_COL32(200, 30, 30, 255);
            if (request.icon == MessageBoxIcon::Question) glyph = "?";
            // The circle goes straight to the draw list, which takes no room in the layout. The
            // position is read first, because Dummy reserves the 32 by 32 square and moves the
            // cursor on.
            const ImVec2 at = ImGui::GetCursorScreenPos();
            ImGui::Dummy(ImVec2(32, 32));
            ImDrawList* dl = ImGui::GetWindowDrawList();
            dl->AddCircleFilled(ImVec2(at.x + 16, at.y + 16), 15.0f, colour);
            const ImVec2 ts = ImGui::CalcTextSize(glyph);
            dl->AddText(ImVec2(at.x + 16 - ts.x * 0.5f, at.y + 16 - ts.y * 0.5f), IM_COL32(255, 255, 255, 255), glyph);
            ImGui::SameLine();
        }
        ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 520.0f);
        ImGui::TextUnformatted(request.text.c_str());
        ImGui::PopTextWrapPos();
        ImGui::Spacing();
        ImGui::Separator();
        ImGui::Spacing();
        if (yesNo) {
            if (d.ModalButton("はい", 88)) Answer(MessageBoxResult::Yes);
            ImGui::SameLine();
            if (d.ModalButton("いいえ", 88)) Answer(MessageBoxResult::No);
            // There is no cancel here, so Esc does nothing.
            if (Pressed(d, key::Return) || Pressed(d, 'Y')) Answer(MessageBoxResult::Yes);
            if (Pressed(d, 'N')) Answer(MessageBoxResult::No);
        } else {
            if (d.ModalButton("OK", 88)) Answer(MessageBoxResult::Ok);
            if (Pressed(d, key::Return) || Pressed(d, key::Escape) || Pressed(d, key::Space)) Answer(MessageBoxResult::Ok);
        }
        if (done) ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
    }
};

// ---------------------------------------------------------------------------------------------

struct FileModal final : DesktopModal {
    FileChooserRequest request;
    FileChooserResult result;
    std::string folder;
    std::string name;
    std::string error;
    // Index into request.filters; it stays 0 when there are none, so check for an empty list
    // before using it.
    int filter = 0;
    bool listed = false;
    bool focusName = true;  // the name field takes the keyboard next frame: at first, in a new folder, after an error
    std::vector<std::string> folders, files;

    void Cancel() override { done = true; }

    void List() {
        folders.clear();
        files.clear();
        const std::string patterns =
            request.filters.empty() ? "*" : request.filters[static_cast<size_t>(filter)].pattern;
        for (const std::string& n : ListFolder(folder)) {
            if (n.empty() || n[0] == '.') continue;
            if (IsFolder(PathJoin(folder, n)))
                folders.push_back(n);
            else if (MatchesFilter(n, patterns))
                files.push_back(n);
        }
        listed = true;
    }

    // Only marks the listing as old; the next Draw reads the folder. The name is kept, so a file
    // name typed for saving survives a change of folder.
    void Enter(const std::string& to) {
        folder = to;
        listed = false;
        error.clear();
        focusName = true;
    }

    void Accept() {
        error.clear();
        if (name.empty()) return;
        std::string path = name[0] == '/' ? NormalizeSlashes(name) : PathJoin(folder, NormalizeSlashes(name));
        // Checked before an extension is added, or a typed folder name such as maps could become
        // maps.txt and not be entered.
        if (IsFolder(ResolvePath(path))) {
            Enter(ResolvePath(path));
            name.clear();
            return;
        }
        // With the default extension txt, notes becomes notes.txt, while notes.md is left alone.
        // This comes before the existence check, so typing notes also opens notes.txt.
        if (PathExtension(path).empty() && !request.defaultExtension.empty()) path += "." + request.defaultExtension;
        if (!request.save && !PathExists(ResolvePath(path))) {
            error = "ファイルが見つかりません: " + PathFileName(path);
            focusName = true;
            return;
        }
        result.ok = true;
        result.path = request.save ? path : ResolvePath(path);
        done = true;
    }

    void Draw(DesktopHost::Impl& d) override {
        if (!listed) List();
        const std::string title = !request.title.empty() ? request.title : request.save ? "名前を付けて保存" : "ファイルを開く";
        if (!BeginModal(title, static_cast<int>(d.modals.size()), false)) return;
        if (d.ModalButton("上へ")) Enter(ParentOf(folder));
        ImGui::SameLine();
        ImGui::TextUnformatted(folder.c_str());
        // Below the list: the name row, the type row when there are filters, the error line when
        // there is one and the buttons, so that an error never pushes the buttons off the window.
        const float row = ImGui::GetFrameHeightWithSpacing();
        const float footer = row * (request.filters.empty() ? 2 : 3) +
                             (error.empty() ? 0.0f : ImGui::GetTextLineHeightWithSpacing()) + 8;
        // A negative height stops the list that far above the bottom edge: with rows of 24 pixels,
        // filters and no error, 3 * 24 + 8 = 80 pixels stay free.
        ImGui::BeginChild("##list", ImVec2(0, -footer), true);
        // Kept until the list is finished, because Enter changes folder, from which the loop still
        // builds paths.
        std::string enter;
        for (size_t i = 0; i < folders.size(); ++i) {
            ImGui::PushID(static_cast<int>(i));
            if (ImGui::Selectable(("[" + folders[i] + "]").c_str(), false, ImGuiSelectableFlags_AllowDoubleClick) &&
                ImGui::IsMouseDoubleClicked(0))
                enter = PathJoin(folder, folders[i]);
            ImGui::PopID();
        }
        bool accept = false;
        for (size_t i = 0; i < files.size(); ++i) {
            ImGui::PushID(static_cast<int>(folders.size() + i));
            if (ImGui::Selectable(files[i].c_str(), name == files[i], ImGuiSelectableFlags_AllowDoubleClick)) {
                name = files[i];
                accept = ImGui::IsMouseDoubleClicked(0);
            }
            ImGui::PopID();
        }
        ImGui::EndChild();
        // After EndChild the popup is the current window again; earlier, this would record the
        // list's rectangle.
        d.modalItems[""] = WindowRectOnScreen();
        if (!enter.empty()) Enter(enter);
        ImGui::AlignTextToFramePadding();
        ImGui::TextUnformatted("ファイル名");
        ImGui::SameLine(90);
        ImGui::SetNextItemWidth(-1);
        // Focus goes to the next item, so this must stand directly before the field. The flag is
        // used up at once, or the field would take the keyboard back every frame.
        if (std::exchange(focusName, false)) ImGui::SetKeyboardFocusHere();
        if (ImGui::InputText("##name", &name, ImGuiInputTextFlags_EnterReturnsTrue)) accept = true;
        if (!request.filters.empty()) {
            ImGui::AlignTextToFramePadding();
            ImGui::TextUnformatted("種類");
            ImGui::SameLine(90);
            ImGui::SetNextItemWidth(-1);
            if (ImGui::BeginCombo("##filter", request.filters[static_cast<size_t>(filter)].description.c_str())) {
                for (size_t i = 0; i < request.filters.size(); ++i)
                    if (ImGui::Selectable(request.filters[i].description.c_str(), filter == static_cast<int>(i))) {
                        filter = static_cast<int>(i);
                        listed = false;
                    }
                ImGui::EndCombo();
            }
        }
        // The message holds a typed file name, so it is passed as an argument; a percent sign in
        // it is not read as a format.
        if (!error.empty()) ImGui::TextColored(ImVec4(0.8f, 0.1f, 0.1f, 1.0f), "%s", error.c_str());
        if (d.ModalButton(request.save ? "保存" : "開く", 88)) accept = true;
        ImGui::SameLine();
        if (d.ModalButton("キャンセル", 88) || Pressed(d, key::Escape)) done = true;
        // While a control is active, Return belongs to it; the name field reports its own above.
        if (Pressed(d, key::Return) && !ImGui::IsAnyItemActive()) accept = true;
        // Acts after the controls have been drawn, so name holds this frame's edits. A cancel in
        // the same frame wins.
        if (accept && !done) Accept();
        if (done) ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
    }
};

// ---------------------------------------------------------------------------------------------

struct FolderModal final : DesktopModal {
    FolderChooserRequest request;
    FolderChooserResult result;
    std::string folder;
    std::string selected;
    bool listed = false;
    std::vector<std::string> folders;

    void Cancel() override { done = true; }

    void Draw(DesktopHost::Impl& d) override {
        if (!listed) {
            folders.clear();
            for (const std::string& n : ListFolder(folder))
                if (!n.empty() && n[0] != '.' && IsFolder(PathJoin(folder, n))) folders.push_back(n);
            listed = true;
        }
        const std::string title = request.title.empty() ? "フォルダの参照" : request.title;
        if (!BeginModal(title, static_cast<int>(d.modals.size()), false)) return;
        std::string enter;
        if (d.ModalButton("上へ")) enter = ParentOf(folder);
        ImGui::SameLine();
        ImGui::TextUnformatted(folder.c_str());
        ImGui::BeginChild("##folders", ImVec2(0, -ImGui::GetFrameHeightWithSpacing() - 8), true);
        for (size_t i = 0; i < folders.size(); ++i) {
            ImGui::PushID(static_cast<int>(i));
            const std::string full = PathJoin(folder, folders[i]);
            if (ImGui::Selectable(folders[i].c_str(), selected == full, ImGuiSelectableFlags_AllowDoubleClick)) {
                selected = full;
                if (ImGui::IsMouseDoubleClicked(0)) enter = full;
            }
            ImGui::PopID();
        }
        ImGui::EndChild();
        if (!enter.empty()) {
            folder = enter;
            // Without this, OK would return a subfolder of the folder just left.
            selected.clear();
            listed = false;
        }
        if (d.ModalButton("OK", 88) || Pressed(d, key::Return)) {
            result.ok = true;
            // With nothing selected the answer is the folder being shown, so one can enter a
            // folder and press OK.
            result.folder = selected.empty() ? folder : selected;
            done = true;
        }
        ImGui::SameLine();
        if (d.ModalButton("キャンセル", 88) || Pressed(d, key::Escape)) done = true;
        if (done) ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
    }
};

// ---------------------------------------------------------------------------------------------

std::uint32_t PackColour(const float c[3]) {
    // Clamps before scaling, so a value out of range cannot spill into the next channel, and
    // rounds to nearest: 0.5 gives 127.5 + 0.5 = 128.
    auto b = [](float v) { return static_cast<std::uint32_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
    // Red is in bits 16 to 23, green in 8 to 15 and blue in 0 to 7, so {1, 0.5, 0} packs to
    // 0xFF8000.
    return (b(c[0]) << 16) | (b(c[1]) << 8) | b(c[2]);
}

void UnpackColour(std::uint32_t colour, float c[3]) {
    c[0] = ((colour >> 16) & 255) / 255.0f;
    c[1] = ((colour >> 8) & 255) / 255.0f;
    c[2] = (colour & 255) / 255.0f;
}

struct ColourModal final : DesktopModal {
    ColourChooserRequest request;
    ColourChooserResult result;
    float colour[3] = {0, 0, 0};
    std::array<std::uint32_t, 16> custom{};
    int nextCustom = 0;

    void Cancel() override { done = true; }

    void Draw(DesktopHost::Impl& d) override {
        if (!BeginModal("色の設定", static_cast<int>(d.modals.size()), true)) return;
        ImGui::TextUnformatted("作成した色");
        for (int i = 0; i < 16; ++i) {
            float c[3];
            UnpackColour(custom[static_cast<size_t>(i)], c);
            ImGui::PushID(i);
            if (i % 8) ImGui::SameLine();
            if (ImGui::ColorButton("##custom", ImVec4(c[0], c[1], c[2], 1.0f), ImGuiColorEditFlags_NoTooltip, ImVec2(24, 24)))
                UnpackColour(custom[static_cast<size_t>(i)], colour);
            ImGui::PopID();
        }
        ImGui::Spacing();
        ImGui::SetNextItemWidth(260);
        ImGui::ColorPicker3("##picker", colour, ImGuiColorEditFlags_DisplayRGB | ImGuiColorEditFlags_NoSidePreview);
        if (d.ModalButton("作成した色に追加")) {
            custom[static_cast<size_t>(nextCustom)] = PackColour(colour);
            nextCustom = (nextCustom + 1) % 16;
        }
        ImGui::Separator();
        if (d.ModalButton("OK", 88) || Pressed(d, key::Return)) {
            result.ok = true;
            result.colour = PackColour(colour);
            // The modal edits its own copy of the custom colours, so those added before a cancel
            // are dropped with it. The pointer may be null, and then nothing is handed back.
            if (request.customColours) *request.customColours = custom;
            done = true;
        }
        ImGui::SameLine();
        if (d.ModalButton("キャンセル", 88) || Pressed(d, key::Escape)) done = true;
        if (done) ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
    }
};

}  // namespace

// Draws the button and notes its rectangle in modalItems under the label, so two buttons with one
// label in a modal would leave only the later rectangle. A width of 0 fits the label.
bool DesktopHost::Impl::ModalButton(const char* label, float width) {
    const bool pressed = ImGui::Button(label, ImVec2(width, 0));
    const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
    modalItems[label] = Rect{static_cast<int>(a.x), static_cast<int>(a.y), static_cast<int>(b.x), static_cast<int>(b.y)};
    return pressed;
}

// Draws only the modal on top, so the ones below it neither take keys nor leave buttons in
// modalItems.
void DesktopHost::Impl::DrawModals() {
    if (!modals.empty()) {
        modalItems.clear();
        modals.back()->Draw(*this);
    }
    // Menus, combo lists and modals lie above every window.
    ImGuiContext& g = *GImGui;
    // The stack runs from the oldest popup to the newest, so the last one moved ends up in front.
    // Window is null for a popup that has been opened but not yet begun.
    for (ImGuiPopupData& p : g.OpenPopupStack)
        if (p.Window) ImGui::BringWindowToDisplayFront(p.Window);
}

MessageBoxResult DesktopHost::AnswerMessageBox(const MessageBoxRequest& request) {
    MessageBoxModal m;
    m.request = request;
    if (!impl_->RunModal(m)) return MessageBoxResult::Cancel;
    return m.result;
}

FileChooserResult DesktopHost::AnswerFileChooser(const FileChooserRequest& request) {
    FileModal m;
    m.request = request;
    m.folder = StartFolder(request.initialFolder);
    m.name = request.initialName;
    if (!impl_->RunModal(m)) return {};
    return m.result;
}

FolderChooserResult DesktopHost::AnswerFolderChooser(const FolderChooserRequest& request) {
    FolderModal m;
    m.request = request;
    // The initial selection is opened as the folder to list, not highlighted in its parent;
    // pressing OK straight away returns it.
    m.folder = StartFolder(request.initialSelection);
    if (!impl_->RunModal(m)) return {};
    return m.result;
}

ColourChooserResult DesktopHost::AnswerColourChooser(const ColourChooserRequest& request) {
    ColourModal m;
    m.request = request;
    UnpackColour(request.initial, m.colour);
    if (request.customColours) m.custom = *request.customColours;
    if (!impl_->RunModal(m)) return {};
    return m.result;
}

}  // namespace plat
