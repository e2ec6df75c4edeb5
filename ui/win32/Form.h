// The main window in plain Win32, built from the form description.
#pragma once

#include "engine/Analyser.h"
#include "engine/Services.h"
#include "ui/FormDescription.h"
#include "ui/MainSteps.h"

#include <windows.h>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace harlequay {

class BoxOwner;

// The dots per inch that the layout was designed at.
inline constexpr int DesignDpi = 96;

// The screen's dots per inch, as a program that declares itself DPI-aware
// sees them.
int SystemDpi();

// A length or position of the design at `dpi`.
int ScaleToDpi(int pixels, int dpi);

// A box of the design at `dpi`: its edges scaled, so that boxes that meet in
// the design still meet.
RECT ScaleToDpi(const form::Rect& box, int dpi);

// A box of the layout widened by `scale`, the factor by which a face wider
// than the designed one widens the form: its place and its width, each
// rounded up.
RECT Widened(const RECT& box, double scale);

// A font of the window's kind: `face` at `height`, bold or not.
HFONT CreateFormFont(const std::wstring& face, int height, bool bold);

// The face that the system draws `font` in, which is another than the one
// asked for when that one is missing.
std::wstring RealisedFace(HFONT font);

// Whether the system has `face` at the font height `height`, rather than
// standing another in for it.
bool HasFace(const std::wstring& face, int height);

// The size of a line of text in `font`.
SIZE TextExtent(HFONT font, std::wstring_view text);

// How many pixels `text` darkens when drawn in `font`, black on white.
long Ink(HFONT font, std::wstring_view text);

// Whether the system draws `face` at the font height `height` bolder in bold
// than in regular weight. Some faces realise a bold font from the regular
// glyphs, reporting the bold weight but drawing the regular strokes.
bool DrawsBold(const std::wstring& face, int height);

// The face to draw in at the font height `height`: `designed` where the
// system has it and draws it bold; otherwise the first of `fallbacks`, as the
// system maps it, that it draws bold; where none does, `designed` if the
// system has it, else the first fallback.
std::wstring FaceFor(const std::wstring& designed, int height,
                     const std::vector<std::wstring>& fallbacks);

// The faces that stand in for the designed one, in order: the system's own
// face for messages, made to be read at that size, then Arial.
std::vector<std::wstring> FallbackFaces();

// The window class of the main window.
inline constexpr wchar_t MainFormClass[] = L"HarlequayMainForm";

// The identifier of a component's control, as GetDlgItem finds it. None is
// IDOK or IDCANCEL, which Enter and Esc send to the window.
constexpr int ControlId(form::ComponentId id) {
    return 100 + static_cast<int>(form::IndexOf(id));
}

class TMainForm : private MainView {
public:
    // Builds the window, hidden, and offers the catalogue, which may ask for
    // the installation folder first. Errors raised meanwhile pass out, and
    // the window is gone with them. It is laid out at `dpi`, or without one
    // at the DPI of the monitor that it opens on.
    // Names itself to `owner`, so that the boxes shown from then on belong
    // to it.
    TMainForm(const Services& services, FileOpenDialog& openDialog, ErrorDisplay& errors,
              std::optional<int> dpi = std::nullopt, BoxOwner* owner = nullptr);
    ~TMainForm() override;
    TMainForm(const TMainForm&) = delete;
    TMainForm& operator=(const TMainForm&) = delete;

    // Shows the window with the first component in the tab order focused.
    void Show(int showCommand = SW_SHOWNORMAL);
    // True once the window has been closed; it is then destroyed.
    bool Closed() const { return window_ == nullptr; }
    HWND Handle() const { return window_; }
    // The window as the steps see it and show their results in.
    MainView& View() { return *this; }
    // The tooltip that shows the whole path over SelFile.
    HWND ToolTip() const { return toolTip_; }
    // The control made for a component of the form description.
    HWND Component(form::ComponentId id) const { return components_[form::IndexOf(id)]; }
    // The DPI that the window is laid out at.
    int Dpi() const { return dpi_; }
    // The factor by which the form was widened for a face wider than the one
    // it was designed for; 1 when none was needed.
    double HorizontalScale() const { return scale_; }

    void SavegameListChange();
    void FileSelButtonClick();
    void FixButtonClick();
    void ExitButtonClick();

private:
    struct FontDeleter {
        void operator()(HFONT font) const { DeleteObject(font); }
    };
    using Font = std::unique_ptr<std::remove_pointer_t<HFONT>, FontDeleter>;

    void ShowSavegames(const std::vector<std::string>& names) override;
    void ClearSavegameSelection() override;
    void ShowSelFile(const std::string& path) override;
    void ShowBadTilesCount(const std::string& count) override;
    void EnableFixButton(bool enabled) override;

    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
    void CreateComponents();
    void CreateComponent(const form::Component& component);
    // Makes the fonts for the DPI and hands them to the controls; false when
    // the system could make none, and the controls keep theirs.
    bool MakeFonts();
    HFONT FontOf(const form::Component& component) const;
    // Widens the form as far as its texts need in their font, and places
    // every component for the DPI.
    void LayOut();
    // A static text that widens as wide as its text needs, and never
    // narrower than `designed`.
    void FitToText(const form::Component& component, LONG designed);
    // Moves the window, as little as it takes, wholly onto the work area of
    // the monitor that holds most of it.
    void MoveOntoScreen();
    // The full path for the tooltip and the accessibility layer.
    void DescribeSelFile(const std::wstring& path);
    double FitScale() const;
    // Lays the window out again for a new DPI, in the place and size that the
    // system suggests.
    void ChangeDpi(int dpi, const RECT& suggested);
    // The component whose control `control` is, or none.
    const form::Component* ComponentOf(HWND control) const;
    int Scaled(int pixels) const { return ScaleToDpi(pixels, dpi_); }
    RECT Scaled(const form::Rect& box) const { return ScaleToDpi(box, dpi_); }
    // Runs a component's handler; whatever it throws is shown, and the
    // window goes on.
    void Dispatch(form::Handler handler);
    // Shows the scroll bars that a client area smaller than the components
    // needs, and hides the others.
    void UpdateScrollBars();
    void Scroll(int bar, int request);
    void ScrollTo(int bar, int position);
    void ScrollHome();
    HWND FirstInTabOrder() const;

    ErrorDisplay& errors_;
    BoxOwner* owner_;
    int dpi_;
    double scale_ = 1.0;
    Font boldFont_;
    Font plainFont_;
    // How far the components reach, and how far they are scrolled.
    SIZE extent_{};
    POINT scrolled_{};
    // The control that had the focus when the window was last deactivated.
    HWND lastFocus_ = nullptr;
    HWND window_ = nullptr;
    HWND toolTip_ = nullptr;
    std::array<HWND, form::Components.size()> components_{};
    std::unique_ptr<Analyser> FAnalyser;
    std::unique_ptr<MainSteps> steps_;
};

} // namespace harlequay
