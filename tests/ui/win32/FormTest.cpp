// The Win32 main window in the test's own thread, driven by keys and clicks
// through the system's input queue and the program's own message handling,
// with its dialogs answered through the platform interfaces. What the
// handlers do is tested on the steps; these check the window's wiring.
#include "ui/win32/Form.h"
#include "DialogAnswerer.h"
#include "Input.h"
#include "Measure.h"
#include "Pump.h"
#include "UiFixtures.h"
#include "platform/Wide_windows.h"
#include "ui/FormDescription.h"
#include "ui/win32/Startup.h"
#include "ui/win32/Win32Services.h"

#include <commctrl.h>
#include <oleacc.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <functional>
#include <iostream>
#include <new>

namespace harlequay::test {
namespace {

using form::ComponentId;
using form::ComponentKind;
using namespace std::chrono_literals;

// A rectangle's edges, to compare and print.
using Edges = std::array<LONG, 4>;
Edges EdgesOf(const RECT& box) {
    return {box.left, box.top, box.right, box.bottom};
}

// The edges of a box of the design at `dpi`.
Edges Scaled(const form::Rect& box, int dpi) {
    return EdgesOf(ScaleToDpi(box, dpi));
}

// Where a window of the design's box `designed` belongs on the screen: there
// where it fits on the work area of its monitor, otherwise moved no further
// than it takes to fit.
void ExpectWhollyOnScreen(HWND window, const RECT& designed) {
    RECT placed{};
    GetWindowRect(window, &placed);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    ASSERT_TRUE(GetMonitorInfoW(MonitorFromRect(&placed, MONITOR_DEFAULTTONEAREST), &monitor));
    const RECT& room = monitor.rcWork;
    EXPECT_EQ(placed.right - placed.left, designed.right - designed.left);
    EXPECT_EQ(placed.bottom - placed.top, designed.bottom - designed.top);
    const struct {
        const char* Axis;
        LONG Placed, PlacedEnd, Designed, DesignedEnd, RoomEnd;
    } axes[] = {
        {"x", placed.left, placed.right, designed.left, designed.right, room.right},
        {"y", placed.top, placed.bottom, designed.top, designed.bottom, room.bottom},
    };
    for (const auto& axis : axes) {
        SCOPED_TRACE(axis.Axis);
        if (axis.DesignedEnd <= axis.RoomEnd) {
            EXPECT_EQ(axis.Placed, axis.Designed);
        } else {
            EXPECT_EQ(axis.PlacedEnd, axis.RoomEnd);
        }
    }
    EXPECT_GE(placed.left, room.left);
    EXPECT_GE(placed.top, room.top);
}

LONG_PTR Style(HWND window) {
    return GetWindowLongPtrW(window, GWL_STYLE);
}

// Where a component of the design belongs at `dpi` in a form widened by
// `scale`: a label is as wide as its text in its own font.
Edges Expected(const form::Component& component, HWND control, int dpi, double scale = 1.0) {
    RECT box = Widened(ScaleToDpi(component.Bounds, dpi), scale);
    if (component.SizedToText) {
        box.right = box.left + TextExtent(OwnFont(control), Wide(component.Text)).cx;
    }
    return EdgesOf(box);
}

LOGFONTW FontOf(HWND control) {
    LOGFONTW font{};
    EXPECT_EQ(GetObjectW(OwnFont(control), sizeof font, &font), static_cast<int>(sizeof font));
    return font;
}

// A text that the system's accessibility layer gives a control (its name by
// default), or why it gives none.
std::string AccessibleName(HWND control, HRESULT (STDMETHODCALLTYPE IAccessible::*get)(
                                             VARIANT, BSTR*) = &IAccessible::get_accName) {
    IAccessible* accessible = nullptr;
    // By __uuidof: the import library's IID_IAccessible is no data.
    if (FAILED(AccessibleObjectFromWindow(control, static_cast<DWORD>(OBJID_CLIENT),
                                          __uuidof(IAccessible),
                                          reinterpret_cast<void**>(&accessible))) ||
        accessible == nullptr) {
        return "(no accessible object)";
    }
    VARIANT self{};
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    BSTR text = nullptr;
    const HRESULT result = (accessible->*get)(self, &text);
    accessible->Release();
    std::string given = result == S_OK && text != nullptr ? Narrow(text) : "(none)";
    SysFreeString(text);
    return given;
}

// The accessibility events raised in this process, as a screen reader's hook
// receives them: out of context, while the test's thread handles its
// messages.
class WinEventRecorder {
public:
    WinEventRecorder()
        : hook_(SetWinEventHook(EVENT_OBJECT_NAMECHANGE, EVENT_OBJECT_VALUECHANGE, nullptr, &Record,
                                GetCurrentProcessId(), 0, WINEVENT_OUTOFCONTEXT)) {
        Clear();
    }
    ~WinEventRecorder() {
        if (hook_ != nullptr) {
            UnhookWinEvent(hook_);
        }
    }
    WinEventRecorder(const WinEventRecorder&) = delete;
    WinEventRecorder& operator=(const WinEventRecorder&) = delete;

    bool Hooked() const { return hook_ != nullptr; }
    void Clear() { Events().clear(); }
    // How many times `event` was raised for the client area of `window`.
    int Count(DWORD event, HWND window) const {
        return static_cast<int>(std::count_if(Events().begin(), Events().end(), [&](const auto& e) {
            return e.Event == event && e.Window == window && e.Object == OBJID_CLIENT &&
                   e.Child == CHILDID_SELF;
        }));
    }

private:
    struct Raised {
        DWORD Event;
        HWND Window;
        LONG Object;
        LONG Child;
    };
    // The callback has no context of its own; one recorder hooks at a time.
    static std::vector<Raised>& Events() {
        static std::vector<Raised> events;
        return events;
    }
    static void CALLBACK Record(HWINEVENTHOOK, DWORD event, HWND window, LONG object, LONG child,
                                DWORD, DWORD) {
        Events().push_back({event, window, object, child});
    }

