// The desktop host on SDL's offscreen driver: what windows present appears at their place, SDL
// events reach the right window as messages, controls answer clicks and typing as the hand does,
// modals answer from pushed input, and the key table.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/base/file.h"
#include "platform/base/path.h"
#include "platform/gfx/device.h"
#include "platform/host/desktop_keys.h"
#include "platform/win/controls.h"
#include "platform/win/dialog.h"
#include "platform/win/menu.h"
#include "platform/win/modal.h"
#include "platform/win/resource_text.h"
#include "tests/host/support/desktop_fixture.h"

namespace plat {
namespace {

using namespace plat::testing;

// One message as a window procedure received it. RecordProc appends these to gSeen while the host
// pumps frames, and the tests read them back through Messages or KeyMessages. A test therefore
// pushes input, runs frames, and only then looks: pushing alone delivers nothing.
struct Seen {
    Window window;
    std::uint32_t message;
    WParam wParam;
    LParam lParam;
};
// Global because the window procedures are plain functions that have no way to reach the fixture.
// It holds the messages of all recording windows in order of arrival. SetUp empties it, and many
// tests empty it again after creating their windows, so that only what their own input caused is
// counted.
std::vector<Seen> gSeen;

// Records commands, closing, moves, size changes, keys and mouse messages, then passes them on to
// the default handling, so a recorded window still behaves like an ordinary one. Close is the
// exception: it ends here with 0 and the window stays usable for the checks that follow. Messages
// outside the listed kinds are passed on unrecorded.
LResult RecordProc(Window w, std::uint32_t m, WParam wp, LParam lp) {
    if (m == msg::Command || m == msg::Close || m == msg::Move || m == msg::Size ||
        (m >= msg::KeyFirst && m <= msg::KeyLast) || (m >= msg::MouseFirst && m <= msg::MouseLast)) {
        gSeen.push_back({w, m, wp, lp});
        if (m == msg::Close) return 0;  // kept alive: the test decides
    }
    return DefaultWindowProc(w, m, wp, lp);
}

// Queues press and release together with no frame between them, so the host finds both at its next
// pump. Tests that need the key held across frames, or released after a modal has gone, push the
// two halves themselves with PushKey.
void PushStroke(SDL_Keycode sym) {
    PushKey(sym, true);
    PushKey(sym, false);
}

// Compares the three low bytes one by one and ignores the top byte, so 0x00FF0000 and 0xFFFF0000
// are equal here. The tolerance is inclusive: with the default 8, a channel of 0xF7 matches 0xFF,
// while 0xF6 is 9 away and fails.
bool Near(std::uint32_t a, std::uint32_t b, int tolerance = 8) {
    for (int shift = 0; shift < 24; shift += 8) {
        const int ca = static_cast<int>((a >> shift) & 255), cb = static_cast<int>((b >> shift) & 255);
        if (std::abs(ca - cb) > tolerance) return false;
    }
    return true;
}

// Gives each test the desktop host with a reset window system, freshly registered classes and
// empty event and message queues. The tests drive the host by pushing SDL events and running
// frames, then look at a captured frame, at window state or at the recorded messages.
class Desktop : public ::testing::Test {
protected:
    DesktopHost* host = nullptr;
    void SetUp() override {
        // The full qualification is needed: inside this class the bare name Desktop means the
        // class itself, not the function that returns the host.
        host = plat::testing::Desktop();
        // The skip leaves SetUp at once and the test body does not run, but GoogleTest still calls
        // TearDown, which is why that tests host again before using it.
        if (!host) GTEST_SKIP() << "no GL context on this machine";
        // The reset comes before the registrations, and these come before a test creates its first
        // window, since Make uses the DesktopTest class by default and the control tests name
        // "button", "static" and "edit".
        ResetWindowSystem();
        RegisterControlClasses();
        RegisterWindowClass({"DesktopTest", RecordProc});
        host->SetMainWindow({});
        host->OnModalFrame(nullptr);
        // Drops every kind of event still queued, so that a release or a quit left over from an
        // earlier test is not delivered to the windows of this one.
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        gSeen.clear();
    }
    void TearDown() override {
        if (!host) return;
        // The modal callbacks capture locals of the test body by reference, and those are gone by
        // now. A test that left early through a fatal assertion may not have cleared its callback,
        // so it is cleared here before another frame runs.
        host->OnModalFrame(nullptr);
        ResetWindowSystem();
        RunFrames(1);
    }
    // Position and size are those of the whole window, frame and caption included; a child's
    // position counts from its parent's client area. A child at (20, 30) in a frameless window at
    // (50, 50) thus lies at (70, 80) on the screen. Without a class name the window gets
    // RecordProc and its messages are recorded.
    Window Make(std::uint32_t style, int x, int y, int w, int h, Window parent = {}, const char* cls = "DesktopTest",
                int id = 0, const char* text = "") {
        WindowDesc d;
        d.className = cls;
        d.style = style;
        d.x = x;
        d.y = y;
        d.width = w;
        d.height = h;
        d.parent = parent;
        d.id = id;
        d.text = text;
        return CreateWindow(d);
    }
    // Writes every pixel of the window's surface and then presents it, which is what brings the
    // new image to the screen. The assertion needs a void function and leaves only this helper, so
    // a caller carries on after a missing surface with the failure noted.
    static void Fill(Window w, std::uint32_t colour) {
        Bitmap32* s = GetWindowSurface(w);
        ASSERT_NE(s, nullptr);
        for (std::uint32_t& p : s->pixels) p = colour;
        PresentWindow(w);
    }
    // Returns copies in order of arrival, so a result stays as it is when later frames record more
    // or when gSeen is cleared.
    std::vector<Seen> Messages(Window w, std::uint32_t message) const {
        std::vector<Seen> out;
        for (const Seen& s : gSeen)
            if (s.window == w && s.message == message) out.push_back(s);
        return out;
    }
};

TEST_F(Desktop, PresentedSurfacesAppearAtTheirPlaceInWindowSystemOrder) {
    // A frameless window at (100, 80) and a framed one overlapping it; the framed one's client
    // area starts inside its frame and caption.
    Window plain = Make(ws::Popup | ws::Visible, 100, 80, 200, 150);
    // Covers x 250 to 449 and y 150 to 299, so it shares the area from (250, 150) to (299, 229)
    // with the plain window. Being made later, it starts in front.
    Window framed = Make(ws::Overlapped | ws::Visible, 250, 150, 200, 150);
    Fill(plain, 0x00FF0000u);
    Fill(framed, 0x0000FF00u);
    RunFrames(1);
    Bitmap32 shot;
    ASSERT_TRUE(host->CaptureFrame(shot));
    ASSERT_EQ(shot.width, kScreenW);
    ASSERT_EQ(shot.height, kScreenH);
    EXPECT_TRUE(Near(shot.At(100, 80), 0xFFFF0000u)) << std::hex << shot.At(100, 80);
    // Right and bottom edges are exclusive: the plain window's last row is 80 + 150 - 1 = 229, and
    // column 249 is the last one the framed window leaves uncovered.
    EXPECT_TRUE(Near(shot.At(249, 229), 0xFFFF0000u));
    EXPECT_FALSE(Near(shot.At(99, 80), 0xFFFF0000u));
    const Point o = ClientOriginOnScreen(framed);
    // The client area starts after the 4 px frame on the left, 250 + 4 = 254, and after frame and
    // 24 px caption at the top, 150 + 4 + 24 = 178.
    EXPECT_EQ(o.x, 254);
    EXPECT_EQ(o.y, 178);
    EXPECT_TRUE(Near(shot.At(o.x, o.y), 0xFF00FF00u)) << std::hex << shot.At(o.x, o.y);
    EXPECT_FALSE(Near(shot.At(o.x, o.y - 2), 0xFF00FF00u));  // the caption
    // The overlap shows the window above; activating the other one brings it forward.
    EXPECT_TRUE(Near(shot.At(o.x + 5, o.y + 5), 0xFF00FF00u));
    // The sampled point, (259, 183), lies in both windows, so its colour tells which of them is in
    // front. Neither surface is filled again before the capture; only the order changes.
    SetActiveWindow(plain);
    ASSERT_TRUE(host->CaptureFrame(shot));
    EXPECT_TRUE(Near(shot.At(o.x + 5, o.y + 5), 0xFFFF0000u)) << std::hex << shot.At(o.x + 5, o.y + 5);
    // A new image shows after the next present; the top byte never makes it transparent.
    Fill(plain, 0x000000FFu);
    ASSERT_TRUE(host->CaptureFrame(shot));
    EXPECT_TRUE(Near(shot.At(150, 100), 0xFF0000FFu));
}

TEST_F(Desktop, ChildWindowsThatDrawThemselvesShowTheirSurfaces) {
    Window top = Make(ws::Popup | ws::Visible, 0, 0, 300, 300);
    // The panel covers x 40 to 139 and y 50 to 109 on the screen, so (139, 109) is its last pixel
    // and (141, 111) already shows the parent's grey.
    Window panel = Make(ws::Child | ws::Visible, 40, 50, 100, 60, top);
    Fill(top, 0x00202020u);
    Fill(panel, 0x00FFFF00u);
    RunFrames(1);
    Bitmap32 shot;
    ASSERT_TRUE(host->CaptureFrame(shot));
    EXPECT_TRUE(Near(shot.At(45, 55), 0xFFFFFF00u));
    EXPECT_TRUE(Near(shot.At(139, 109), 0xFFFFFF00u));
    EXPECT_TRUE(Near(shot.At(141, 111), 0xFF202020u));
}

TEST_F(Desktop, AClickOnAPushButtonArrivesAsItsCommand) {
    Window top = Make(ws::Popup | ws::Visible, 50, 50, 300, 200);
    Window button = Make(ws::Child | ws::Visible | ws::TabStop | bs::Push, 20, 30, 80, 24, top, "button", 1001, "押す");
    ASSERT_TRUE(button);
    RunFrames(2);
    // The middle of the button: the parent's origin, plus the button's offset, plus half its size
    // of 80 by 24, which gives (110, 92). The frames run before this have put the button on the
    // screen, so there is something at that point to take the click.
    PushClick(50 + 20 + 40, 50 + 30 + 12);
    ASSERT_TRUE(RunFramesUntil([&] { return !Messages(top, msg::Command).empty(); }));
    const auto commands = Messages(top, msg::Command);
    // One click must give one command; a press and a release that each notified the parent would
    // show up here as two.
    ASSERT_EQ(commands.size(), 1u);
    // A command packs the control's id into the low word of wParam and the notification code into
    // the high word; lParam carries the control's window.
    EXPECT_EQ(LowWord(commands[0].wParam), 1001u);
    EXPECT_EQ(HighWord(commands[0].wParam), bn::Clicked);
    EXPECT_EQ(WindowFromParam(static_cast<std::uintptr_t>(commands[0].lParam)), button);
    // The button is an ImGui widget: the window system's own mouse messages never reach it.
    EXPECT_TRUE(Messages(button, msg::LButtonDown).empty());
}

TEST_F(Desktop, ACheckBoxToggledByAClickAndADisabledButtonIgnored) {
    Window top = Make(ws::Popup | ws::Visible, 0, 0, 300, 200);
    Window check = Make(ws::Child | ws::Visible | bs::AutoCheckBox, 10, 10, 120, 16, top, "button", 7, "グリッド");
    Window off = Make(ws::Child | ws::Visible | ws::Disabled | bs::Push, 10, 60, 80, 24, top, "button", 8, "無効");
    RunFrames(2);
    PushClick(20, 18);
    ASSERT_TRUE(RunFramesUntil([&] { return GetButtonModel(check)->check == 1; }));
    PushClick(40, 70);
    // A click that should have no effect offers no condition to wait for, so a fixed number of
    // frames gives a wrong command time to arrive.
    RunFrames(4);
    for (const Seen& s : Messages(top, msg::Command)) EXPECT_NE(LowWord(s.wParam), 8u);
    // The one command is the check box's. The exact count also catches a toggle that is reported
    // twice.
    EXPECT_EQ(Messages(top, msg::Command).size(), 1u);
    (void)off;
}

TEST_F(Desktop, LabelsDrawTheSymbolsOfJapaneseTextsAndNotTheMissingGlyphMark) {
    // Each symbol's label beside one of '?', the mark drawn for a glyph the font lacks.
    Window top = Make(ws::Popup | ws::Visible, 0, 0, 400, 300);
    Fill(top, 0x00FFFFFFu);
    const char* symbols[] = {"※", "○", "●", "→", "①", "★", "ア", "漢"};
    // Each row is 30 px below the last, with the symbol's label at x 10 and the '?' label of the
    // same size at x 110. Pixels 100 columns apart therefore correspond, and the two labels can be
    // compared point by point.
    for (int i = 0; i < 8; ++i) {
        Make(ws::Child | ws::Visible, 10, 10 + 30 * i, 40, 20, top, "static", 0, symbols[i]);
        Make(ws::Child | ws::Visible, 110, 10 + 30 * i, 40, 20, top, "static", 0, "?");
    }
    RunFrames(2);
    Bitmap32 shot;
    ASSERT_TRUE(host->CaptureFrame(shot));
    for (int i = 0; i < 8; ++i) {
        int differ = 0, inked = 0;
        for (int y = 10 + 30 * i; y < 30 + 30 * i; ++y)
            for (int x = 0; x < 40; ++x) {
                const std::uint32_t a = shot.At(10 + x, y), b = shot.At(110 + x, y);
                if (!Near(a, b, 24)) ++differ;
                // The pixel at (5, 5) belongs to the parent and is covered by no label, so it
                // serves as the background colour.
                if (!Near(a, shot.At(5, 5), 24)) ++inked;
            }
        // Both counts are needed. An empty label would also differ from '?', so the ink count
        // rules out a blank one, and the difference count then rules out the mark itself.
        EXPECT_GT(inked, 10) << symbols[i];
        EXPECT_GT(differ, 10) << symbols[i] << " is drawn as the missing-glyph mark";
    }
}

// The columns between the first and the last one inked (not the background) in a screen band.
int InkWidth(const Bitmap32& shot, int x0, int x1, int y0, int y1, std::uint32_t background) {
    // Both stay at -1 until a column with ink is found, and a band without ink gives 0. Gaps
    // between glyphs count as part of the width: ink in columns 20 and 95 alone gives 76.
    int first = -1, last = -1;
    for (int x = x0; x < x1; ++x)
        for (int y = y0; y < y1; ++y)
            if (!Near(shot.At(x, y), background, 24)) {
                if (first < 0) first = x;
                last = x;
                // One inked pixel settles the column, so the rest of its rows need no look.
                break;
            }
    return first < 0 ? 0 : last - first + 1;
}

TEST_F(Desktop, ADialogsControlsDrawTheirTextsAtTheDialogFontsHeight) {
    // Ten full-width characters: a face of n pixels draws them about 10 n wide. The dialogs are
    // laid out for their template fonts (8 points: 11 px, 9 points: 12 px); other windows use 13.
    const std::string label = "あいうえおかきくけこ";
    struct Case {
        int points;  // 0: a plain window, no dialog
        int pixels;
    } cases[] = {{8, 11}, {9, 12}, {0, 13}};
    for (const Case& c : cases) {
        Window top;
        if (c.points) {
            DialogTemplate t;
            t.fontSize = c.points;
            t.cx = 200, t.cy = 40;
            t.style = ws::Popup | ws::Visible;
            t.controls.push_back({"static", 5, label, 4, 4, 180, 14, ws::Child | ws::Visible, ss::Left});
            top = CreateDialogFromTemplate(t, {}, [](Window, std::uint32_t, WParam, LParam) -> LResult { return 0; });
        } else {
            top = Make(ws::Popup | ws::Visible, 0, 0, 400, 80);
            Make(ws::Child | ws::Visible, 6, 6, 300, 20, top, "static", 5, label.c_str());
        }
        ASSERT_TRUE(top) << c.points;
        // Dialog and plain window alike are put at the origin with the same size, so that the band
        // scanned below, 400 by 40 px, holds the label in each case.
        MoveWindow(top, 0, 0, 400, 80, true);
        Fill(top, 0x00FFFFFFu);
        RunFrames(2);
        Bitmap32 shot;
        ASSERT_TRUE(host->CaptureFrame(shot));
        const int width = InkWidth(shot, 0, 400, 0, 40, 0xFFFFFFFFu);
        // The first and last glyph do not fill their cells to the edge, so up to 8 px may be
        // missing. The accepted widths are 102 to 110 for 11 px, 112 to 120 for 12 px and 122 to
        // 130 for 13 px. They do not overlap, so a label drawn at a neighbouring size fails.
        EXPECT_GE(width, 10 * c.pixels - 8) << c.points;
        EXPECT_LE(width, 10 * c.pixels) << c.points;
        // Removed before the next case, whose window takes the same place on the screen.
        DestroyWindow(top);
    }
}

// Every dialog of every resource file, built at its template size: each button's and static
// text's whole text (every glyph's ink) inside the room its control gives it at the font the host
// draws it with, and the caption between the frame and the close box.
TEST_F(Desktop, EveryDialogTemplateShowsItsTextsWhole) {
    // The dialogs are built only to be measured, so their procedure answers 0 to everything and
    // none of the program's own handling takes part.
    const auto quiet = [](Window, std::uint32_t, WParam, LParam) -> LResult { return 0; };
    int measured = 0;
    for (const EmbeddedResourceFile& f : EmbeddedResourceFiles()) {
        ResourceSet set;
        std::string error;
        ASSERT_TRUE(ParseResourceText({reinterpret_cast<const char*>(f.bytes), f.size}, f.name, set, error)) << error;
        for (const DialogTemplate& t : set.dialogs) {
            // Names the dialog in failure messages by its resource file and its name, or by its
            // number when the template has no name.
            const std::string name = std::string(f.name) + " " + (t.name.empty() ? std::to_string(t.number) : t.name);
            const Window dialog = CreateDialogFromTemplate(t, {}, quiet);
            ASSERT_TRUE(dialog) << name;
            const DesktopHost::TextFit caption = host->MeasureCaption(dialog);
            EXPECT_TRUE(caption.Fits()) << name << " caption \"" << t.caption << "\": " << caption.width << " of "
                                        << caption.roomWidth;
            for (const Window c : GetChildren(dialog)) {
                const DesktopHost::TextFit fit = host->MeasureControlText(c);
                // Counts only the controls that report room for a text, for the check after the
                // loops.
                if (fit.roomWidth > 0) ++measured;
                EXPECT_TRUE(fit.Fits()) << name << " " << GetWindowId(c) << " \"" << GetWindowText(c) << "\": " << fit.width
                                        << " x " << fit.height << " in " << fit.roomWidth << " x " << fit.roomHeight;
            }
            DestroyWindow(dialog);
        }
    }
    // Without this the test would pass with nothing tested, for instance with an empty list of
    // resource files or with no control reporting any room.
    EXPECT_GT(measured, 0);
}

TEST_F(Desktop, TypingIntoAnEditGoesThroughTheHand) {
    Window top = Make(ws::Popup | ws::Visible, 0, 0, 300, 200);
    Window edit = Make(ws::Child | ws::Visible | ws::TabStop | es::Number, 10, 10, 100, 20, top, "edit", 1012);
    RunFrames(2);
    // The click, not a SetFocus call, is what gives the edit the keyboard; the typed text that
    // follows depends on it.
    PushClick(40, 20);
    RunFrames(3);
    EXPECT_EQ(GetFocus(), edit);
    PushText("4");
    PushText("x");  // a number-only edit refuses it
    PushText("2");
    ASSERT_TRUE(RunFramesUntil([&] { return GetWindowText(edit) == "42"; })) << GetWindowText(edit);
    bool changed = false;
    // Other notifications of the edit may arrive as commands too, so it is enough that one among
    // them is a change.
    for (const Seen& s : Messages(top, msg::Command)) changed |= HighWord(s.wParam) == en::Change;
    EXPECT_TRUE(changed);
}

TEST_F(Desktop, KeysGoToTheFocusWindowWithOneCharacterAStroke) {
    Window top = Make(ws::Popup | ws::Visible, 0, 0, 300, 200);
    Window view = Make(ws::Child | ws::Visible, 10, 10, 100, 100, top);
    SetFocus(view);
    RunFrames(1);
    // Forgets what creating the windows and moving the focus caused, so the exact counts below
    // cover the pushed keys alone.
    gSeen.clear();
    PushKey(SDLK_a, true);
    PushText("a");  // SDL reports the same stroke as text as well
    PushKey(SDLK_a, false);
    PushText("日");  // text with no key of its own (an input method)
    PushKey(SDLK_F5, true);
    RunFrames(2);
    const auto downs = Messages(view, msg::KeyDown);
    // The two presses are A and F5. The text that came without a key gives a character message but
    // no key message.
    ASSERT_EQ(downs.size(), 2u);
    EXPECT_EQ(downs[0].wParam, static_cast<WParam>('A'));
    EXPECT_EQ(downs[1].wParam, static_cast<WParam>(key::F5));
    // Only A has been released at this point; F5 is still held.
    EXPECT_EQ(Messages(view, msg::KeyUp).size(), 1u);
    const auto chars = Messages(view, msg::Char);
    // The A stroke gives a single character although SDL reported it both as a key and as text.
    // The second character is the code point of 日, 0x65E5, and F5 gives none.
    ASSERT_EQ(chars.size(), 2u);
    EXPECT_EQ(chars[0].wParam, static_cast<WParam>('a'));
    EXPECT_EQ(chars[1].wParam, static_cast<WParam>(0x65E5));
    // Lets go of F5, so that the test does not end with a key held.
    PushKey(SDLK_F5, false);
    RunFrames(1);
}

TEST_F(Desktop, MouseAndWheelReachTheWindowUnderTheCursor) {
    Window back = Make(ws::Popup | ws::Visible, 0, 0, 400, 300);
    Window view = Make(ws::Child | ws::Visible, 100, 100, 120, 80, back);
    RunFrames(1);
    gSeen.clear();
    // The whole sequence is queued before a frame runs. Each wheel turn must therefore go to the
    // window under the cursor at that point of the queue: the first to the child, the second,
    // after the move to (20, 20), to the window behind it.
    PushMotion(130, 120);
    PushButton(130, 120, true, SDL_BUTTON_RIGHT);
    PushButton(130, 120, false, SDL_BUTTON_RIGHT);
    PushWheel(-2);
    PushMotion(20, 20);
    PushWheel(1);
    RunFrames(2);
    const auto downs = Messages(view, msg::RButtonDown);
    ASSERT_EQ(downs.size(), 1u);
    // Button messages carry client coordinates: the child's origin is (100, 100), so the screen
    // point (130, 120) becomes (30, 20).
    EXPECT_EQ(PointX(downs[0].lParam), 30);
    EXPECT_EQ(PointY(downs[0].lParam), 20);
    const auto wheels = Messages(view, msg::MouseWheel);
    ASSERT_EQ(wheels.size(), 1u);
    // A notch counts 120, so two notches towards the user give -240. The high word is unsigned and
    // holds this as 0xFF10; the cast to a signed 16-bit value brings the sign back.
    EXPECT_EQ(static_cast<std::int16_t>(HighWord(wheels[0].wParam)), -240);
    EXPECT_EQ(PointX(wheels[0].lParam), 130);  // screen coordinates
    const auto backWheels = Messages(back, msg::MouseWheel);
    ASSERT_EQ(backWheels.size(), 1u);
    EXPECT_EQ(static_cast<std::int16_t>(HighWord(backWheels[0].wParam)), 120);
}

TEST_F(Desktop, DraggingTheCaptionMovesTheWindowThroughTheWindowSystem) {
    Window w = Make(ws::Overlapped | ws::Visible, 100, 100, 200, 150);
    RunFrames(2);
    gSeen.clear();
    // The point lies in the caption, which spans y 104 to 128 below the 4 px frame. Press,
    // movement and release are kept apart by frames, so that the host sees the button held while
    // the cursor moves.
    PushMotion(150, 110);
    PushButton(150, 110, true);
    RunFrames(2);
    PushMotion(190, 140);
    RunFrames(2);
    PushButton(190, 140, false);
    RunFrames(2);
    const Rect r = GetWindowRect(w);
    // The cursor went from (150, 110) to (190, 140), so the window follows by (40, 30) and keeps
    // its size.
    EXPECT_EQ(r.left, 140);
    EXPECT_EQ(r.top, 130);
    EXPECT_EQ(r.Width(), 200);
    EXPECT_FALSE(Messages(w, msg::Move).empty());
    // The drag's release never reached a window, yet the button no longer counts as held: moves
    // say so and a capture ends at once when released.
    gSeen.clear();
    PushMotion(200, 200);
    RunFrames(2);
    const std::vector<Seen> moves = Messages(w, msg::MouseMove);
    ASSERT_FALSE(moves.empty());
    EXPECT_EQ(moves.back().wParam & mk::Left, 0u);
    SetCapture(w);
    ReleaseCapture();
    EXPECT_EQ(GetCapture(), Window{});
}

// Adds a smallest size to RecordProc. For this message lParam is a pointer to a structure the
// procedure fills in, and it returns 0 without asking the default handling. The size is that of
// the whole window, frame included.
LResult SizedProc(Window w, std::uint32_t m, WParam wp, LParam lp) {
    if (m == msg::GetMinMaxInfo) {
        reinterpret_cast<MinMaxInfo*>(lp)->minTrackSize = {160, 120};
        return 0;
    }
    return RecordProc(w, m, wp, lp);
}

// A resizable window at (200,150)-(500,350): 4 px frame, 24 px caption, corner grips of 10 px.
TEST_F(Desktop, ResizingFromAnyEdgeOrCornerKeepsTheOppositeEdgesAndTheMinimumSize) {
    RegisterWindowClass({"DesktopSized", SizedProc});
    // Here grab is the screen point of the press, by the movement before the release, and expected
    // the whole window rectangle afterwards. A side follows the cursor along one axis only: "left"
    // moved by (-40, 5) goes from 200 to 160 and ignores the 5. At the minimum the opposite edge
    // stays put, so the left edge stops at 500 - 160 = 340 and the top edge at 350 - 120 = 230. A
    // top dragged to 150 - 200 = -50 is held at 0.
    struct Case {
        const char* name;
        Point grab, by;
        Rect expected;
    } cases[] = {
        {"left", {201, 250}, {-40, 5}, {160, 150, 500, 350}},
        {"top", {350, 151}, {10, -30}, {200, 120, 500, 350}},
        {"top-left", {201, 151}, {30, 20}, {230, 170, 500, 350}},
        {"top-right", {498, 151}, {20, -10}, {200, 140, 520, 350}},
        {"bottom-left", {201, 348}, {-10, 15}, {190, 150, 500, 365}},
        {"bottom-right", {498, 348}, {10, 10}, {200, 150, 510, 360}},
        {"right", {498, 250}, {-20, 7}, {200, 150, 480, 350}},
        {"bottom", {350, 348}, {9, 25}, {200, 150, 500, 375}},
        {"left held at the minimum width", {201, 250}, {200, 0}, {340, 150, 500, 350}},
        {"top held at the minimum height", {350, 151}, {0, 150}, {200, 230, 500, 350}},
        {"left across the right edge", {201, 250}, {400, 0}, {340, 150, 500, 350}},
        {"top no higher than the screen", {350, 151}, {0, -200}, {200, 0, 500, 350}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new window for each case, so every drag starts from the same rectangle and no earlier
        // result carries over.
        Window w = Make(ws::Overlapped | ws::Visible, 200, 150, 300, 200, {}, "DesktopSized");
        RunFrames(2);
        gSeen.clear();
        PushMotion(c.grab.x, c.grab.y);
        PushButton(c.grab.x, c.grab.y, true);
        RunFrames(2);
        PushMotion(c.grab.x + c.by.x, c.grab.y + c.by.y);
        RunFrames(2);
        PushButton(c.grab.x + c.by.x, c.grab.y + c.by.y, false);
        RunFrames(2);
        EXPECT_EQ(GetWindowRect(w), c.expected);
        // The window hears of it as of any other resize: its new client size, and its new
        // client origin when the left or top edge moved.
        const std::vector<Seen> sizes = Messages(w, msg::Size);
        // Calling back() on an empty list would be undefined. A fatal assertion would end the
        // whole test, so the failure is recorded, the window removed and the next case still run.
        if (sizes.empty()) {
            ADD_FAILURE() << "no size message";
            DestroyWindow(w);
            continue;
        }
        // The client area is smaller than the window by the frame on both sides, 2 * 4 = 8 px
        // across, and by both frames and the caption, 4 + 24 + 4 = 32 px down. For "left" this
        // gives 332 by 168.
        EXPECT_EQ(PointX(sizes.back().lParam), c.expected.Width() - 8);
        EXPECT_EQ(PointY(sizes.back().lParam), c.expected.Height() - 32);
        // Only a new left or top edge shifts the client origin. Dragging the right or bottom edge
        // must therefore send no move message, and dragging the others must send at least one.
        const bool moved = c.expected.left != 200 || c.expected.top != 150;
        EXPECT_EQ(Messages(w, msg::Move).empty(), !moved);
        DestroyWindow(w);
    }
    // A window without a sizing frame keeps its size when its border is dragged.
    Window fixed = Make(ws::Caption | ws::SysMenu | ws::Visible, 200, 150, 300, 200, {}, "DesktopSized");
    RunFrames(2);
    PushMotion(200, 250);
    PushButton(200, 250, true);
    RunFrames(2);
    PushMotion(150, 200);
    RunFrames(2);
    PushButton(150, 200, false);
    RunFrames(2);
    // The drag pulled the left border by (-50, -50), and the window must neither grow nor move.
    // The extra parentheses are needed because the macro would otherwise split its argument at the
    // commas inside the braces.
    EXPECT_EQ(GetWindowRect(fixed), (Rect{200, 150, 500, 350}));
}

TEST_F(Desktop, ClosingTheSdlWindowClosesTheMainWindow) {
    Window main = Make(ws::Overlapped | ws::Visible, 0, 0, 400, 300);
    host->SetMainWindow(main);
    PushQuit();
    RunFrames(1);
    // The window procedure keeps the window alive on Close, so the test can check that one quit
    // event gave exactly one request.
    EXPECT_EQ(Messages(main, msg::Close).size(), 1u);
    // Without a main window the frame pump says the program should end.
    host->SetMainWindow({});
    PushQuit();
    EXPECT_FALSE(host->Frame());
}

TEST_F(Desktop, MessageBoxesAnswerFromKeysAndClicks) {
    struct Case {
        const char* name;
        MessageBoxButtons buttons;
        // Showing a message box blocks and runs its own frames, so the answering input cannot be
        // pushed from the test body. The hand is called from the modal frame callback with the
        // frame number and pushes its events when its frame comes.
        std::function<void(DesktopHost&, int)> hand;
        MessageBoxResult expected;
    };
    const std::vector<Case> cases = {
        {"Enter on OK", MessageBoxButtons::Ok,
         [](DesktopHost&, int f) { if (f == 2) PushStroke(SDLK_RETURN); }, MessageBoxResult::Ok},
        {"Enter on Yes/No is Yes", MessageBoxButtons::YesNo,
         [](DesktopHost&, int f) { if (f == 2) PushStroke(SDLK_RETURN); }, MessageBoxResult::Yes},
        {"click on いいえ", MessageBoxButtons::YesNo,
         [](DesktopHost& h, int f) {
             // Waits until the box has been drawn for some frames, so that its button has a place
             // to be looked up.
             if (f != 3) return;
             const Rect r = h.ModalItemRect("いいえ");
             // A failure here leaves only this function; the box then stays open until the frame
             // limit in the callback ends it.
             ASSERT_GT(r.Width(), 0);
             PushClick((r.left + r.right) / 2, (r.top + r.bottom) / 2);
         },
         MessageBoxResult::No},
        {"Esc does nothing on Yes/No, closing the desktop cancels", MessageBoxButtons::YesNo,
         [](DesktopHost&, int f) {
             if (f == 2) PushStroke(SDLK_ESCAPE);
             if (f == 5) PushQuit();
         },
         MessageBoxResult::Cancel},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int frames = 0;
        host->OnModalFrame([&](int f) {
            frames = f;
            if (f > 60) PushQuit();  // never hang the test
            c.hand(*host, f);
        });
        MessageBoxRequest r;
        r.text = "保存しますか？";
        r.caption = "確認";
        r.buttons = c.buttons;
        r.icon = MessageBoxIcon::Question;
        EXPECT_EQ(ShowMessageBox(r), c.expected);
        // Shows that the box was ended by the case's own input. The emergency exit starts after
        // frame 60 and would also yield Cancel, so in the last case the result alone could not
        // tell the two apart.
        EXPECT_LT(frames, 60);
        // The callback refers to variables of this turn of the loop and must be gone before the
        // turn ends.
        host->OnModalFrame(nullptr);
        RunFrames(1);
    }
}

TEST_F(Desktop, TheFileChooserListsMatchingFilesAndTakesATypedName) {
    const std::string folder = ::testing::TempDir() + "quillon_desktop_chooser";
    ASSERT_TRUE(CreateFolder(folder));
    ASSERT_TRUE(SaveWholeFile(folder + "/モデル.zvp", "x", 1));
    ASSERT_TRUE(SaveWholeFile(folder + "/other.txt", "x", 1));
    FileChooserRequest r;
    r.filters = {{"ZVP (*.zvp)", "*.zvp"}};
    r.initialFolder = folder;
    // Added to a name typed without an extension: "モデル" is typed below and "モデル.zvp" is expected
    // back.
    r.defaultExtension = "zvp";
    // Return held over two frames, and tapped so fast that SDL has its press and release in one.
    for (int releaseFrame : {4, 5}) {
        // The name is typed in frame 2 and Return pressed in frame 4. The release follows in frame
        // 4 or 5, depending on the case, and is always queued after the press.
        host->OnModalFrame([&](int f) {
            if (f == 2) PushText("モデル");
            if (f == 4) PushKey(SDLK_RETURN, true);
            if (f == releaseFrame) PushKey(SDLK_RETURN, false);
            if (f > 60) PushQuit();
        });
        // The name field has the keyboard as the chooser opens.
        const FileChooserResult got = ChooseFile(r);
        EXPECT_TRUE(got.ok) << releaseFrame;
        EXPECT_EQ(got.title, "モデル.zvp") << releaseFrame;
        host->OnModalFrame(nullptr);
        PushKey(SDLK_RETURN, false);  // a chooser answered on the press never saw the release
        RunFrames(2);
    }
}

TEST_F(Desktop, AnErrorInTheFileChooserKeepsItsButtonsInsideIt) {
    const std::string folder = ::testing::TempDir() + "quillon_desktop_chooser_error";
    ASSERT_TRUE(CreateFolder(folder));
    struct Case {
        const char* what;
        std::vector<FileFilter> filters;
    } cases[] = {{"with a type row", {{"ZVP (*.zvp)", "*.zvp"}}}, {"without filters", {}}};
    for (const Case& c : cases) {
        FileChooserRequest r;
        r.filters = c.filters;
        r.initialFolder = folder;
        // Declared outside the callback because the places can only be read while the chooser is
        // open, whereas the checks run after it has closed.
        Rect window, open, cancel;
        host->OnModalFrame([&](int f) {
            if (f == 2) PushText("ない.zvp");
            if (f == 4) PushStroke(SDLK_RETURN);  // refused: the error line appears
            // Some frames after the refused Return the error line has its place in the layout, so
            // the buttons are measured where it has pushed them. The quit then closes the chooser,
            // which must report that no file was chosen.
            if (f == 8) {
                window = host->ModalItemRect("");
                open = host->ModalItemRect("開く");
                cancel = host->ModalItemRect("キャンセル");
                PushQuit();
            }
        });
        EXPECT_FALSE(ChooseFile(r).ok) << c.what;
        host->OnModalFrame(nullptr);
        RunFrames(2);
        // Checked first, because the comparisons with the buttons mean something only if the
        // chooser lasted until the frame that reads the places.
        ASSERT_GT(window.Height(), 0) << c.what;
        for (const Rect& b : {open, cancel}) {
            EXPECT_GT(b.Height(), 0) << c.what;
            // Asks for at least 4 px between the lower edge of a button and that of the chooser.
            EXPECT_LE(b.bottom, window.bottom - 4) << c.what << ": a button below the chooser's edge";
            EXPECT_GE(b.top, window.top) << c.what;
        }
    }
}

// The key messages of one key that a window received.
size_t KeyMessages(const std::vector<Seen>& seen, Window w, int k) {
    // Presses and releases count together: a full stroke gives 2, a stroke kept from the window
    // gives 0. Character messages are not counted.
    size_t n = 0;
    for (const Seen& s : seen)
        if (s.window == w && (s.message == msg::KeyDown || s.message == msg::KeyUp) && s.wParam == static_cast<WParam>(k)) ++n;
    return n;
}

TEST_F(Desktop, AKeyThatAnswersAModalNeverReachesTheWindowBehindItDownOrUp) {
    Window top = Make(ws::Popup | ws::Visible, 0, 0, 400, 300);
    Window view = Make(ws::Child | ws::Visible, 10, 10, 100, 100, top);
    struct Case {
        const char* name;
        SDL_Keycode sym;
        int key;
        std::function<bool()> ask;  // true when the modal gave the answer the key means
    };
    const std::vector<Case> cases = {
        {"Esc cancels the file chooser", SDLK_ESCAPE, key::Escape, [] { return !ChooseFile({}).ok; }},
        {"Return answers a message box", SDLK_RETURN, key::Return,
         [] { return ShowMessageBox({{}, "読み込みました。", "Quillon"}) == MessageBoxResult::Ok; }},
        {"N answers No", SDLK_n, 'N',
         [] {
             return ShowMessageBox({{}, "終了しても、よろしいですか？", "Quillon", MessageBoxButtons::YesNo}) ==
                    MessageBoxResult::No;
         }},
        {"Esc cancels the folder chooser", SDLK_ESCAPE, key::Escape, [] { return !ChooseFolder({}).ok; }},
        {"Esc cancels the colour chooser", SDLK_ESCAPE, key::Escape, [] { return !ChooseColour({}).ok; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Gives the view the keyboard in every case, so a key that slipped past the modal would be
        // recorded there.
        SetFocus(view);
        RunFrames(1);
        gSeen.clear();
        host->OnModalFrame([&](int f) {
            // Only the press is pushed while the modal is open. It has to give the answer by
            // itself, and the release is still outstanding when the modal returns.
            if (f == 2) PushKey(c.sym, true);
            if (f > 60) PushQuit();
        });
        EXPECT_TRUE(c.ask());
        host->OnModalFrame(nullptr);
        // The release comes after the modal has gone: it is the modal's all the same.
        PushKey(c.sym, false);
        RunFrames(3);
        EXPECT_EQ(KeyMessages(gSeen, view, c.key), 0u);
        // Withholding the release from the window must not leave the key counted as held.
        EXPECT_FALSE(IsKeyDown(c.key));
        // The next stroke of the key is the window's again, down and up.
        PushStroke(c.sym);
        RunFrames(3);
        EXPECT_EQ(KeyMessages(gSeen, view, c.key), 2u);
    }
}

TEST_F(Desktop, TheReleaseOfADoubleClickThatOpensAFileNeverReachesTheWindowBehind) {
    // The chooser takes the file on the second press; the release comes after it has gone.
    Window back = Make(ws::Popup | ws::Visible, 0, 0, kScreenW, kScreenH);
    const std::string folder = ::testing::TempDir() + "quillon_desktop_double";
    ASSERT_TRUE(CreateFolder(folder));
    ASSERT_TRUE(SaveWholeFile(folder + "/a.zvp", "x", 1));
    // No filter is set, and the folder holds a single file, which is the first row of the list.
    FileChooserRequest r;
    r.initialFolder = folder;
    Point row{};
    host->OnModalFrame([&](int f) {
        if (f == 2) {
            const Rect up = host->ModalItemRect("上へ");  // the list, its one row first, lies below it
            row = {up.left + 40, up.bottom + 20};
            PushMotion(row.x, row.y);
        }
        // Press in frame 3, release in 4 and press again in 5 make the double click. Its second
        // release is left out on purpose and pushed after the chooser has returned.
        if (f == 3 || f == 5) PushButton(row.x, row.y, true);
        if (f == 4) PushButton(row.x, row.y, false);
        if (f > 60) PushQuit();
    });
    const FileChooserResult got = ChooseFile(r);
    host->OnModalFrame(nullptr);
    EXPECT_EQ(got.title, "a.zvp");
    // Cleared just before the late release, so that whatever is recorded next comes from it.
    gSeen.clear();
    PushButton(row.x, row.y, false);
    RunFrames(3);
    EXPECT_TRUE(Messages(back, msg::LButtonUp).empty());
    // The stray release must not leave a window holding the mouse either.
    EXPECT_FALSE(IsWindow(GetCapture()));
    // The next click is the window's again.
    PushClick(row.x, row.y);
    RunFrames(3);
    EXPECT_EQ(Messages(back, msg::LButtonDown).size(), 1u);
    EXPECT_EQ(Messages(back, msg::LButtonUp).size(), 1u);
}

MenuItemTemplate MenuEntry(const char* text, int id, std::vector<MenuItemTemplate> children = {}) {
    MenuItemTemplate i;
    i.text = text;
    i.id = id;
    // An entry is a popup exactly when it has children; one without them is a command with its own
    // id. This is worked out before the children are moved away, since the list can no longer be
    // relied on afterwards.
    i.popup = !children.empty();
    i.children = std::move(children);
    return i;
}

// A framed window at (100, 100): 4 px frame, 24 px caption, its menu bar's first row at y 128.
TEST_F(Desktop, EscOrAPressOutsideClosesAnOpenMenuAndThePressGoesOn) {
    Window top = Make(ws::Overlapped | ws::Visible, 100, 100, 500, 380);
    MenuTemplate t;
    t.items = {MenuEntry("ファイル", 0, {MenuEntry("開く", 40001), MenuEntry("保存", 40002)}), MenuEntry("終了", 40007)};
    ASSERT_TRUE(SetMenu(top, CreateMenu(t)));
    const Point o = ClientOriginOnScreen(top);
    // In client coordinates the view covers x 250 to 399 and y 100 to 249, so the press at (300,
    // 150) below falls on it. The press at (60, 262) hits the middle of the button made next.
    Window view = Make(ws::Child | ws::Visible, 250, 100, 150, 150, top);
    Window button = Make(ws::Child | ws::Visible | bs::Push, 20, 250, 80, 24, top, "button", 1001, "押す");
    ASSERT_TRUE(button);
    // Opens the menu by a click on its first title. It checks again after two more frames, so a
    // menu that opens and closes straight away counts as a failure.
    auto openFileMenu = [&] {
        PushClick(130, 138);
        const bool open = RunFramesUntil([&] { return host->IsMenuOpen(); });
        RunFrames(2);  // a hand takes longer than a frame between two clicks
        return open && host->IsMenuOpen();
    };
    struct Case {
        const char* name;
        std::function<void()> hand;
        std::function<bool()> wentOn;  // what the gesture reached besides closing the menu
    };
    const std::vector<Case> cases = {
        {"Esc", [] { PushKey(SDLK_ESCAPE, true); },
         [&] { return KeyMessages(gSeen, view, key::Escape) + KeyMessages(gSeen, top, key::Escape) == 0; }},
        {"a press on a view", [&] { PushClick(o.x + 300, o.y + 150); },
         [&] { return !Messages(view, msg::LButtonDown).empty(); }},
        {"a press on a button", [&] { PushClick(o.x + 60, o.y + 262); },
         [&] { return !Messages(top, msg::Command).empty(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The view has the keyboard, so an Esc that was not used up by the menu would be recorded
        // there.
        SetFocus(view);
        RunFrames(2);
        ASSERT_TRUE(openFileMenu());
        gSeen.clear();
        c.hand();
        // The gesture itself has to close the menu within a few frames. Esc is still held at this
        // point, so its press alone must be enough.
        EXPECT_TRUE(RunFramesUntil([&] { return !host->IsMenuOpen(); }, 5));
        PushKey(SDLK_ESCAPE, false);  // Esc's release, the others' nothing
        RunFrames(3);
        EXPECT_TRUE(c.wentOn());
        // Neither a press outside the menu nor Esc may be taken as a wish to close the window
        // itself.
        EXPECT_TRUE(Messages(top, msg::Close).empty());
    }
    // A press on the open menu's own title closes it and reaches no window.
    ASSERT_TRUE(openFileMenu());
    gSeen.clear();
    PushClick(130, 138);
    EXPECT_TRUE(RunFramesUntil([&] { return !host->IsMenuOpen(); }, 5));
    EXPECT_TRUE(Messages(top, msg::LButtonDown).empty());
}

TEST_F(Desktop, ABarWiderThanItsWindowShowsItsLastItemOnTheNextRow) {
    // "ファイル" and "オプション" fill the first row of a window 160 px wide; "終了" goes below.
    Window top = Make(ws::Overlapped | ws::Visible, 100, 100, 160, 200);
    MenuTemplate t;
    t.items = {MenuEntry("ファイル", 0, {MenuEntry("開く", 40001)}), MenuEntry("オプション", 40067), MenuEntry("終了", 40007)};
    ASSERT_TRUE(SetMenu(top, CreateMenu(t)));
    // Two items on the first row and one on the second.
    ASSERT_EQ(GetMenuBarRows(top), (std::vector<int>{2, 1}));
    // The client area starts below the 4 px frame, the 24 px caption and both rows of the bar, so
    // wrapping the bar pushes the window's content down by a row.
    EXPECT_EQ(ClientOriginOnScreen(top).y, 100 + 28 + 2 * kMenuBarRowHeight);
    Fill(top, 0x00FF0000u);
    RunFrames(2);
    Bitmap32 shot;
    ASSERT_TRUE(host->CaptureFrame(shot));
    const Point o = ClientOriginOnScreen(top);
    EXPECT_TRUE(Near(shot.At(o.x + 5, o.y), 0xFFFF0000u));
    EXPECT_FALSE(Near(shot.At(o.x + 5, o.y - 2), 0xFFFF0000u));  // the second row of the bar
    // The band lies between the frame's inner edges, x 104 to 256, at the height of the second
    // row. The background is sampled in the same row at x 150, to the right of the text.
    EXPECT_GT(InkWidth(shot, 104, 256, 150, 166, shot.At(150, 158)), 20);  // "終了" is drawn there
    gSeen.clear();
    PushClick(120, 158);
    ASSERT_TRUE(RunFramesUntil([&] { return !Messages(top, msg::Command).empty(); }));
    EXPECT_EQ(LowWord(Messages(top, msg::Command)[0].wParam), 40007u);
}

TEST_F(Desktop, TheChoosersNameFieldKeepsTheKeyboardAfterAFolderAndAfterAnError) {
    const std::string folder = ::testing::TempDir() + "quillon_desktop_focus";
    ASSERT_TRUE(CreateFolder(folder));
    ASSERT_TRUE(CreateFolder(folder + "/sub"));
    ASSERT_TRUE(SaveWholeFile(folder + "/sub/a.zvp", "x", 1));
    FileChooserRequest r;
    r.filters = {{"ZVP (*.zvp)", "*.zvp"}};
    r.initialFolder = folder;
    r.defaultExtension = "zvp";
    // Typed names, each ended by Return: a folder, a file that is not there, then the file;
    // before each name after the first the field's text is selected whole (Ctrl+A).
    const std::vector<const char*> names = {"sub", "none", "a"};
    host->OnModalFrame([&](int f) {
        // Each name takes seven frames, starting with frame 2. The first is typed in frame 5 and
        // confirmed in 7; the second begins in 9 with Ctrl, is typed in 12 and confirmed in 14;
        // the third is confirmed in 21. Frames before 2 are kept out because the division would
        // count them into the first step.
        const int step = (f - 2) / 7, at = (f - 2) % 7;
        if (f < 2 || step >= static_cast<int>(names.size())) {
            if (f > 80) PushQuit();
            return;
        }
        if (step > 0 && at == 0) PushKey(SDLK_LCTRL, true);
        if (step > 0 && at == 1) PushStroke(SDLK_a);
        // Ctrl is up again before the name is typed, so the text is not entered with the modifier
        // held.
        if (step > 0 && at == 2) PushKey(SDLK_LCTRL, false);
        if (at == 3) PushText(names[static_cast<size_t>(step)]);
        if (at == 5) PushStroke(SDLK_RETURN);
    });
    const FileChooserResult got = ChooseFile(r);
    host->OnModalFrame(nullptr);
    EXPECT_TRUE(got.ok);
    // No click is made between the names, so this result needs the field to keep the keyboard
    // twice: after entering the folder and after the refused name. Had it lost it, the later text
    // would have gone nowhere.
    EXPECT_EQ(got.title, "a.zvp");
    EXPECT_EQ(PathFileName(got.folder), "sub");
    RunFrames(2);
}

TEST_F(Desktop, TheDeviceDrawsWithTheHostsContextIntoAWindowShownOnScreen) {
    gfx::DeviceDesc desc;
    desc.width = 64;
    desc.height = 48;
    // The device draws through the host's own context instead of making one, so both share its GL
    // state. The description is moved into the device below and is not used again.
    desc.context = host->DeviceContext();
    ASSERT_TRUE(desc.context);
    std::string error;
    auto device = gfx::Device::Create(std::move(desc), &error);
    ASSERT_TRUE(device) << error;
    Window view = Make(ws::Popup | ws::Visible, 300, 200, 64, 48);
    ASSERT_TRUE(device->BeginScene());
    device->Clear(gfx::clear::kTarget, gfx::MakeColor(255, 0, 200, 100), 1.0f, 0);
    ASSERT_TRUE(device->EndScene());
    // Copies the device's image into the window's surface only. PresentWindow below then brings
    // that surface to the screen, so both calls are needed, in this order.
    ASSERT_TRUE(device->Present(nullptr, nullptr, *GetWindowSurface(view)));
    PresentWindow(view);
    Bitmap32 shot;
    ASSERT_TRUE(host->CaptureFrame(shot));
    // The point lies inside the window, which spans (300, 200) to (363, 247). Green 200 and blue
    // 100 are 0xC8 and 0x64, which gives 0xFF00C864.
    EXPECT_TRUE(Near(shot.At(330, 220), 0xFF00C864u)) << std::hex << shot.At(330, 220);
    // ImGui's drawing between frames leaves the device working.
    ASSERT_TRUE(device->BeginScene());
    device->Clear(gfx::clear::kTarget, gfx::MakeColor(255, 200, 0, 0), 1.0f, 0);
    ASSERT_TRUE(device->EndScene());
    ASSERT_TRUE(device->Present(nullptr, nullptr, *GetWindowSurface(view)));
    PresentWindow(view);
    ASSERT_TRUE(host->CaptureFrame(shot));
    EXPECT_TRUE(Near(shot.At(330, 220), 0xFFC80000u)) << std::hex << shot.At(330, 220);
}

TEST(DesktopWindow, OnlyTheWindowThatIsTheDesktopAsksForNoManagerFrame) {
    // The program's: the whole desktop, where our main window's caption is the only one.
    EXPECT_TRUE(DesktopWindowUndecorated(DesktopOptions{}));
    // With both width and height given the desktop is an ordinary window among others, so it keeps
    // the frame of the window manager.
    DesktopOptions sized;
    sized.width = 1280;
    sized.height = 800;
    EXPECT_FALSE(DesktopWindowUndecorated(sized));
    sized.height = 0;
    EXPECT_TRUE(DesktopWindowUndecorated(sized));  // no size given: it covers the desktop
}

TEST(DesktopKeys, SdlKeysMapToTheWindowSystemsCodes) {
    struct Case {
        SDL_Keycode sdl;
        int key;
    };
    // Letters and digits map to their capital or digit character, and keypad digits to the same
    // codes as the main row. Left and right modifiers share one code, as do both Enter keys. A key
    // without a code gives 0.
    const Case cases[] = {
        {SDLK_a, 'A'},          {SDLK_z, 'Z'},          {SDLK_0, '0'},          {SDLK_9, '9'},
        {SDLK_KP_7, '7'},       {SDLK_RETURN, key::Return}, {SDLK_KP_ENTER, key::Return},
        {SDLK_ESCAPE, key::Escape}, {SDLK_BACKSPACE, key::Back}, {SDLK_TAB, key::Tab},
        {SDLK_SPACE, key::Space}, {SDLK_DELETE, key::Delete}, {SDLK_LSHIFT, key::Shift},
        {SDLK_RSHIFT, key::Shift}, {SDLK_LCTRL, key::Control}, {SDLK_RALT, key::Alt},
        {SDLK_LEFT, key::Left}, {SDLK_DOWN, key::Down}, {SDLK_PAGEUP, key::PageUp},
        {SDLK_HOME, key::Home}, {SDLK_INSERT, key::Insert}, {SDLK_F1, key::F1}, {SDLK_F12, key::F12},
        {SDLK_CAPSLOCK, 0},     {SDLK_MINUS, 0},        {SDLK_PRINTSCREEN, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(DesktopKeyFromSdl(c.sdl), c.key) << SDL_GetKeyName(c.sdl);
    // Tells whether SDL will report a stroke as text as well. Such a stroke must not also produce
    // a character from its key, or the focus window would get two for one stroke.
    EXPECT_TRUE(DesktopKeyTypesText('Q', false));
    EXPECT_TRUE(DesktopKeyTypesText(key::Space, false));
    EXPECT_FALSE(DesktopKeyTypesText('Q', true));
    EXPECT_FALSE(DesktopKeyTypesText(key::Return, false));  // SDL gives no text for it
    EXPECT_FALSE(DesktopKeyTypesText(key::F5, false));
}

}  // namespace
}  // namespace plat
