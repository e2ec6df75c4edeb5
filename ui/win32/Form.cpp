#include "Form.h"
#include "Resources.h"
#include "platform/Wide_windows.h"
#include "ui/Dispatch.h"

#include <commctrl.h>

#include <algorithm>

namespace harlequay {
namespace {

using form::ComponentId;
using form::ComponentKind;

// How many entries the open list shows before it scrolls.
constexpr int DroppedEntries = 8;
// The distance of one step of a scroll bar's arrows, at 96 dpi.
constexpr int ScrollLine = 8;

HINSTANCE Instance() {
    return GetModuleHandleW(nullptr);
}

void RegisterMainFormClass(WNDPROC windowProc) {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    if (GetClassInfoExW(Instance(), MainFormClass, &windowClass)) {
        return;
    }
    windowClass.lpfnWndProc = windowProc;
    windowClass.hInstance = Instance();
    windowClass.lpszClassName = MainFormClass;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    // The program's icon, in the sizes the system asks for; none in a
    // program built without the resources.
    windowClass.hIcon = static_cast<HICON>(
        LoadImageW(Instance(), MAKEINTRESOURCEW(HARLEQUAY_ICON), IMAGE_ICON, 0, 0, LR_DEFAULTSIZE));
    windowClass.hIconSm = static_cast<HICON>(
        LoadImageW(Instance(), MAKEINTRESOURCEW(HARLEQUAY_ICON), IMAGE_ICON,
                   GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    if (RegisterClassExW(&windowClass) == 0) {
        throw PlatformError("Cannot register the main window's class");
    }
}

// The window's style, and the style and class of each kind of component.
constexpr DWORD MainStyle = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;

struct ControlKind {
    const wchar_t* ClassName;
    DWORD Style;
    DWORD ExStyle;
};

ControlKind KindOf(const form::Component& component) {
    switch (component.Kind) {
    case ComponentKind::Label:
        return {L"STATIC", SS_LEFTNOWORDWRAP | SS_NOPREFIX, 0};
    case ComponentKind::StaticText:
        // Paths are shown as typed; one too long for the box loses its
        // middle, so that the file's own name stays in sight.
        return {L"STATIC",
                SS_LEFTNOWORDWRAP | SS_NOPREFIX | SS_PATHELLIPSIS |
                    (component.SunkenBorder ? SS_SUNKEN : 0u),
                0};
    case ComponentKind::MultiLineText:
        // No ES_AUTOHSCROLL: lines wrap at the box's width, which no border
        // narrows.
        return {L"EDIT", ES_MULTILINE | ES_READONLY, 0};
    case ComponentKind::DropDownList:
        return {L"COMBOBOX", CBS_DROPDOWNLIST | WS_VSCROLL, 0};
    case ComponentKind::Button:
        // Not BS_DEFPUSHBUTTON: no button is the window's default.
        return {L"BUTTON", BS_PUSHBUTTON, 0};
    }
    return {L"STATIC", 0, 0};
}

// The EDIT control shows "\r\n" as a line end and nothing else.
std::string WindowsLineEnds(std::string_view text) {
    std::string converted;
    for (const char c : text) {
        if (c == '\n') {
            converted += '\r';
        }
        converted += c;
    }
    return converted;
}

// The read-only explanation would take Tab, Enter and Esc for itself as
// every multi-line edit does, and close the window on Esc; here they move
// the focus or do nothing, as in every other component.
LRESULT CALLBACK WithoutDialogKeys(HWND control, UINT message, WPARAM wParam, LPARAM lParam,
                                   UINT_PTR, DWORD_PTR) {
    const LRESULT result = DefSubclassProc(control, message, wParam, lParam);
    if (message == WM_GETDLGCODE) {
        return result & ~static_cast<LRESULT>(DLGC_WANTALLKEYS | DLGC_WANTTAB);
    }
    return result;
}

// Makes a combo box as high when closed as `height`: its selection field
// takes up what the frame leaves. Not every version of the control reads
// back the field's height as it was set, so the closed height is measured
// after each step.
void FitClosedHeight(HWND list, int height) {
    LRESULT field = SendMessageW(list, CB_GETITEMHEIGHT, WPARAM(-1), 0);
    for (int step = 0; step < 3 && field > 0; ++step) {
        RECT closed{};
        GetWindowRect(list, &closed);
        const LONG missing = height - (closed.bottom - closed.top);
        if (missing == 0 || field + missing <= 0) {
            return;
        }
        field += missing;
        SendMessageW(list, CB_SETITEMHEIGHT, WPARAM(-1), field);
    }
}

TMainForm* FormOf(HWND window) {
    return reinterpret_cast<TMainForm*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

} // namespace

int SystemDpi() {
    const HDC screen = GetDC(nullptr);
    const int dpi = screen != nullptr ? GetDeviceCaps(screen, LOGPIXELSY) : DesignDpi;
    ReleaseDC(nullptr, screen);
    return dpi > 0 ? dpi : DesignDpi;
}

int ScaleToDpi(int pixels, int dpi) {
    return MulDiv(pixels, dpi, DesignDpi);
}

RECT ScaleToDpi(const form::Rect& box, int dpi) {
    return {ScaleToDpi(box.Left, dpi), ScaleToDpi(box.Top, dpi),
            ScaleToDpi(box.Left + box.Width, dpi), ScaleToDpi(box.Top + box.Height, dpi)};
}

TMainForm::TMainForm(const Services& services, FileOpenDialog& openDialog, ErrorDisplay& errors,
                     int dpi)
    : errors_(errors), dpi_(dpi) {
    const form::Window& design = form::MainForm;
    auto makeFont = [this, &design](bool bold) {
        const std::wstring face = Wide(design.FontFace);
        return Font(CreateFontW(Scaled(design.FontHeight), 0, 0, 0, bold ? FW_BOLD : FW_NORMAL,
                                FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                                CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS,
                                face.c_str()));
    };
    boldFont_ = makeFont(true);
    plainFont_ = makeFont(false);
    if (!boldFont_ || !plainFont_) {
        throw PlatformError("Cannot create the window's font");
    }

    RegisterMainFormClass(WindowProc);
    const RECT outer = Scaled(design.Bounds);
    CreateWindowExW(0, MainFormClass, Wide(design.Caption).c_str(), MainStyle, outer.left,
                    outer.top, outer.right - outer.left, outer.bottom - outer.top, nullptr, nullptr,
                    Instance(), this);
    if (window_ == nullptr) {
        throw PlatformError("Cannot create the main window");
    }
    try {
        CreateComponents();
        FAnalyser = std::make_unique<Analyser>(services);
        steps_ = std::make_unique<MainSteps>(*FAnalyser, static_cast<MainView&>(*this),
                                             services.messages, openDialog);
        steps_->ShowCatalogue();
    } catch (...) {
        DestroyWindow(window_);
        throw;
    }
}

void TMainForm::CreateComponents() {
    for (const form::Component& component : form::Components) {
        const ControlKind kind = KindOf(component);
        DWORD style = WS_CHILD | WS_VISIBLE | kind.Style;
        if (component.TakesFocus) {
            style |= WS_TABSTOP;
        }
        if (!component.Enabled) {
            style |= WS_DISABLED;
        }
        const RECT box = Scaled(component.Bounds);
        const int height = box.bottom - box.top;
        // A combo box's height is that of its open list.
        const int created = component.Kind == ComponentKind::DropDownList
                                ? height + Scaled(component.ItemHeight) * DroppedEntries + 2
                                : height;
        // Created in the table's order, which is the tab order.
        const HWND control = CreateWindowExW(
            kind.ExStyle, kind.ClassName,
            Wide(component.Kind == ComponentKind::MultiLineText ? WindowsLineEnds(component.Text)
                                                                : std::string(component.Text))
                .c_str(),
            style, box.left, box.top, box.right - box.left, created, window_,
            reinterpret_cast<HMENU>(static_cast<INT_PTR>(ControlId(component.Id))), Instance(),
            nullptr);
        if (control == nullptr) {
            throw PlatformError("Cannot create the component " + std::string(component.Name));
        }
        components_[form::IndexOf(component.Id)] = control;
        SendMessageW(control, WM_SETFONT,
                     reinterpret_cast<WPARAM>(component.Bold ? boldFont_.get() : plainFont_.get()),
                     FALSE);
        if (component.Kind == ComponentKind::MultiLineText) {
            SetWindowSubclass(control, WithoutDialogKeys, 0, 0);
        }
        if (component.Kind == ComponentKind::DropDownList) {
            SendMessageW(control, CB_SETITEMHEIGHT, 0, Scaled(component.ItemHeight));
            FitClosedHeight(control, height);
        }
        extent_.cx = std::max(extent_.cx, box.right);
        extent_.cy = std::max(extent_.cy, box.bottom);
    }
    UpdateScrollBars();
}

TMainForm::~TMainForm() {
    steps_.reset();
    FAnalyser.reset();
    if (window_ != nullptr) {
        DestroyWindow(window_);
    }
}

void TMainForm::Show(int showCommand) {
    ShowWindow(window_, showCommand);
    UpdateWindow(window_);
    SetFocus(FirstInTabOrder());
}

HWND TMainForm::FirstInTabOrder() const {
    return GetNextDlgTabItem(window_, nullptr, FALSE);
}

void TMainForm::SavegameListChange() {
    steps_->SavegameListChange(static_cast<std::int32_t>(
        SendMessageW(Component(ComponentId::SavegameList), CB_GETCURSEL, 0, 0)));
}

void TMainForm::FileSelButtonClick() {
    steps_->FileSelButtonClick();
}

void TMainForm::FixButtonClick() {
    steps_->FixButtonClick();
}

void TMainForm::ExitButtonClick() {
    SendMessageW(window_, WM_CLOSE, 0, 0);
}

void TMainForm::ShowSavegames(const std::vector<std::string>& names) {
    const HWND list = Component(ComponentId::SavegameList);
    SendMessageW(list, CB_RESETCONTENT, 0, 0);
    for (const std::string& name : names) {
        SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(name).c_str()));
    }
    ClearSavegameSelection();
}

void TMainForm::ClearSavegameSelection() {
    SendMessageW(Component(ComponentId::SavegameList), CB_SETCURSEL, WPARAM(-1), 0);
}

void TMainForm::ShowSelFile(const std::string& path) {
    SetWindowTextW(Component(ComponentId::SelFile), Wide(path).c_str());
}

void TMainForm::ShowBadTilesCount(const std::string& count) {
    SetWindowTextW(Component(ComponentId::BadTilesCount), Wide(count).c_str());
}

void TMainForm::EnableFixButton(bool enabled) {
    // A disabled control cannot keep the focus: it moves on, as Tab would.
    const HWND button = Component(ComponentId::FixButton);
    if (!enabled && GetFocus() == button) {
        SetFocus(GetNextDlgTabItem(window_, button, FALSE));
    }
    EnableWindow(button, enabled);
}

void TMainForm::Dispatch(form::Handler handler) {
    // No exception may cross the system's message dispatch.
    DispatchHandler(*this, handler, errors_);
}

LRESULT CALLBACK TMainForm::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* form =
            static_cast<TMainForm*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        form->window_ = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
    }
    TMainForm* form = FormOf(window);
    if (form == nullptr) {
        return DefWindowProcW(window, message, wParam, lParam);
    }
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        form->window_ = nullptr;
        form->components_.fill(nullptr);
        return DefWindowProcW(window, message, wParam, lParam);
    }
    return form->Handle(message, wParam, lParam);
}