    HWINEVENTHOOK hook_;
};

struct Win32FormTest : ::testing::Test, GameFolder {
    ScriptedOpenDialog openDialog;
    RecordingErrors errors;
    std::unique_ptr<TMainForm> form;

    Win32FormTest() { Install(); }

    void Open(int dpi = DesignDpi) {
        form = std::make_unique<TMainForm>(fake.Get(), openDialog, errors, dpi);
        ASSERT_TRUE(ShowInFront(*form, 5s));
    }

    // Handles the thread's messages until `done` or the time limit.
    bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 5s) {
        return test::PumpUntil(*form, done, limit);
    }
    // Long enough for any input sent to have been handled.
    void Settle() {
        PumpUntil([] { return false; }, 200ms);
    }

    HWND Of(ComponentId id) const { return form->Component(id); }
    std::string Text(ComponentId id) const { return Narrow(TextOf(Of(id))); }
    bool FixEnabled() const { return IsWindowEnabled(Of(ComponentId::FixButton)) != FALSE; }
    std::vector<std::string> Entries() const { return SavegameListEntries(form->Handle()); }
    int Selected() const {
        return static_cast<int>(SendMessageW(Of(ComponentId::SavegameList), CB_GETCURSEL, 0, 0));
    }
    // The component that has the keyboard focus, by name.
    std::string_view Focused() const {
        for (const form::Component& component : form::Components) {
            if (Of(component.Id) == GetFocus()) {
                return component.Name;
            }
        }
        return "(none)";
    }

    void Key(WORD key, std::initializer_list<WORD> modifiers = {}) {
        PressKey(key, modifiers);
        Settle();
    }
    void Type(const char* keys) {
        TypeKeys(keys);
        Settle();
    }
    void Click(ComponentId id) {
        ClickAt(CentreOf(Of(id)));
        Settle();
    }
    // Where a component is in the window's client area.
    Edges Placed(ComponentId id) const { return EdgesOf(PlacedRect(id)); }
    RECT PlacedRect(ComponentId id) const {
        RECT box{};
        GetWindowRect(Of(id), &box);
        MapWindowPoints(nullptr, form->Handle(), reinterpret_cast<POINT*>(&box), 2);
        return box;
    }
    // The names Tab visits from the list until it comes back.
    std::vector<std::string_view> TabCycle() {
        SetFocus(Of(ComponentId::SavegameList));
        std::vector<std::string_view> names;
        for (int step = 0; step < 10; ++step) {
            Key(VK_TAB);
            names.push_back(Focused());
            if (names.back() == "SavegameList") {
                break;
            }
        }
        return names;
    }
};

TEST_F(Win32FormTest, BuildsWindowAndComponentsFromTheFormDescription) {
    Catalogue({"Die Insel"});
    Open();

    EXPECT_EQ(Narrow(TextOf(form->Handle())), form::MainForm.Caption);
    const form::Rect& outer = form::MainForm.Bounds;
    RECT window{};
    GetWindowRect(form->Handle(), &window);
    EXPECT_EQ(EdgesOf(window), Scaled(outer, DesignDpi));
    // The standard resizable frame, with the system menu and both buttons.
    for (const LONG_PTR bit :
         {WS_CAPTION, WS_SYSMENU, WS_THICKFRAME, WS_MINIMIZEBOX, WS_MAXIMIZEBOX}) {
        EXPECT_EQ(Style(form->Handle()) & bit, bit);
    }
    EXPECT_NE(GetClassLongPtrW(form->Handle(), GCLP_HICON), 0) << "the program's icon";
    // Its own face fits the design: nothing is widened.
    EXPECT_EQ(form->HorizontalScale(), 1.0);

    for (const form::Component& component : form::Components) {
        SCOPED_TRACE(std::string(component.Name));
        const HWND control = Of(component.Id);
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(GetDlgItem(form->Handle(), ControlId(component.Id)), control);
        EXPECT_EQ(Placed(component.Id), Expected(component, control, DesignDpi));
        EXPECT_EQ(IsWindowEnabled(control) != FALSE, component.Enabled);
        EXPECT_EQ((Style(control) & WS_TABSTOP) != 0, component.TakesFocus);

        LOGFONTW font{};
        ASSERT_EQ(GetObjectW(reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)),
                             sizeof font, &font),
                  static_cast<int>(sizeof font));
        EXPECT_EQ(Narrow(font.lfFaceName), form::MainForm.FontFace);
        EXPECT_EQ(font.lfHeight, form::MainForm.FontHeight);
        EXPECT_EQ(font.lfWeight, component.Bold ? FW_BOLD : FW_NORMAL);

        const LONG_PTR style = Style(control);
        std::string text = Narrow(TextOf(control));
        switch (component.Kind) {
        case ComponentKind::Label:
        case ComponentKind::StaticText:
            EXPECT_EQ(ClassOf(control), L"Static");
            // Paths are shown as typed, "&" included.
            EXPECT_NE(style & SS_NOPREFIX, 0);
            EXPECT_EQ((style & SS_SUNKEN) != 0, component.SunkenBorder);
            break;
        case ComponentKind::MultiLineText:
            EXPECT_EQ(ClassOf(control), L"Edit");
            EXPECT_EQ(style & (ES_MULTILINE | ES_READONLY), ES_MULTILINE | ES_READONLY);
            EXPECT_EQ(style & (WS_HSCROLL | WS_VSCROLL | ES_AUTOHSCROLL), 0);
            // One line of the control for each of the text's: each fits the
            // box in its face, and the line ends are the control's own.
            EXPECT_EQ(SendMessageW(control, EM_GETLINECOUNT, 0, 0), 4);
            text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
            break;
        case ComponentKind::DropDownList:
            EXPECT_EQ(ClassOf(control), L"ComboBox");
            EXPECT_EQ(style & (CBS_DROPDOWNLIST | CBS_SORT), CBS_DROPDOWNLIST);
            EXPECT_EQ(SendMessageW(control, CB_GETITEMHEIGHT, 0, 0), component.ItemHeight);
            break;
        case ComponentKind::Button:
            EXPECT_EQ(ClassOf(control), L"Button");
            EXPECT_EQ(style & BS_TYPEMASK, BS_PUSHBUTTON);
            break;
        }
        EXPECT_EQ(text, component.Text);
    }
    EXPECT_EQ(CutTexts(form->Handle(), OwnFont), std::vector<std::string>{});
}

