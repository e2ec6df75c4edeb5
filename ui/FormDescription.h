// The main window and its components as the form was designed, free of any
// toolkit: each window implementation builds itself from these tables with a
// plain loop. Positions and sizes are pixels at 96 dpi; texts are UTF-8.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace harlequay::form {

struct Rect {
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
    friend constexpr bool operator==(const Rect&, const Rect&) = default;
};

enum class Colour {
    Default,    // the toolkit's own for the kind of component
    ButtonFace, // the system's colour for the face of buttons
};

struct Window {
    std::string_view Name;
    std::string_view Caption;
    // Position on the screen and outer size, frame included.
    Rect Bounds;
    // The font of the window and of every component that has none of its
    // own. The height is given as Windows gives a font's: negative for the
    // character height in pixels.
    std::string_view FontFace;
    int FontHeight = 0;
    bool Bold = false;
    Colour Background = Colour::Default;
};

enum class ComponentKind {
    Label,         // a text to read; no border, no focus
    MultiLineText, // read-only; lines wrap at its width; no scroll bars
    DropDownList,  // a closed list to pick from; no typing of new text
    Button,
    StaticText, // one line that the handlers set; fixed size
};

// What a component's user event runs: the list's change of selection or a
// button's click.
enum class Handler {
    None,
    SavegameListChange,
    FileSelButtonClick,
    FixButtonClick,
    ExitButtonClick,
};

// The components, numbered by their place in `Components`.
enum class ComponentId : std::size_t {
    SavegameList,
    FixButton,
    FileSelButton,
    SelFile,
    BadTilesCount,
    ExitButton,
    Explanation,
    Label1,
    Label2,
    Label3,
};

inline constexpr int NoTabOrder = -1;

// What a static text does with a text wider than its box.
enum class LongText {
    Clipped,
    // A path loses its middle, so that the file's own name stays in sight.
    LosesMiddle,
    // The box widens to the right until the text is whole, and keeps its
    // designed width while the text fits.
    Widens,
};

struct Component {
    ComponentId Id;
    std::string_view Name;
    ComponentKind Kind;
    // Relative to the window's client area.
    Rect Bounds;
    // The text at start; lines are separated by "\n".
    std::string_view Text = {};
    // Bold: the window's font. Otherwise the same face and height, not bold.
    bool Bold = true;
    bool SunkenBorder = false;
    bool TakesFocus = false;
    int TabOrder = NoTabOrder;
    bool Enabled = true;
    // The width follows the text in the font that the window shows it in;
    // `Bounds` holds its width in the designed face.
    bool SizedToText = false;
    LongText Long = LongText::Clipped;
    // The height of each entry of a drop-down list; 0 for other kinds.
    int ItemHeight = 0;
    // For a label, the component it names: for the user it stands beside
    // it, and assistive technology reads it as that component's name.
    std::optional<ComponentId> LabelFor = std::nullopt;
    Colour Background = Colour::Default;
    Handler Event = Handler::None;
};

inline constexpr Window MainForm = {
    .Name = "MainForm",
    .Caption = "Pellowin's 1602 Harlequay",
    .Bounds = {457, 271, 394, 348},
    .FontFace = "MS Sans Serif",
    .FontHeight = -11,
    .Bold = true,
    .Background = Colour::ButtonFace,
};

