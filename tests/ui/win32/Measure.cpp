#include "Measure.h"
#include "DialogAnswerer.h"
#include "platform/Wide_windows.h"
#include "ui/win32/Form.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>

namespace harlequay::test {
namespace {

using form::ComponentId;
using form::ComponentKind;

std::string Describe(const form::Component& component, const std::string& problem) {
    return std::string(component.Name) + ": " + problem;
}

std::string SizeText(SIZE needed, LONG width, LONG height) {
    return "needs " + std::to_string(needed.cx) + "x" + std::to_string(needed.cy) + ", has " +
           std::to_string(width) + "x" + std::to_string(height);
}

TEXTMETRICW MetricsOf(HFONT font) {
    TEXTMETRICW metrics{};
    const HDC dc = CreateCompatibleDC(nullptr);
    const HGDIOBJ previous = SelectObject(dc, font);
    GetTextMetricsW(dc, &metrics);
    SelectObject(dc, previous);
    DeleteDC(dc);
    return metrics;
}

} // namespace

HFONT OwnFont(HWND control) {
    return reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
}

HWND ControlOf(HWND window, form::ComponentId id) {
    return GetDlgItem(window, ControlId(id));
}

bool HasDesignedFace(int height) {
    return HasFace(Wide(form::MainForm.FontFace), height);
}

std::wstring ExpectedFace(int height) {
    const bool designed = HasDesignedFace(height);
    if (!WithoutWinesFonts()) {
        EXPECT_TRUE(designed) << "the prefix was given Wine's fonts";
    } else if (designed) {
        std::cout << "This Wine has the designed face without its fonts in the prefix: the "
                     "window is checked in it\n";
    }
    if (designed) {
        return Wide(form::MainForm.FontFace);
    }
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    EXPECT_TRUE(SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0));
    return metrics.lfMessageFont.lfFaceName;
}

bool WithoutWinesFonts() {
    return GetEnvironmentVariableW(L"HARLEQUAY_WINE_WITHOUT_FONTS", nullptr, 0) > 0;
}

std::vector<std::string> CutTexts(HWND window, const FontOfControl& fontOf) {
    std::vector<std::string> cut;
    for (const form::Component& component : form::Components) {
        const HWND control = ControlOf(window, component.Id);
        const HFONT font = fontOf(control);
        if (control == nullptr || font == nullptr) {
            cut.push_back(Describe(component, "no control or no font"));
            continue;
        }
        RECT client{};
        GetClientRect(control, &client);
        const TEXTMETRICW metrics = MetricsOf(font);
        const std::wstring text = TextOf(control);
        switch (component.Kind) {
        case ComponentKind::Label:
        case ComponentKind::StaticText:
        case ComponentKind::Button: {
            // A button draws its text inside its edges.
            const bool button = component.Kind == ComponentKind::Button;
            const LONG width = client.right - (button ? 2 * GetSystemMetrics(SM_CXEDGE) : 0);
            const LONG height = client.bottom - (button ? 2 * GetSystemMetrics(SM_CYEDGE) : 0);
            const SIZE needed = TextExtent(font, text);
            const bool elided = component.Id == ComponentId::SelFile;
            if ((!elided && needed.cx > width) || needed.cy > height) {
                cut.push_back(Describe(component, SizeText(needed, width, height)));
            }
            break;
        }
        case ComponentKind::MultiLineText: {
            // Each of the text's lines on one line of the box, and every
            // line in sight.
            const auto lines = 1 + std::count(component.Text.begin(), component.Text.end(), '\n');
            const auto shown = SendMessageW(control, EM_GETLINECOUNT, 0, 0);
            RECT format{};
            SendMessageW(control, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&format));
            const LONG height = format.bottom - format.top;
            if (shown != lines || shown * metrics.tmHeight > height) {
                cut.push_back(Describe(component, std::to_string(lines) + " lines on " +
                                                      std::to_string(shown) + " of " +
                                                      std::to_string(metrics.tmHeight) +
                                                      " pixels in " + std::to_string(height)));
            }
            break;
        }
        case ComponentKind::DropDownList: {
            // The field and each entry are as high as a line of the font.
            const auto field = SendMessageW(control, CB_GETITEMHEIGHT, WPARAM(-1), 0);
            const auto entry = SendMessageW(control, CB_GETITEMHEIGHT, 0, 0);
            if (std::min(field, entry) < metrics.tmHeight) {
                cut.push_back(Describe(component, "field " + std::to_string(field) + ", entries " +
                                                      std::to_string(entry) + " for a line of " +
                                                      std::to_string(metrics.tmHeight)));
            }
            break;
        }
        }
    }
    return cut;
}

} // namespace harlequay::test