TEST_F(Win32FormTest, ScalesPositionsSizesAndFontsByTheDpi) {
    for (const int dpi : {120, 144, 192}) {
        SCOPED_TRACE(dpi);
        Open(dpi);
        ExpectWhollyOnScreen(form->Handle(), ScaleToDpi(form::MainForm.Bounds, dpi));
        EXPECT_EQ(form->Dpi(), dpi);
        EXPECT_EQ(form->HorizontalScale(), 1.0);
        for (const form::Component& component : form::Components) {
            SCOPED_TRACE(std::string(component.Name));
            EXPECT_EQ(Placed(component.Id), Expected(component, Of(component.Id), dpi));
            EXPECT_EQ(FontOf(Of(component.Id)).lfHeight,
                      ScaleToDpi(form::MainForm.FontHeight, dpi));
        }
        EXPECT_EQ(CutTexts(form->Handle(), OwnFont), std::vector<std::string>{});
        form.reset();
    }
}

TEST_F(Win32FormTest, ShowsEveryTextWholeInItsFaceOrTheSystemsOwn) {
    Catalogue({"Die Insel"});
    Savegame("lastgame.gam", 12);
    Open();
    Key(VK_DOWN);
    ASSERT_EQ(Text(ComponentId::BadTilesCount), "12");

    // Where MS Sans Serif is missing, as in a prefix without Wine's fonts,
    // the system's face for messages stands in at the designed height.
    const int height = ScaleToDpi(form::MainForm.FontHeight, DesignDpi);
    const std::wstring face = ExpectedFace(height);
    // A wider face widens the form by one factor, and the window with it.
    const double scale = form->HorizontalScale();
    EXPECT_GE(scale, 1.0);
    EXPECT_EQ(Style(form->Handle()) & (WS_HSCROLL | WS_VSCROLL), 0);
    for (const form::Component& component : form::Components) {
        SCOPED_TRACE(std::string(component.Name));
        const HWND control = Of(component.Id);
        const LOGFONTW font = FontOf(control);
        EXPECT_EQ(font.lfFaceName, face);
        EXPECT_EQ(font.lfHeight, height);
        EXPECT_EQ(font.lfWeight, component.Bold ? FW_BOLD : FW_NORMAL);
        EXPECT_EQ(Placed(component.Id), Expected(component, control, DesignDpi, scale));
    }
    EXPECT_EQ(CutTexts(form->Handle(), OwnFont), std::vector<std::string>{});
}

// Bold as the system draws it, not only as the font asks: some faces
// realise a bold font from their regular glyphs.
TEST_F(Win32FormTest, LabelsAndButtonsAreDrawnBoldAtEveryDpi) {
    Catalogue({});
    Savegame("lastgame.gam", 12);
    for (const int dpi : {DesignDpi, 120, 144, 192}) {
        SCOPED_TRACE(dpi);
        Open(dpi);
        Key(VK_DOWN);
        ASSERT_EQ(Text(ComponentId::BadTilesCount), "12");
        // Enabled, "Bugfix!" is drawn in the text's colour.
        ASSERT_TRUE(FixEnabled());
        for (const form::Component& component : form::Components) {
            if (component.Kind == ComponentKind::MultiLineText ||
                component.Kind == ComponentKind::DropDownList) {
                continue;
            }
            SCOPED_TRACE(std::string(component.Name));
            const HWND control = Of(component.Id);
            const std::wstring text = TextOf(control);
            ASSERT_FALSE(text.empty());
            LOGFONTW logical = FontOf(control);
            logical.lfWeight = FW_NORMAL;
            const HFONT regular = CreateFontIndirectW(&logical);
            ASSERT_NE(regular, nullptr);
            const long regularInk = Ink(regular, text);
            DeleteObject(regular);
            const long shown = ShownTextInk(control);
            EXPECT_GT(regularInk, 0);
            if (component.Bold) {
                EXPECT_GE(RealisedWeight(OwnFont(control)), FW_BOLD);
                // Bold strokes darken half as much again as regular ones.
                EXPECT_GT(shown * 5, regularInk * 6) << "regular: " << regularInk;
            } else {
                EXPECT_LT(RealisedWeight(OwnFont(control)), FW_BOLD);
                EXPECT_LT(shown * 5, regularInk * 6) << "regular: " << regularInk;
            }
        }
        form.reset();
    }
}

// The fallback keeps the weight: a face that the system draws bold from its
// regular glyphs gives way to the next.
TEST_F(Win32FormTest, TheFaceStandingInIsOneThatDrawsBold) {
    const std::wstring designed = Wide(form::MainForm.FontFace);
    const struct {
        const char* Case;
        std::wstring Designed;
        std::vector<std::wstring> Fallbacks;
    } cases[] = {
        {"designed face missing", L"No Such Face", {L"Tahoma", L"Arial"}},
        {"designed face present", designed, {L"Tahoma", L"Arial"}},
        {"Tahoma designed", L"Tahoma", {L"Arial"}},
    };
    for (const int dpi : {DesignDpi, 120, 144, 192}) {
        const int height = ScaleToDpi(form::MainForm.FontHeight, dpi);
        for (const auto& each : cases) {
            SCOPED_TRACE(std::string(each.Case) + " at " + std::to_string(dpi));
            // The first face, in order, that the system has and draws bold.
            std::vector<std::wstring> faces = each.Fallbacks;
            if (HasFace(each.Designed, height)) {
                faces.insert(faces.begin(), each.Designed);
            }
            const auto bold = std::find_if(faces.begin(), faces.end(), [height](const auto& face) {
                return DrawsBold(face, height);
            });
            ASSERT_NE(bold, faces.end());
            if (bold != faces.begin()) {
                std::cout << Narrow(faces.front()) << " is not drawn bold at " << height << "\n";
            }
            const std::wstring chosen = FaceFor(each.Designed, height, each.Fallbacks);
            EXPECT_EQ(Narrow(chosen), Narrow(*bold));
            // Drawn bolder than its regular by a measure of this test's own.
            const HFONT boldFont = CreateFormFont(chosen, height, true);
            const HFONT regularFont = CreateFormFont(chosen, height, false);
            const std::wstring sample = L"Harlequay: Bugfix! Others... Exit";
            EXPECT_GT(Ink(boldFont, sample) * 5, Ink(regularFont, sample) * 6);
            DeleteObject(boldFont);
            DeleteObject(regularFont);
        }
    }
}

