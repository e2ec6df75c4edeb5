#include "Measure.h"
#include "DialogAnswerer.h"
#include "platform/Wide_windows.h"
#include "ui/win32/Form.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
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

std::vector<std::string> SavegameListEntries(HWND window) {
    const HWND list = ControlOf(window, ComponentId::SavegameList);
    std::vector<std::string> entries;
    for (LRESULT k = 0; k < SendMessageW(list, CB_GETCOUNT, 0, 0); ++k) {
        wchar_t entry[256] = {};
        SendMessageW(list, CB_GETLBTEXT, static_cast<WPARAM>(k), reinterpret_cast<LPARAM>(entry));
        entries.push_back(Narrow(entry));
    }
    return entries;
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
    const std::wstring face = Wide(form::MainForm.FontFace);
    if (designed && DrawsBold(face, height)) {
        return face;
    }
    // The system's face for messages first.
    const std::vector<std::wstring> fallbacks = FallbackFaces();
    EXPECT_GE(fallbacks.size(), 2u);
    for (const std::wstring& fallback : fallbacks) {
        if (DrawsBold(fallback, height)) {
            std::cout << "Drawn in " << Narrow(fallback) << ", which draws bold at " << height
                      << "\n";
            return fallback;
        }
    }
    ADD_FAILURE() << "no face draws bold at " << height;
    return designed ? face : fallbacks.front();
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

long ShownInk(HWND control) {
    RedrawWindow(control, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    RECT client{};
    GetClientRect(control, &client);
    const HDC shown = GetDC(control);
    const HDC copy = CreateCompatibleDC(shown);
    const HBITMAP bitmap = CreateCompatibleBitmap(shown, client.right, client.bottom);
    const HGDIOBJ previous = SelectObject(copy, bitmap);
    BitBlt(copy, 0, 0, client.right, client.bottom, shown, 0, 0, SRCCOPY);
    const auto brightness = [](COLORREF colour) {
        return GetRValue(colour) + GetGValue(colour) + GetBValue(colour);
    };
    const int threshold =
        (brightness(GetSysColor(COLOR_WINDOWTEXT)) + brightness(GetSysColor(COLOR_BTNFACE))) / 2;
    long ink = 0;
    for (LONG y = 0; y < client.bottom; ++y) {
        for (LONG x = 0; x < client.right; ++x) {
            ink += brightness(GetPixel(copy, x, y)) < threshold ? 1 : 0;
        }
    }
    SelectObject(copy, previous);
    DeleteObject(bitmap);
    DeleteDC(copy);
    ReleaseDC(control, shown);
    return ink;
}

long ShownTextInk(HWND control) {
    const std::wstring text = TextOf(control);
    const long with = ShownInk(control);
    SetWindowTextW(control, L"");
    const long without = ShownInk(control);
    SetWindowTextW(control, text.c_str());
    return with - without;
}

LONG RealisedWeight(HFONT font) {
    return MetricsOf(font).tmWeight;
}

} // namespace harlequay::test