const form::Component* TMainForm::ComponentOf(HWND control) const {
    if (control == nullptr) {
        return nullptr;
    }
    for (const form::Component& component : form::Components) {
        if (Component(component.Id) == control) {
            return &component;
        }
    }
    return nullptr;
}

LRESULT TMainForm::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_COMMAND: {
        // Enter and Esc send IDOK and IDCANCEL, which no control has: they
        // fall through and do nothing.
        const form::Component* component = ComponentOf(reinterpret_cast<HWND>(lParam));
        const WORD notification = HIWORD(wParam);
        if (component != nullptr &&
            ((component->Kind == ComponentKind::DropDownList && notification == CBN_SELCHANGE) ||
             (component->Kind == ComponentKind::Button && notification == BN_CLICKED))) {
            Dispatch(component->Event);
        }
        return 0;
    }
    case WM_CTLCOLORSTATIC: {
        const form::Component* component = ComponentOf(reinterpret_cast<HWND>(lParam));
        if (component != nullptr && component->Background == form::Colour::ButtonFace) {
            const auto dc = reinterpret_cast<HDC>(wParam);
            SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
            SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
            return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
        }
        break;
    }
    case WM_NEXTDLGCTL:
        // Sent by controls that move the focus as in a dialog.
        SetFocus(lParam != 0 ? reinterpret_cast<HWND>(wParam)
                             : GetNextDlgTabItem(window_, GetFocus(), wParam != 0));
        return 0;
    case WM_ACTIVATE:
        if (LOWORD(wParam) == WA_INACTIVE) {
            const HWND focus = GetFocus();
            if (focus != nullptr && IsChild(window_, focus)) {
                lastFocus_ = focus;
            }
            return 0;
        }
        break;
    case WM_SETFOCUS: {
        // Back to the control that had the focus, as a dialog does.
        const HWND focus =
            lastFocus_ != nullptr && IsWindow(lastFocus_) && IsWindowEnabled(lastFocus_)
                ? lastFocus_
                : FirstInTabOrder();
        if (focus != nullptr) {
            SetFocus(focus);
        }
        return 0;
    }
    case WM_SIZE:
        // A minimised window has no area to scroll.
        if (wParam != SIZE_MINIMIZED) {
            UpdateScrollBars();
        }
        return 0;
    case WM_HSCROLL:
        Scroll(SB_HORZ, LOWORD(wParam));
        return 0;
    case WM_VSCROLL:
        Scroll(SB_VERT, LOWORD(wParam));
        return 0;
    default:
        break;
    }
    return DefWindowProcW(window_, message, wParam, lParam);
}