// A count too wide for its box widens it to the right, within the window
// and clear of the other components; one that fits keeps the designed size.
TEST_F(Win32FormTest, BadTilesCountShowsEveryCountWhole) {
    for (const int dpi : {DesignDpi, 144}) {
        SCOPED_TRACE(dpi);
        Open(dpi);
        const form::Component& count = form::Of(ComponentId::BadTilesCount);
        const Edges designed = Expected(count, Of(count.Id), dpi);
        bool widened = false;
        for (const char* shown : {"0", "999", "99999", "1234567", "2147483647"}) {
            SCOPED_TRACE(shown);
            // Through the handler's own way of showing it.
            form->View().ShowBadTilesCount(shown);
            EXPECT_EQ(CutTexts(form->Handle(), OwnFont), std::vector<std::string>{});
            const RECT placed = PlacedRect(count.Id);
            const Edges edges = EdgesOf(placed);
            EXPECT_EQ((Edges{edges[0], edges[1], designed[2], edges[3]}), designed);
            EXPECT_GE(edges[2], designed[2]);
            widened = widened || edges[2] > designed[2];
            RECT client{};
            GetClientRect(form->Handle(), &client);
            EXPECT_LE(placed.right, client.right);
            for (const form::Component& other : form::Components) {
                RECT overlap{};
                const RECT box = PlacedRect(other.Id);
                if (other.Id != count.Id) {
                    EXPECT_FALSE(IntersectRect(&overlap, &box, &placed)) << other.Name;
                }
            }
        }
        EXPECT_TRUE(widened) << "the longest count needed more room";
        form->View().ShowBadTilesCount("3");
        EXPECT_EQ(Placed(count.Id), designed);
        form.reset();
    }
}

// The file box keeps the name in sight and gives the whole path in its
// tooltip and to the accessibility layer.
TEST_F(Win32FormTest, SelFileGivesTheWholePathInItsTooltipAndDescription) {
    Catalogue({});
    dir.MakeDir("savegame/" + std::string(120, 'x'));
    const std::string path = dir.WriteFile("savegame/" + std::string(120, 'x') + "/lastgame.gam",
                                           SavegameWithBadTiles(1));
    openDialog.AnswerPath(path);
    Open();
    Click(ComponentId::FileSelButton);
    const HWND box = Of(ComponentId::SelFile);
    ASSERT_EQ(Text(ComponentId::SelFile), path);
    EXPECT_NE(Style(box) & SS_PATHELLIPSIS, 0);

    ASSERT_NE(form->ToolTip(), nullptr);
    wchar_t tip[1024] = {};
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.hwnd = form->Handle();
    tool.uId = reinterpret_cast<UINT_PTR>(box);
    tool.lpszText = tip;
    SendMessageW(form->ToolTip(), TTM_GETTEXTW, std::size(tip), reinterpret_cast<LPARAM>(&tool));
    EXPECT_EQ(Narrow(tip), path);

    // The window gives it as an annotation, which Windows' proxies read;
    // Wine's give no description at all.
    const std::string description = AccessibleName(box, &IAccessible::get_accDescription);
    if (description != "(none)") {
        EXPECT_EQ(description, path);
    } else {
        std::cout << "This system's accessibility layer reads no annotations: the "
                     "description is not checked\n";
    }
}

// A pick, "Others..." and a repair tell screen readers of the new path and
// count: each box whose text changed raises a name change, after which its
// accessible name is the new text.
TEST_F(Win32FormTest, NewPathsAndCountsReachScreenReaders) {
    Catalogue({});
    const std::string lastgame = Savegame("lastgame.gam", 5);
    const std::string other = dir.WriteFile("Die Insel.gam", SavegameWithBadTiles(3));
    Open();
    WinEventRecorder recorder;
    ASSERT_TRUE(recorder.Hooked());
    // Whether this system delivers the events of its own process to a hook.
    NotifyWinEvent(EVENT_OBJECT_VALUECHANGE, Of(ComponentId::Explanation), OBJID_CLIENT,
                   CHILDID_SELF);
    if (!PumpUntil([&] {
            return recorder.Count(EVENT_OBJECT_VALUECHANGE, Of(ComponentId::Explanation)) > 0;
        })) {
        GTEST_SKIP() << "this system delivers no accessibility events to a hook";
    }
    const HWND path = Of(ComponentId::SelFile);
    const HWND count = Of(ComponentId::BadTilesCount);
    const struct {
        const char* Step;
        std::function<void()> Act;
        std::string Path;
        std::string Count;
        bool PathChanges;
    } steps[] = {
        {"pick", [&] { Key(VK_DOWN); }, lastgame, "5", true},
        {"Others...",
         [&] {
             openDialog.AnswerPath(other);
             Click(ComponentId::FileSelButton);
         },
         other, "3", true},
        {"repair", [&] { Click(ComponentId::FixButton); }, other, "0", false},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.Step);
        recorder.Clear();
        step.Act();
        ASSERT_TRUE(PumpUntil([&] { return recorder.Count(EVENT_OBJECT_NAMECHANGE, count) > 0; }))
            << "no name change of BadTilesCount";
        EXPECT_EQ(recorder.Count(EVENT_OBJECT_NAMECHANGE, count), 1);
        EXPECT_EQ(AccessibleName(count), step.Count);
        EXPECT_EQ(recorder.Count(EVENT_OBJECT_NAMECHANGE, path), step.PathChanges ? 1 : 0);
        EXPECT_EQ(AccessibleName(path), step.Path);
    }
    EXPECT_EQ(fake.messages.Shown.size(), 1u);
}

