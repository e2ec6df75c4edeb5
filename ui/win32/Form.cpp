#include "Form.h"
#include "Resources.h"
#include "Win32Services.h"
#include "platform/Wide_windows.h"
#include "ui/Dispatch.h"

#include <commctrl.h>
#include <initguid.h>
#include <oleacc.h>

#include <algorithm>
#include <cmath>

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
        // middle, so that the file's own name stays in sight, and the
        // pointer over it shows it whole, which needs the mouse's messages.
        return {
            L"STATIC",
            SS_LEFTNOWORDWRAP | SS_NOPREFIX |
                (component.Long == form::LongText::LosesMiddle ? SS_PATHELLIPSIS | SS_NOTIFY : 0u) |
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

// Enter, on its own or the keypad's, presses the focused push button as
// Space does, which the dialog keys would otherwise send to the window as
// IDOK: no button is the window's default.
LRESULT CALLBACK EnterPresses(HWND button, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                              DWORD_PTR) {
    const auto enterAlone = [] {
        return GetKeyState(VK_SHIFT) >= 0 && GetKeyState(VK_CONTROL) >= 0 &&
               GetKeyState(VK_MENU) >= 0;
    };
    if (message == WM_GETDLGCODE && lParam != 0) {
        const MSG* key = reinterpret_cast<const MSG*>(lParam);
        if ((key->message == WM_KEYDOWN || key->message == WM_CHAR) &&
            (key->wParam == VK_RETURN || key->wParam == L'\r') && enterAlone()) {
            return DefSubclassProc(button, message, wParam, lParam) | DLGC_WANTMESSAGE;
        }
    }
    if (message == WM_KEYDOWN && wParam == VK_RETURN && enterAlone()) {
        // Held down, it presses once.
        if ((lParam & (1 << 30)) == 0) {
            SendMessageW(button, BM_CLICK, 0, 0);
        }
        return 0;
    }
    if (message == WM_CHAR && wParam == L'\r') {
        return 0;
    }
    return DefSubclassProc(button, message, wParam, lParam);
}

// Tells screen readers that a control's text, which is its accessible name,
// has changed: they announce it as the user's own changes.
void AnnounceNewName(HWND control) {
    NotifyWinEvent(EVENT_OBJECT_NAMECHANGE, control, OBJID_CLIENT, CHILDID_SELF);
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

// The tooltip's tool for a control of `window`, known by its handle.
TTTOOLINFOW ToolOf(HWND window, HWND control) {
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.hwnd = window;
    tool.uId = reinterpret_cast<UINT_PTR>(control);
    return tool;
}

// A control's text, as it shows it.
std::wstring TextOf(HWND control) {
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(control)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(
        GetWindowTextW(control, text.data(), static_cast<int>(text.size()))));
    return text;
}

TMainForm* FormOf(HWND window) {
    return reinterpret_cast<TMainForm*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

// The DPI of the monitor that shows `window`, where the system can tell it
// (Windows 10 from version 1607); the system's DPI on older Windows.
int WindowDpi(HWND window) {
    using GetDpiForWindowFunction = UINT(WINAPI*)(HWND);
    const HMODULE user32 = GetModuleHandleW(L"user32.dll");
    // Through void (*)(): the address is of a function of another type.
    const auto getDpi =
        user32 != nullptr ? reinterpret_cast<GetDpiForWindowFunction>(reinterpret_cast<void (*)()>(
                                GetProcAddress(user32, "GetDpiForWindow")))
                          : nullptr;
    const UINT dpi = getDpi != nullptr ? getDpi(window) : 0;
    return dpi > 0 ? static_cast<int>(dpi) : SystemDpi();
}

// The texts that the window draws in bold, which its bold font must show so.
std::wstring BoldTexts() {
    std::wstring texts;
    for (const form::Component& component : form::Components) {
        if (component.Bold && !component.Text.empty()) {
            texts += Wide(component.Text) + L' ';
        }
    }
    return texts;
}

LONG WidenedBy(LONG pixels, double scale) {
    return static_cast<LONG>(std::ceil(pixels * scale));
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

HFONT CreateFormFont(const std::wstring& face, int height, bool bold) {
    return CreateFontW(height, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE,
                       DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                       DEFAULT_PITCH | FF_SWISS, face.c_str());
}

std::wstring RealisedFace(HFONT font) {
    wchar_t realised[LF_FACESIZE] = {};
    if (const HDC dc = CreateCompatibleDC(nullptr)) {
        const HGDIOBJ previous = SelectObject(dc, font);
        GetTextFaceW(dc, LF_FACESIZE, realised);
        SelectObject(dc, previous);
        DeleteDC(dc);
    }
    return realised;
}

bool HasFace(const std::wstring& face, int height) {
    const HFONT probe = CreateFormFont(face, height, false);
    const std::wstring realised = RealisedFace(probe);
    DeleteObject(probe);
    return CompareStringOrdinal(realised.c_str(), -1, face.c_str(), -1, TRUE) == CSTR_EQUAL;
}

long Ink(HFONT font, std::wstring_view text) {
    const SIZE size = TextExtent(font, text);
    // A margin for the overhang of an emboldened face.
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = size.cx + 8;
    info.bmiHeader.biHeight = -(size.cy + 8);
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    long ink = 0;
    const HDC dc = CreateCompatibleDC(nullptr);
    void* bits = nullptr;
    const HBITMAP bitmap =
        dc != nullptr ? CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0) : nullptr;
    if (bitmap != nullptr && bits != nullptr) {
        const HGDIOBJ previousBitmap = SelectObject(dc, bitmap);
        const HGDIOBJ previousFont = SelectObject(dc, font);
        RECT all{0, 0, info.bmiHeader.biWidth, -info.bmiHeader.biHeight};
        FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        SetTextColor(dc, RGB(0, 0, 0));
        SetBkMode(dc, TRANSPARENT);
        TextOutW(dc, 4, 4, text.data(), static_cast<int>(text.size()));
        GdiFlush();
        const auto* pixels = static_cast<const DWORD*>(bits);
        const auto count =
            static_cast<std::size_t>(all.right) * static_cast<std::size_t>(all.bottom);
        // Darker than mid-grey in green, which every antialiasing keeps.
        ink = static_cast<long>(std::count_if(
            pixels, pixels + count, [](DWORD pixel) { return ((pixel >> 8) & 0xFF) < 128; }));
        SelectObject(dc, previousFont);
        SelectObject(dc, previousBitmap);
    }
    if (bitmap != nullptr) {
        DeleteObject(bitmap);
    }
    if (dc != nullptr) {
        DeleteDC(dc);
    }
    return ink;
}

bool DrawsBold(const std::wstring& face, int height) {
    const HFONT bold = CreateFormFont(face, height, true);
    const HFONT regular = CreateFormFont(face, height, false);
    const std::wstring texts = BoldTexts();
    // Real bold strokes darken half as much again as the regular ones; a
    // bold drawn from the regular glyphs darkens no more.
    const bool drawsBold =
        bold != nullptr && regular != nullptr && Ink(bold, texts) * 5 > Ink(regular, texts) * 6;
    DeleteObject(bold);
    DeleteObject(regular);
    return drawsBold;
}

std::wstring FaceFor(const std::wstring& designed, int height,
                     const std::vector<std::wstring>& fallbacks) {
    // Where the designed face is missing, the font mapper would stand in
    // whatever face it finds, often a wide one: the fallbacks are faces
    // made to be read at this size.
    const bool hasDesigned = HasFace(designed, height);
    if (hasDesigned && DrawsBold(designed, height)) {
        return designed;
    }
    for (const std::wstring& face : fallbacks) {
        if (DrawsBold(face, height)) {
            return face;
        }
    }
    return hasDesigned || fallbacks.empty() ? designed : fallbacks.front();
}

std::vector<std::wstring> FallbackFaces() {
    std::vector<std::wstring> faces;
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0) &&
        metrics.lfMessageFont.lfFaceName[0] != L'\0') {
        faces.emplace_back(metrics.lfMessageFont.lfFaceName);
    }
    faces.emplace_back(L"Arial");
    return faces;
}