void TMainForm::UpdateScrollBars() {
    if (window_ == nullptr) {
        return;
    }
    // Showing or hiding one bar changes the client area and comes back
    // here with the new size, so each bar reads the area afresh.
    for (const int bar : {SB_HORZ, SB_VERT}) {
        RECT client{};
        GetClientRect(window_, &client);
        SCROLLINFO info{};
        info.cbSize = sizeof info;
        info.fMask = SIF_RANGE | SIF_PAGE;
        info.nMin = 0;
        info.nMax = (bar == SB_HORZ ? extent_.cx : extent_.cy) - 1;
        info.nPage =
            static_cast<UINT>(std::max<LONG>(bar == SB_HORZ ? client.right : client.bottom, 0));
        SetScrollInfo(window_, bar, &info, TRUE);
        ScrollTo(bar, GetScrollPos(window_, bar));
    }
}

void TMainForm::Scroll(int bar, int request) {
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_ALL;
    GetScrollInfo(window_, bar, &info);
    int position = info.nPos;
    const int page = static_cast<int>(info.nPage);
    switch (request) {
    case SB_LINEUP:
        position -= Scaled(ScrollLine);
        break;
    case SB_LINEDOWN:
        position += Scaled(ScrollLine);
        break;
    case SB_PAGEUP:
        position -= page;
        break;
    case SB_PAGEDOWN:
        position += page;
        break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION:
        position = info.nTrackPos;
        break;
    case SB_TOP:
        position = info.nMin;
        break;
    case SB_BOTTOM:
        position = info.nMax;
        break;
    default:
        return;
    }
    // The system keeps the position within the range less the page.
    SetScrollPos(window_, bar, position, TRUE);
    ScrollTo(bar, GetScrollPos(window_, bar));
}

void TMainForm::ScrollTo(int bar, int position) {
    LONG& scrolled = bar == SB_HORZ ? scrolled_.x : scrolled_.y;
    const int by = static_cast<int>(scrolled) - position;
    if (by == 0) {
        return;
    }
    scrolled = position;
    // The components move with the area, keeping their places in it.
    ScrollWindowEx(window_, bar == SB_HORZ ? by : 0, bar == SB_VERT ? by : 0, nullptr, nullptr,
                   nullptr, nullptr, SW_SCROLLCHILDREN | SW_INVALIDATE | SW_ERASE);
}

} // namespace harlequay