// The boxes belong to the main window: in front of it and disabling it while
// open, yet centred on the screen and captioned "Harlequay".
TEST_F(Win32FormTest, MessageBoxesAreOwnedByTheWindowAndCentredOnTheScreen) {
    Catalogue({});
    Savegame("lastgame.gam", 5);
    BoxOwner owner;
    Win32Messages messages(&owner);
    Win32ErrorDisplay display(&owner);
    const Services services = fake.Get();
    form =
        std::make_unique<TMainForm>(Services{messages, services.browser, services.registry,
                                             services.files, services.documents, services.machine},
                                    openDialog, display, DesignDpi, &owner);
    ASSERT_EQ(owner.Window(), form->Handle());
    ASSERT_TRUE(ShowInFront(*form, 5s));
    Key(VK_DOWN);

    const HWND window = form->Handle();
    std::vector<std::string> seen;
    auto answer = [&](HWND dialog) {
        const MessageBoxSeen box = ReadMessageBox(dialog);
        seen.push_back(Narrow(box.Text));
        EXPECT_EQ(Narrow(box.Caption), "Harlequay");
        EXPECT_EQ(GetWindow(dialog, GW_OWNER), window);
        EXPECT_FALSE(IsWindowEnabled(window));
        MONITORINFO monitor{};
        monitor.cbSize = sizeof monitor;
        GetMonitorInfoW(MonitorFromWindow(dialog, MONITOR_DEFAULTTOPRIMARY), &monitor);
        const RECT& area = monitor.rcWork;
        EXPECT_LE(std::abs(box.Centre.x - (area.left + area.right) / 2), 1);
        EXPECT_LE(std::abs(box.Centre.y - (area.top + area.bottom) / 2), 1);
        PressButton(dialog, IDOK);
    };
    {
        const DialogAnswerer answerer(answer);
        Click(ComponentId::FixButton);
        EXPECT_TRUE(answerer.Answered());
    }
    {
        const DialogAnswerer answerer(answer);
        openDialog.AnswerThrowing(HandlerErrors().front());
        Click(ComponentId::FileSelButton);
        EXPECT_TRUE(answerer.Answered());
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"Successfully softened 5 tiles.",
                                              "Cannot open file GAME.DAT."}));
    EXPECT_TRUE(IsWindowEnabled(window));
    form.reset();
    EXPECT_EQ(owner.Window(), nullptr);
}