// In tab order, so that creating them in this order also gives the order in
// which Tab visits those that take the focus; the first has the focus when
// the window first shows.
inline constexpr std::array<Component, 10> Components = {{
    {.Id = ComponentId::SavegameList,
     .Name = "SavegameList",
     .Kind = ComponentKind::DropDownList,
     .Bounds = {40, 120, 217, 21},
     .TakesFocus = true,
     .TabOrder = 0,
     .ItemHeight = 13,
     .Event = Handler::SavegameListChange},
    {.Id = ComponentId::FixButton,
     .Name = "FixButton",
     .Kind = ComponentKind::Button,
     .Bounds = {85, 272, 97, 25},
     .Text = "Bugfix!",
     .TakesFocus = true,
     .TabOrder = 1,
     .Enabled = false,
     .Event = Handler::FixButtonClick},
    {.Id = ComponentId::FileSelButton,
     .Name = "FileSelButton",
     .Kind = ComponentKind::Button,
     .Bounds = {272, 120, 73, 21},
     .Text = "Others...",
     .TakesFocus = true,
     .TabOrder = 2,
     .Event = Handler::FileSelButtonClick},
    {.Id = ComponentId::SelFile,
     .Name = "SelFile",
     .Kind = ComponentKind::StaticText,
     .Bounds = {40, 184, 305, 17},
     .Bold = false,
     .SunkenBorder = true,
     .TabOrder = 3,
     .Long = LongText::LosesMiddle},
    {.Id = ComponentId::BadTilesCount,
     .Name = "BadTilesCount",
     .Kind = ComponentKind::StaticText,
     .Bounds = {144, 228, 41, 17},
     .SunkenBorder = true,
     .TabOrder = 4,
     // A count is read digit by digit: a face small enough for ten digits
     // in the designed box could not be read, while the row has room to
     // its right.
     .Long = LongText::Widens},
    {.Id = ComponentId::ExitButton,
     .Name = "ExitButton",
     .Kind = ComponentKind::Button,
     .Bounds = {216, 272, 97, 25},
     .Text = "Exit",
     .TakesFocus = true,
     .TabOrder = 5,
     .Event = Handler::ExitButtonClick},
    {.Id = ComponentId::Explanation,
     .Name = "Explanation",
     .Kind = ComponentKind::MultiLineText,
     .Bounds = {40, 16, 305, 65},
     .Text = "When you take over an enemy island, it may happen that some \n"
             "square tiles remain that cannot be removed. Running the\n"
             "Harlequay on that savegame will fix the bug, so when you \n"
             "next load the savegame, the tiles can be removed.",
     .Bold = false,
     .TakesFocus = true,
     .TabOrder = 6,
     .Background = Colour::ButtonFace},
    {.Id = ComponentId::Label1,
     .Name = "Label1",
     .Kind = ComponentKind::Label,
     .Bounds = {40, 96, 153, 13},
     .Text = "Please select a savegame:",
     .SizedToText = true,
     .LabelFor = ComponentId::SavegameList},
    {.Id = ComponentId::Label2,
     .Name = "Label2",
     .Kind = ComponentKind::Label,
     .Bounds = {40, 160, 77, 13},
     .Text = "File selected:",
     .SizedToText = true,
     .LabelFor = ComponentId::SelFile},
    {.Id = ComponentId::Label3,
     .Name = "Label3",
     .Kind = ComponentKind::Label,
     .Bounds = {40, 232, 90, 13},
     .Text = "Bad tiles found:",
     .SizedToText = true,
     .LabelFor = ComponentId::BadTilesCount},
}};

constexpr std::size_t IndexOf(ComponentId id) {
    return static_cast<std::size_t>(id);
}

constexpr const Component& Of(ComponentId id) {
    return Components[IndexOf(id)];
}

// The label that names a component, or none.
constexpr const Component* LabelOf(ComponentId id) {
    for (const Component& component : Components) {
        if (component.LabelFor == id) {
            return &component;
        }
    }
    return nullptr;
}

// Where a window `size` long, placed at `at`, starts so that it lies within
// the room from `first` to `end` (one axis of the screen): where it was placed
// when it fits, else moved no further than it takes. One larger than the room
// keeps its start, and with it its caption, in sight.
template <typename Pixels>
constexpr Pixels PlaceWithin(Pixels at, Pixels size, Pixels first, Pixels end) {
    return std::max(first, std::min(at, end - size));
}

namespace detail {
constexpr bool NumberedByPlace() {
    for (std::size_t k = 0; k < Components.size(); ++k) {
        if (IndexOf(Components[k].Id) != k) {
            return false;
        }
    }
    return true;
}
constexpr bool InTabOrder() {
    for (std::size_t k = 1; k < Components.size(); ++k) {
        const int before = Components[k - 1].TabOrder;
        const int here = Components[k].TabOrder;
        if (here != NoTabOrder && (before == NoTabOrder || before >= here)) {
            return false;
        }
    }
    return true;
}
constexpr bool LabelsNameOneOtherComponentEach() {
    for (const Component& component : Components) {
        if (!component.LabelFor) {
            continue;
        }
        const ComponentId named = *component.LabelFor;
        if (component.Kind != ComponentKind::Label || Of(named).Kind == ComponentKind::Label ||
            LabelOf(named) != &component) {
            return false;
        }
    }
    return true;
}
} // namespace detail

static_assert(detail::NumberedByPlace(), "each component's Id is its place in the table");
static_assert(detail::InTabOrder(), "components with a tab order come first, in that order");
static_assert(detail::LabelsNameOneOtherComponentEach(),
              "a label names one component that is no label, and no component has two");

} // namespace harlequay::form
