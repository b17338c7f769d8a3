// The scene of the screenshot option (main.cpp): the desktop host with a main window, its menu
// bar, a dialog of every control kind from a resource template, and a message box on top.
#include <SDL.h>
#include <png.h>

#include <cstdio>
#include <string>

#include "platform/host/desktop.h"
#include "platform/win/controls.h"
#include "platform/win/dialog.h"
#include "platform/win/menu.h"
#include "platform/win/modal.h"
#include "platform/win/resource_text.h"

namespace {

using namespace plat;

// RunScreenshot addresses the controls by the ids written here, such as 1020 for the list box and
// 1021 for the tree, so a changed id must be changed there too. Labels that are never addressed
// use -1.
const char* kResources = R"res(
MENU SHOT_MENU
    POPUP "ファイル"
        ITEM 40023 "読み込み ( ZVP )"
        ITEM 40024 "保存 ( ZVP )"
        SEPARATOR
        ITEM 40007 "終了\t(Esc)"
    END
    POPUP "表示"
        ITEM 40100 "グリッド" checked
        ITEM 40101 "軸"
    END
    POPUP "オプション"
        ITEM 40200 "設定…"
    END
END

DIALOG SHOT_DLG
    CAPTION "オプション"
    FONT 9 "ＭＳ 明朝"
    RECT 40 40 230 200
    STYLE popup caption sysmenu visible
    CONTROL button 1346 "グリッドを表示" 8 8 100 10 autocheckbox tabstop
    CONTROL button 1347 "影を描く" 8 20 100 10 autocheckbox tabstop
    CONTROL button -1 "投影" 120 4 100 44 groupbox
    CONTROL button 1350 "透視投影" 128 16 80 10 autoradio group tabstop
    CONTROL button 1351 "平行投影" 128 30 80 10 autoradio
    CONTROL static -1 "" 8 52 214 2 etchedhorz
    CONTROL static -1 "視野角（度）" 8 60 60 10
    CONTROL edit 1012 "45" 70 58 40 12 number tabstop
    CONTROL trackbar 1013 "" 120 56 100 16 tabstop
    CONTROL listbox 1020 "" 8 78 100 60 notify tabstop
    CONTROL treeview 1021 "" 120 78 102 60 hasbuttons tabstop
    CONTROL combobox 1022 "" 8 144 100 60 tabstop
    CONTROL scrollbar 1023 "" 120 146 102 10 horz
    CONTROL button 1 "ＯＫ" 120 178 50 14 defpush tabstop
    CONTROL button 2 "キャンセル" 172 178 50 14 tabstop
END
)res";

// Close is answered here and kept from the default procedure; every other message goes on to it.
LResult MainProc(Window w, std::uint32_t m, WParam wp, LParam lp) {
    if (m == msg::Close) return 0;
    return DefaultWindowProc(w, m, wp, lp);
}

LResult ShotDialogProc(Window, std::uint32_t m, WParam, LParam) {
    return m == msg::InitDialog ? 1 : 0;
}

// Writes the image as 8-bit RGB without alpha, one row at a time. False means the file could not
// be opened, libpng reported an error, or closing failed.
bool WritePng(const std::string& path, const Bitmap32& image) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // libpng reports errors by jumping back to this setjmp, which then returns non-zero and takes
    // the same cleanup path as a failed allocation. The null tests come first because png_jmpbuf
    // needs a valid png.
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Three bytes a pixel, so a row 1280 pixels wide takes 3840 bytes; the one buffer is reused
    // for each row.
    std::vector<png_byte> row(static_cast<size_t>(image.width) * 3);
    for (int y = 0; y < image.height; ++y) {
        const std::uint32_t* p = image.Row(y);
        for (int x = 0; x < image.width; ++x) {
            // Pixels hold red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7; the top byte
            // is dropped. The grid colour 0x00606870 becomes the bytes 0x60, 0x68, 0x70.
            row[static_cast<size_t>(x) * 3 + 0] = static_cast<png_byte>((p[x] >> 16) & 255);
            row[static_cast<size_t>(x) * 3 + 1] = static_cast<png_byte>((p[x] >> 8) & 255);
            row[static_cast<size_t>(x) * 3 + 2] = static_cast<png_byte>(p[x] & 255);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Closing flushes what stdio still buffers, so a full disk may show up only here; its result
    // is part of success.
    return std::fclose(f) == 0;
}

// A stand-in for a view: a grid on dark grey, as the preview draws it.
void PaintMain(Window w) {
    Bitmap32* s = GetWindowSurface(w);
    for (int y = 0; y < s->height; ++y)
        for (int x = 0; x < s->width; ++x) {
            // A pixel is on a line when either coordinate is a multiple of 40, so lines start at 0
            // and leave 39-pixel cells between them.
            const bool line = (x % 40 == 0) || (y % 40 == 0);
            s->Set(x, y, line ? 0x00606870u : 0x00303438u);
        }
    PresentWindow(w);
}

}  // namespace