TEST_F(Win32FormTest, ExplanationIsOnTheButtonFaceColour) {
    Open();
    const HWND explanation = Of(ComponentId::Explanation);
    RedrawWindow(form->Handle(), nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    // Below the last line, where no text is drawn.
    RECT inside{};
    GetClientRect(explanation, &inside);
    const HDC dc = GetDC(explanation);
    const COLORREF colour = GetPixel(dc, inside.right - 3, inside.bottom - 3);
    ReleaseDC(explanation, dc);
    EXPECT_EQ(colour, GetSysColor(COLOR_BTNFACE));
    EXPECT_NE(GetSysColor(COLOR_BTNFACE), GetSysColor(COLOR_WINDOW));
}

TEST_F(Win32FormTest, FocusStartsInTheListAndTabFollowsTheDescription) {
    Catalogue({});
    Savegame("lastgame.gam", 2);
    Open();
    EXPECT_EQ(Focused(), "SavegameList");
    // The disabled "Bugfix!" is passed over; the static texts take no focus.
    EXPECT_EQ(TabCycle(), (std::vector<std::string_view>{"FileSelButton", "ExitButton",
                                                         "Explanation", "SavegameList"}));

    Key(VK_DOWN);
    ASSERT_TRUE(FixEnabled());
    EXPECT_EQ(TabCycle(), (std::vector<std::string_view>{"FixButton", "FileSelButton", "ExitButton",
                                                         "Explanation", "SavegameList"}));
    Key(VK_TAB, {VK_SHIFT});
    EXPECT_EQ(Focused(), "Explanation");
}

TEST_F(Win32FormTest, EscAndEnterOutsideAButtonDoNothingOfTheirOwn) {
    Catalogue({"Die Insel"});
    Open();
    // Every component that takes the focus, the read-only explanation
    // included, which on its own would close the window on Esc; Enter
    // presses a focused button (EnterPressesTheFocusedButton).
    for (const form::Component& component : form::Components) {
        if (!component.TakesFocus || !component.Enabled) {
            continue;
        }
        SCOPED_TRACE(std::string(component.Name));
        SetFocus(Of(component.Id));
        if (component.Kind != ComponentKind::Button) {
            Key(VK_RETURN);
            HoldKey(VK_RETURN, 0, true);
            Settle();
        }
        Key(VK_ESCAPE);
        ASSERT_FALSE(form->Closed());
        EXPECT_EQ(Focused(), component.Name);
    }
    // No handler ran: the list has no entry picked, and nothing was asked.
    EXPECT_EQ(Selected(), -1);
    EXPECT_TRUE(openDialog.Filters.empty());
    EXPECT_TRUE(fake.messages.Shown.empty());
    EXPECT_TRUE(errors.Shown.empty());
}

// Enter and the keypad's Enter press the button that has the focus, once
// however long they are held; none becomes the window's default.
TEST_F(Win32FormTest, EnterPressesTheFocusedButton) {
    Catalogue({});
    const struct {
        const char* Name;
        bool Keypad;
    } keys[] = {{"Return", false}, {"keypad Enter", true}};
    for (const auto& key : keys) {
        SCOPED_TRACE(key.Name);
        Savegame("lastgame.gam", 5);
        fake.messages.Shown.clear();
        openDialog.Filters.clear();
        Open();
        Key(VK_DOWN);
        ASSERT_TRUE(FixEnabled());
        const auto enter = [&](ComponentId button, int repeats = 0) {
            SetFocus(Of(button));
            HoldKey(VK_RETURN, repeats, key.Keypad);
            Settle();
        };
        // In the list it presses nothing.
        enter(ComponentId::SavegameList);
        EXPECT_TRUE(fake.messages.Shown.empty());

        enter(ComponentId::FixButton);
        EXPECT_EQ(fake.messages.Shown, std::vector<std::string>{"Successfully softened 5 tiles."});
        EXPECT_FALSE(FixEnabled());

        openDialog.AnswerCancel();
        enter(ComponentId::FileSelButton, 3);
        EXPECT_EQ(openDialog.Filters.size(), 1u);

        for (const ComponentId button :
             {ComponentId::FixButton, ComponentId::FileSelButton, ComponentId::ExitButton}) {
            EXPECT_EQ(Style(Of(button)) & BS_TYPEMASK, BS_PUSHBUTTON) << form::Of(button).Name;
        }
        EXPECT_NE(HIWORD(SendMessageW(form->Handle(), DM_GETDEFID, 0, 0)), DC_HASDEFID);
        ASSERT_FALSE(form->Closed());
        enter(ComponentId::ExitButton);
        EXPECT_TRUE(form->Closed());
        form.reset();
    }
    EXPECT_TRUE(errors.Shown.empty());
}

TEST_F(Win32FormTest, ShowsTheCatalogueAsTypedWithNothingSelected) {
    Catalogue({"Die Insel", "Im Auftr d K\xF6nigs", "Tom & Jerry"});
    Open();
    EXPECT_EQ(Entries(), (std::vector<std::string>{"Last game", "Die Insel",
                                                   "Im Auftr d K\xC3\xB6nigs", "Tom & Jerry"}));
    EXPECT_EQ(Selected(), -1);
    EXPECT_EQ(Text(ComponentId::SelFile), "");
    EXPECT_TRUE(fake.messages.Shown.empty());
}

// With only the History Edition found, the real window lists its savegames
// and asks no folder browser, which the unscripted browser would fail.
TEST_F(Win32FormTest, OnlyTheHistoryEditionFillsTheListWithoutAFolderBrowser) {
    const TempDir documents;
    const std::string island = OnlyHistoryEdition(documents);
    Open();
    EXPECT_EQ(Entries(), (std::vector<std::string>{"Last game", "Meine Insel"}));
    EXPECT_EQ(Selected(), -1);
    EXPECT_TRUE(fake.browser.Calls.empty());

    Key(VK_DOWN);
    Key(VK_DOWN);
    EXPECT_EQ(Text(ComponentId::SelFile), island);
    EXPECT_EQ(Text(ComponentId::BadTilesCount), "2");
    EXPECT_TRUE(FixEnabled());
    EXPECT_TRUE(fake.browser.Calls.empty());
    EXPECT_TRUE(fake.messages.Shown.empty());
}

TEST_F(Win32FormTest, ArrowKeysReachTheListsHandler) {
    Catalogue({"Die Insel"});
    const std::string lastgame = Savegame("lastgame.gam", 2);
    const std::string game00 = Savegame("game00.gam", 0);
    Open();

    Key(VK_DOWN);
    EXPECT_EQ(Selected(), 0);
    EXPECT_EQ(Text(ComponentId::SelFile), lastgame);
    EXPECT_EQ(Text(ComponentId::BadTilesCount), "2");
    EXPECT_TRUE(FixEnabled());

    Key(VK_DOWN);
    EXPECT_EQ(Selected(), 1);
    EXPECT_EQ(Text(ComponentId::SelFile), game00);
    EXPECT_EQ(Text(ComponentId::BadTilesCount), "0");
    EXPECT_FALSE(FixEnabled());
    EXPECT_TRUE(fake.messages.Shown.empty());
}

TEST_F(Win32FormTest, TypedLettersAndTheMouseReachTheListsHandler) {
    Catalogue({"Die Insel", "Im Auftr d K\xF6nigs", "Neue Welt"});
    const std::string game01 = Savegame("game01.gam", 4);
    const std::string game02 = Savegame("game02.gam", 1);
    Open();

    Type("i");
    EXPECT_EQ(Selected(), 2);
    EXPECT_EQ(Text(ComponentId::SelFile), game01);
    EXPECT_EQ(Text(ComponentId::BadTilesCount), "4");

    // A click opens the list, a click on an entry picks it.
    const HWND list = Of(ComponentId::SavegameList);
    Click(ComponentId::SavegameList);
    ASSERT_TRUE(PumpUntil([list] { return SendMessageW(list, CB_GETDROPPEDSTATE, 0, 0) != 0; }));
    COMBOBOXINFO parts{};
    parts.cbSize = sizeof parts;
    ASSERT_TRUE(GetComboBoxInfo(list, &parts));
    RECT entry{};
    ASSERT_NE(SendMessageW(parts.hwndList, LB_GETITEMRECT, 3, reinterpret_cast<LPARAM>(&entry)),
              LB_ERR);
    POINT at{(entry.left + entry.right) / 2, (entry.top + entry.bottom) / 2};
    ClientToScreen(parts.hwndList, &at);
    ClickAt(at);
    Settle();
    EXPECT_EQ(Selected(), 3);
    EXPECT_EQ(Text(ComponentId::SelFile), game02);
    EXPECT_EQ(Text(ComponentId::BadTilesCount), "1");
}

TEST_F(Win32FormTest, ButtonsReachTheirHandlers) {
    Catalogue({});
    Savegame("lastgame.gam", 2);
    Open();
    Key(VK_DOWN);
    ASSERT_EQ(Selected(), 0);

    const std::string path = dir.WriteFile("Tom & Jerry.gam", SavegameWithBadTiles(5));
    openDialog.AnswerPath(path);
    Click(ComponentId::FileSelButton);
    EXPECT_EQ(openDialog.Filters, std::vector<std::string>{"1602 Savegames (*.gam)|*.gam"});
    EXPECT_EQ(Selected(), -1);
    EXPECT_EQ(Text(ComponentId::SelFile), path);
    EXPECT_EQ(Text(ComponentId::BadTilesCount), "5");
    ASSERT_TRUE(FixEnabled());

    // A click gives the button the focus; disabled, it passes it on.
    Click(ComponentId::FixButton);
    EXPECT_EQ(fake.messages.Shown, std::vector<std::string>{"Successfully softened 5 tiles."});
    EXPECT_EQ(Text(ComponentId::BadTilesCount), "0");
    EXPECT_FALSE(FixEnabled());
    EXPECT_EQ(Focused(), "FileSelButton");

    Click(ComponentId::ExitButton);
    EXPECT_TRUE(form->Closed());
}

TEST_F(Win32FormTest, ClosingAsksNothing) {
    Catalogue({});
    Savegame("lastgame.gam", 3);
    const struct {
        const char* Way;
        std::function<void(Win32FormTest&)> Close;
    } ways[] = {
        {"Exit", [](Win32FormTest& test) { test.Click(ComponentId::ExitButton); }},
        // From a button: Wine's drop-down list keeps Alt+F4 for itself.
        {"Alt+F4",
         [](Win32FormTest& test) {
             SetFocus(test.Of(ComponentId::FileSelButton));
             test.Key(VK_F4, {VK_MENU});
         }},
        {"system menu",
         [](Win32FormTest& test) {
             PostMessageW(test.form->Handle(), WM_SYSCOMMAND, SC_CLOSE, 0);
             test.Settle();
         }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.Way);
        Open();
        // A count held in memory, not repaired: closing drops it unasked.
        Key(VK_DOWN);
        ASSERT_TRUE(FixEnabled());
        way.Close(*this);
        EXPECT_TRUE(form->Closed());
        EXPECT_EQ(FindDialog(GetCurrentThreadId()), nullptr);
    }
    EXPECT_TRUE(fake.messages.Shown.empty());
    EXPECT_TRUE(errors.Shown.empty());
}

TEST_F(Win32FormTest, AnyErrorInAHandlerIsShownAndTheWindowGoesOn) {
    Catalogue({"Die Insel"});
    const std::string game00 = Savegame("game00.gam", 2);
    Open();

    for (const HandlerError& error : HandlerErrors()) {
        errors.Shown.clear();
        openDialog.AnswerThrowing(error);
        Click(ComponentId::FileSelButton);
        EXPECT_EQ(errors.Shown, std::vector<std::string>{error.Shown});
        EXPECT_FALSE(form->Closed());
    }

    // A platform error from the savegame code, in the list's handler.
    errors.Shown.clear();
    BreakInstallDir();
    SetFocus(Of(ComponentId::SavegameList));
    Key(VK_DOWN);
    EXPECT_EQ(errors.Shown, std::vector<std::string>{InvalidInstallDir});

    fake.registry.SetString(GameKey, InstallDirValue, dir.Str());
    Key(VK_DOWN);
    EXPECT_EQ(Text(ComponentId::SelFile), game00);
    EXPECT_EQ(errors.Shown.size(), 1u);
}

TEST_F(Win32FormTest, ASmallerWindowScrollsAndTheComponentsKeepTheirPlaces) {
    Open();
    const HWND window = form->Handle();
    EXPECT_EQ(Style(window) & (WS_HSCROLL | WS_VSCROLL), 0);

    SetWindowPos(window, nullptr, 0, 0, 200, 150, SWP_NOMOVE | SWP_NOZORDER);
    Settle();
    EXPECT_EQ(Style(window) & (WS_HSCROLL | WS_VSCROLL), WS_HSCROLL | WS_VSCROLL);
    // Scrolled to the end, every component has moved with the area.
    SendMessageW(window, WM_HSCROLL, SB_BOTTOM, 0);
    SendMessageW(window, WM_VSCROLL, SB_BOTTOM, 0);
    const POINT scrolled{GetScrollPos(window, SB_HORZ), GetScrollPos(window, SB_VERT)};
    EXPECT_GT(scrolled.x, 0);
    EXPECT_GT(scrolled.y, 0);
    for (const form::Component& component : form::Components) {
        SCOPED_TRACE(std::string(component.Name));
        RECT box = PlacedRect(component.Id);
        OffsetRect(&box, scrolled.x, scrolled.y);
        EXPECT_EQ(EdgesOf(box), Expected(component, Of(component.Id), DesignDpi));
    }
    // The last component's far corner is in sight.
    RECT client{};
    GetClientRect(window, &client);
    LONG right = 0;
    LONG bottom = 0;
    for (const form::Component& component : form::Components) {
        right = std::max(right, PlacedRect(component.Id).right);
        bottom = std::max(bottom, PlacedRect(component.Id).bottom);
    }
    EXPECT_EQ(right, client.right);
    EXPECT_EQ(bottom, client.bottom);

    // Back at its size, the bars go, and so does the scrolling.
    const form::Rect& outer = form::MainForm.Bounds;
    SetWindowPos(window, nullptr, 0, 0, outer.Width, outer.Height, SWP_NOMOVE | SWP_NOZORDER);
    Settle();
    EXPECT_EQ(Style(window) & (WS_HSCROLL | WS_VSCROLL), 0);
    for (const form::Component& component : form::Components) {
        EXPECT_EQ(Placed(component.Id), Expected(component, Of(component.Id), DesignDpi))
            << component.Name;
    }
}

TEST_F(Win32FormTest, ADpiChangeLaysTheWindowOutAgainWhereTheSystemSuggests) {
    Catalogue({"Die Insel"});
    Savegame("lastgame.gam", 3);
    Open();
    Key(VK_DOWN);
    ASSERT_EQ(Text(ComponentId::BadTilesCount), "3");
    // Made small and scrolled: the new layout starts from the origin.
    const HWND window = form->Handle();
    SetWindowPos(window, nullptr, 0, 0, 200, 150, SWP_NOMOVE | SWP_NOZORDER);
    SendMessageW(window, WM_HSCROLL, SB_BOTTOM, 0);
    SendMessageW(window, WM_VSCROLL, SB_BOTTOM, 0);
    Settle();

    for (const int dpi : {120, 144, 192, 96}) {
        SCOPED_TRACE(dpi);
        // The design's size at the new DPI, somewhere else on the screen.
        const RECT outer = ScaleToDpi(form::MainForm.Bounds, dpi);
        RECT suggested = {0, 0, outer.right - outer.left, outer.bottom - outer.top};
        OffsetRect(&suggested, 30 + dpi / 8, 20 + dpi / 16);
        SendMessageW(window, WM_DPICHANGED, MAKEWPARAM(dpi, dpi),
                     reinterpret_cast<LPARAM>(&suggested));
        Settle();

        EXPECT_EQ(form->Dpi(), dpi);
        RECT placed{};
        GetWindowRect(window, &placed);
        EXPECT_EQ(EdgesOf(placed), EdgesOf(suggested));
        EXPECT_EQ(Style(window) & (WS_HSCROLL | WS_VSCROLL), 0);
        EXPECT_EQ(form->HorizontalScale(), 1.0);
        for (const form::Component& component : form::Components) {
            SCOPED_TRACE(std::string(component.Name));
            const HWND control = Of(component.Id);
            EXPECT_EQ(Placed(component.Id), Expected(component, control, dpi));
            const LOGFONTW font = FontOf(control);
            EXPECT_EQ(Narrow(font.lfFaceName), form::MainForm.FontFace);
            EXPECT_EQ(font.lfHeight, ScaleToDpi(form::MainForm.FontHeight, dpi));
            EXPECT_EQ(font.lfWeight, component.Bold ? FW_BOLD : FW_NORMAL);
        }
        EXPECT_EQ(CutTexts(window, OwnFont), std::vector<std::string>{});
    }
    // The window goes on as before.
    EXPECT_EQ(Text(ComponentId::BadTilesCount), "3");
    SetFocus(Of(ComponentId::SavegameList));
    Key(VK_DOWN);
    EXPECT_EQ(Selected(), 1);
}

TEST_F(Win32FormTest, EachLabelComesJustBeforeWhatItNamesAndTakesNoFocus) {
    Catalogue({"Die Insel"});
    Savegame("lastgame.gam", 3);
    Open();
    Key(VK_DOWN);
    // Windows' accessibility names a control by the static text before it in
    // the window's order.
    const struct {
        ComponentId Named;
        const char* Label;
    } labelled[] = {
        {ComponentId::SavegameList, "Please select a savegame:"},
        {ComponentId::SelFile, "File selected:"},
        {ComponentId::BadTilesCount, "Bad tiles found:"},
    };
    for (const auto& expected : labelled) {
        SCOPED_TRACE(std::string(form::Of(expected.Named).Name));
        const HWND before = GetWindow(Of(expected.Named), GW_HWNDPREV);
        ASSERT_NE(before, nullptr);
        EXPECT_EQ(ClassOf(before), L"Static");
        EXPECT_EQ(Narrow(TextOf(before)), expected.Label);
        EXPECT_EQ(Style(before) & (WS_TABSTOP | WS_GROUP), 0);
    }
    // Buttons are named by their texts.
    for (const ComponentId button :
         {ComponentId::FixButton, ComponentId::FileSelButton, ComponentId::ExitButton}) {
        EXPECT_EQ(AccessibleName(Of(button)), form::Of(button).Text);
    }
}

TEST_F(Win32FormTest, OpenedWithoutADpiItTakesItsMonitors) {
    form = std::make_unique<TMainForm>(fake.Get(), openDialog, errors);
    EXPECT_EQ(form->Dpi(), static_cast<int>(GetDpiForWindow(form->Handle())));
    ExpectWhollyOnScreen(form->Handle(), ScaleToDpi(form::MainForm.Bounds, form->Dpi()));
}

TEST_F(Win32FormTest, StartUpShowsTheWindowAndRunsTheLoopUntilItCloses) {
    bool ran = false;
    const int status =
        RunMainWindow(fake.Get(), openDialog, errors, SW_SHOWNORMAL, [&](TMainForm& shown) {
            ran = true;
            EXPECT_TRUE(IsWindowVisible(shown.Handle()));
            EXPECT_EQ(GetFocus(), shown.Component(ComponentId::SavegameList));
            // Pressed while the program's own loop runs.
            PostMessageW(shown.Component(ComponentId::ExitButton), BM_CLICK, 0, 0);
            RunMessageLoop(shown);
            EXPECT_TRUE(shown.Closed());
        });
    EXPECT_TRUE(ran);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(errors.Shown.empty());
}

TEST_F(Win32FormTest, PlatformErrorAtStartUpIsShownAndNoWindowAppears) {
    BreakInstallDir();
    bool ran = false;
    const int status = RunMainWindow(fake.Get(), openDialog, errors, SW_SHOWNORMAL,
                                     [&](TMainForm&) { ran = true; });
    EXPECT_FALSE(ran);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(errors.Shown, std::vector<std::string>{InvalidInstallDir});
    // The window that was being built is gone.
    bool anyWindow = false;
    for (const HWND window : ThreadWindows(GetCurrentThreadId())) {
        anyWindow = anyWindow || ClassOf(window) == MainFormClass;
    }
    EXPECT_FALSE(anyWindow);
}

} // namespace
} // namespace harlequay::test