SIZE TextExtent(HFONT font, std::wstring_view text) {
    SIZE size{};
    const HDC dc = CreateCompatibleDC(nullptr);
    if (dc == nullptr) {
        return size;
    }
    const HGDIOBJ previous = SelectObject(dc, font);
    GetTextExtentPoint32W(dc, text.data(), static_cast<int>(text.size()), &size);
    SelectObject(dc, previous);
    DeleteDC(dc);
    return size;
}

RECT Widened(const RECT& box, double scale) {
    const LONG left = WidenedBy(box.left, scale);
    return {left, box.top, left + WidenedBy(box.right - box.left, scale), box.bottom};
}

TMainForm::TMainForm(const Services& services, FileOpenDialog& openDialog, ErrorDisplay& errors,
                     std::optional<int> dpi, BoxOwner* owner)
    : errors_(errors), owner_(owner), dpi_(dpi ? *dpi : SystemDpi()) {
    const form::Window& design = form::MainForm;
    RegisterMainFormClass(WindowProc);
    RECT outer = Scaled(design.Bounds);
    CreateWindowExW(0, MainFormClass, Wide(design.Caption).c_str(), MainStyle, outer.left,
                    outer.top, outer.right - outer.left, outer.bottom - outer.top, nullptr, nullptr,
                    Instance(), this);
    if (window_ == nullptr) {
        throw PlatformError("Cannot create the main window");
    }
    // The boxes shown while the catalogue is read already belong here.
    if (owner_ != nullptr) {
        owner_->Set(window_);
    }
    try {
        // Opened on a monitor of another DPI than the system's: sized for it.
        const int shown = dpi ? dpi_ : WindowDpi(window_);
        if (shown != dpi_) {
            dpi_ = shown;
            outer = Scaled(design.Bounds);
            SetWindowPos(window_, nullptr, outer.left, outer.top, outer.right - outer.left,
                         outer.bottom - outer.top, SWP_NOZORDER | SWP_NOACTIVATE);
        }
        CreateComponents();
        if (!MakeFonts()) {
            throw PlatformError("Cannot create the window's font");
        }
        LayOut();
        // A wider form widens the client area by the same factor; the
        // frame stays as it is.
        RECT client{};
        GetClientRect(window_, &client);
        const LONG width =
            outer.right - outer.left + WidenedBy(client.right, scale_) - client.right;
        SetWindowPos(window_, nullptr, 0, 0, width, outer.bottom - outer.top,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        MoveOntoScreen();
        UpdateScrollBars();
        FAnalyser = std::make_unique<Analyser>(services);
        steps_ = std::make_unique<MainSteps>(*FAnalyser, static_cast<MainView&>(*this),
                                             services.messages, services.browser, openDialog);
        steps_->ShowCatalogue();
    } catch (...) {
        DestroyWindow(window_);
        if (owner_ != nullptr) {
            owner_->Set(nullptr);
        }
        throw;
    }
}

void TMainForm::MoveOntoScreen() {
    RECT placed{};
    GetWindowRect(window_, &placed);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    if (!GetMonitorInfoW(MonitorFromRect(&placed, MONITOR_DEFAULTTONEAREST), &monitor)) {
        return;
    }
    const RECT& room = monitor.rcWork;
    const LONG left =
        form::PlaceWithin(placed.left, placed.right - placed.left, room.left, room.right);
    const LONG top =
        form::PlaceWithin(placed.top, placed.bottom - placed.top, room.top, room.bottom);
    if (left != placed.left || top != placed.top) {
        SetWindowPos(window_, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

void TMainForm::CreateComponents() {
    // In the table's order, which is the tab order. Each label comes just
    // before the component it names: the system's accessibility takes a
    // control's name from the label before it in the window's order, and
    // labels take no focus, so the tab order stays.
    for (const form::Component& component : form::Components) {
        if (component.LabelFor) {
            continue;
        }
        if (const form::Component* label = form::LabelOf(component.Id)) {
            CreateComponent(*label);
        }
        CreateComponent(component);
    }
}

void TMainForm::CreateComponent(const form::Component& component) {
    const ControlKind kind = KindOf(component);
    DWORD style = WS_CHILD | WS_VISIBLE | kind.Style;
    if (component.TakesFocus) {
        style |= WS_TABSTOP;
    }
    if (!component.Enabled) {
        style |= WS_DISABLED;
    }
    // Placed by LayOut once the fonts are known.
    const HWND control = CreateWindowExW(
        kind.ExStyle, kind.ClassName,
        Wide(component.Kind == ComponentKind::MultiLineText ? WindowsLineEnds(component.Text)
                                                            : std::string(component.Text))
            .c_str(),
        style, 0, 0, 0, 0, window_,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(ControlId(component.Id))), Instance(),
        nullptr);
    if (control == nullptr) {
        throw PlatformError("Cannot create the component " + std::string(component.Name));
    }
    components_[form::IndexOf(component.Id)] = control;
    if (component.Kind == ComponentKind::MultiLineText) {
        SetWindowSubclass(control, WithoutDialogKeys, 0, 0);
    }
    if (component.Kind == ComponentKind::Button) {
        SetWindowSubclass(control, EnterPresses, 0, 0);
    }
    if (component.Long == form::LongText::LosesMiddle) {
        toolTip_ =
            CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                            WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP, CW_USEDEFAULT, CW_USEDEFAULT,
                            CW_USEDEFAULT, CW_USEDEFAULT, window_, nullptr, Instance(), nullptr);
        TTTOOLINFOW tool = ToolOf(window_, control);
        tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
        tool.lpszText = const_cast<wchar_t*>(L"");
        SendMessageW(toolTip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    }
}

void TMainForm::DescribeSelFile(const std::wstring& path) {
    const HWND control = Component(ComponentId::SelFile);
    if (toolTip_ != nullptr) {
        TTTOOLINFOW tool = ToolOf(window_, control);
        tool.lpszText = const_cast<wchar_t*>(path.c_str());
        SendMessageW(toolTip_, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
    }
    // The accessibility layer reads the description from the system's
    // annotations; without them the control still has its name and text.
    IAccPropServices* annotations = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_AccPropServices, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_IAccPropServices, reinterpret_cast<void**>(&annotations))) &&
        annotations != nullptr) {
        annotations->SetHwndPropStr(control, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF,
                                    PROPID_ACC_DESCRIPTION, path.c_str());
        annotations->Release();
    }
}

void TMainForm::FitToText(const form::Component& component, LONG designed) {
    const HWND control = Component(component.Id);
    RECT outer{};
    RECT inner{};
    GetWindowRect(control, &outer);
    GetClientRect(control, &inner);
    // The border takes what the client area leaves of the control.
    const LONG border = (outer.right - outer.left) - inner.right;
    const LONG needed = TextExtent(FontOf(component), TextOf(control)).cx + border;
    SetWindowPos(control, nullptr, 0, 0, std::max(designed, needed), outer.bottom - outer.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

bool TMainForm::MakeFonts() {
    const int height = Scaled(form::MainForm.FontHeight);
    const std::wstring face = FaceFor(Wide(form::MainForm.FontFace), height, FallbackFaces());
    Font bold(CreateFormFont(face, height, true));
    Font plain(CreateFormFont(face, height, false));
    if (!bold || !plain) {
        return false;
    }
    // The controls let go of the old fonts before they are deleted.
    boldFont_.swap(bold);
    plainFont_.swap(plain);
    for (const form::Component& component : form::Components) {
        SendMessageW(Component(component.Id), WM_SETFONT,
                     reinterpret_cast<WPARAM>(FontOf(component)), FALSE);
    }
    return true;
}

HFONT TMainForm::FontOf(const form::Component& component) const {
    return component.Bold ? boldFont_.get() : plainFont_.get();
}

double TMainForm::FitScale() const {
    // The layout fits MS Sans Serif, a narrow face. A wider face standing in
    // widens the whole form by one factor, as a dialog laid out for one font
    // is scaled for a larger one, so that each label still fits its room and
    // each line of the explanation its box.
    double scale = 1.0;
    for (const form::Component& component : form::Components) {
        LONG chrome = 0;
        if (component.Kind == ComponentKind::MultiLineText) {
            // The margins inside the box, which the control sets for its font.
            const auto margins =
                static_cast<DWORD>(SendMessageW(Component(component.Id), EM_GETMARGINS, 0, 0));
            chrome = LOWORD(margins) + HIWORD(margins);
        } else if (!component.SizedToText) {
            continue;
        }
        const RECT room = Scaled(component.Bounds);
        std::string_view text = component.Text;
        while (!text.empty()) {
            const std::size_t end = std::min(text.find('\n'), text.size());
            // Spaces at a line's end count: the control wraps a line whose
            // spaces would pass the box.
            const std::string_view line = text.substr(0, end);
            scale = std::max(
                scale, static_cast<double>(TextExtent(FontOf(component), Wide(line)).cx + chrome) /
                           static_cast<double>(room.right - room.left));
            text.remove_prefix(std::min(end + 1, text.size()));
        }
    }
    return scale;
}

void TMainForm::LayOut() {
    scale_ = FitScale();
    extent_ = {};
    for (const form::Component& component : form::Components) {
        const HWND control = Component(component.Id);
        RECT box = Widened(Scaled(component.Bounds), scale_);
        if (component.SizedToText) {
            box.right = box.left + TextExtent(FontOf(component), Wide(component.Text)).cx;
        }
        const int height = box.bottom - box.top;
        // A combo box's height is that of its open list.
        const int placed = component.Kind == ComponentKind::DropDownList
                               ? height + Scaled(component.ItemHeight) * DroppedEntries + 2
                               : height;
        SetWindowPos(control, nullptr, box.left - scrolled_.x, box.top - scrolled_.y,
                     box.right - box.left, placed, SWP_NOZORDER | SWP_NOACTIVATE);
        if (component.Long == form::LongText::Widens) {
            FitToText(component, box.right - box.left);
            RECT widened{};
            GetWindowRect(control, &widened);
            box.right = box.left + (widened.right - widened.left);
        }
        if (component.Kind == ComponentKind::DropDownList) {
            SendMessageW(control, CB_SETITEMHEIGHT, 0, Scaled(component.ItemHeight));
            FitClosedHeight(control, height);
        }
        extent_.cx = std::max(extent_.cx, box.right);
        extent_.cy = std::max(extent_.cy, box.bottom);
    }
}

void TMainForm::ChangeDpi(int dpi, const RECT& suggested) {
    // Laid out from the origin, as the window was first.
    ScrollHome();
    dpi_ = dpi;
    MakeFonts();
    LayOut();
    SetWindowPos(window_, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
                 suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
    UpdateScrollBars();
    RedrawWindow(window_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

TMainForm::~TMainForm() {
    if (owner_ != nullptr && owner_->Window() == window_) {
        owner_->Set(nullptr);
    }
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
    const std::wstring shown = Wide(path);
    const HWND control = Component(ComponentId::SelFile);
    const bool changed = TextOf(control) != shown;
    SetWindowTextW(control, shown.c_str());
    DescribeSelFile(shown);
    if (changed) {
        AnnounceNewName(control);
    }
}

void TMainForm::ShowBadTilesCount(const std::string& count) {
    const form::Component& component = form::Of(ComponentId::BadTilesCount);
    const std::wstring shown = Wide(count);
    const HWND control = Component(component.Id);
    const bool changed = TextOf(control) != shown;
    SetWindowTextW(control, shown.c_str());
    const RECT designed = Widened(Scaled(component.Bounds), scale_);
    FitToText(component, designed.right - designed.left);
    if (changed) {
        AnnounceNewName(control);
    }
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
        // Enter outside a button and Esc send IDOK and IDCANCEL, which no
        // control has: they fall through and do nothing.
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
    case WM_DPICHANGED:
        // Moved to a monitor of another DPI, or its DPI changed.
        ChangeDpi(HIWORD(wParam), *reinterpret_cast<const RECT*>(lParam));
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

void TMainForm::ScrollHome() {
    for (const int bar : {SB_HORZ, SB_VERT}) {
        SetScrollPos(window_, bar, 0, FALSE);
        ScrollTo(bar, 0);
    }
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