// Returns a process-style code: 0 once the PNG is written and its path printed, 1 after a message
// on stderr.
int RunScreenshot(const std::string& path) {
    DesktopHost host;
    DesktopOptions options;
    options.width = 1280;
    options.height = 800;
    std::string error;
    if (!host.Open(options, &error)) {
        std::fprintf(stderr, "screenshot: %s\n", error.c_str());
        return 1;
    }
    // The text must be loaded before LoadMenu and CreateDialog below, which look up SHOT_MENU and
    // SHOT_DLG by name.
    if (!LoadResourceText(kResources, "screenshot", error)) {
        std::fprintf(stderr, "screenshot: %s\n", error.c_str());
        return 1;
    }
    // The window classes have to exist before the first window or dialog that uses them is
    // created.
    RegisterControlClasses();
    RegisterWindowClass({"ShotMain", MainProc});
    WindowDesc d;
    d.className = "ShotMain";
    d.text = "Quillon - プレビュー";
    d.style = ws::Overlapped;
    d.width = 1280;
    d.height = 800;
    Window main = CreateWindow(d);
    SetMenu(main, LoadMenu("SHOT_MENU"));
    ShowWindow(main, Show::Maximize);
    host.SetMainWindow(main);
    PaintMain(main);

    Window dialog = CreateDialog("SHOT_DLG", 0, main, ShotDialogProc);
    if (!dialog) {
        std::fprintf(stderr, "screenshot: the dialog could not be made\n");
        return 1;
    }
    for (const char* item : {"頂点", "ボーン", "マテリアル", "テクスチャ"})
        SendDlgItemMessage(dialog, 1020, lbm::AddString, 0, reinterpret_cast<LParam>(item));
    SendDlgItemMessage(dialog, 1020, lbm::SetCurSel, 1, 0);
    for (const char* item : {"標準", "高品質"})
        SendDlgItemMessage(dialog, 1022, cbm::AddString, 0, reinterpret_cast<LParam>(item));
    SendDlgItemMessage(dialog, 1022, cbm::SetCurSel, 0, 0);
    TreeInsert root{tvi::Root, tvi::Last, "ルート"};
    // The message returns the new item's handle, which the two children need as their parent.
    const auto top = static_cast<TreeItem>(SendDlgItemMessage(dialog, 1021, tvm::InsertItem, 0, reinterpret_cast<LParam>(&root)));
    for (const char* name : {"腕", "脚"}) {
        TreeInsert child{top, tvi::Last, name};
        SendDlgItemMessage(dialog, 1021, tvm::InsertItem, 0, reinterpret_cast<LParam>(&child));
    }
    // Expanded only after the children are in, so that there is something to open.
    SendDlgItemMessage(dialog, 1021, tvm::Expand, static_cast<WParam>(TreeExpand::Expand), static_cast<LParam>(top));
    // Matches the "45" that the template puts in the edit field beside the trackbar.
    SendDlgItemMessage(dialog, 1013, tbm::SetPos, 0, 45);
    CheckDlgButton(dialog, 1346, 1);
    // The first two ids bound the radio group and the third is the one to check, so 1351 ends up
    // cleared.
    CheckRadioButton(dialog, 1350, 1351, 1350);

    // Lets the main window and dialog handle their messages and be drawn before the message box
    // opens.
    for (int i = 0; i < 5; ++i) {
        PumpMessages();
        host.Frame();
    }
    Bitmap32 shot;
    bool written = false;
    // ShowMessageBox below does not return until the box is closed, so the capture has to happen
    // from this hook, which runs during the box's own frames. It must be set before the call.
    host.OnModalFrame([&](int frame) {
        // The request at frame 4 is for a later frame, so the image is read only at frame 6, when
        // it has been filled.
        if (frame == 4) host.CaptureNextFrame(&shot);
        if (frame == 6) {
            written = WritePng(path, shot);
            host.ModalItemRect("OK");
            SDL_Event e{};
            // Return presses the box's OK button; without this key the box would wait for a user
            // and the run would not end.
            e.type = SDL_KEYDOWN;
            e.key.keysym.sym = SDLK_RETURN;
            e.key.keysym.scancode = SDL_SCANCODE_RETURN;
            SDL_PushEvent(&e);
        }
    });
    MessageBoxRequest box;
    box.owner = main;
    box.caption = "確認";
    box.text = "モデルを保存しますか？\n日本語の表示の確認です。";
    box.buttons = MessageBoxButtons::Ok;
    box.icon = MessageBoxIcon::Information;
    ShowMessageBox(box);
    // The hook holds references to shot and written, which are destroyed before host, so it is
    // removed once the box is gone.
    host.OnModalFrame(nullptr);
    // Still false if WritePng failed or if the box closed before frame 6.
    if (!written) {
        std::fprintf(stderr, "screenshot: %s could not be written\n", path.c_str());
        return 1;
    }
    std::printf("%s\n", path.c_str());
    return 0;
}
