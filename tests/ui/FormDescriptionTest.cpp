// The form as designed, which every window builds itself from.
#include "ui/FormDescription.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace harlequay::form {
namespace {

TEST(FormDescriptionTest, HoldsTheDesignedWindow) {
    EXPECT_EQ(MainForm.Name, "MainForm");
    EXPECT_EQ(MainForm.Caption, "Pellowin's 1602 Harlequay");
    EXPECT_EQ(MainForm.Bounds, (Rect{457, 271, 394, 348}));
    EXPECT_EQ(MainForm.FontFace, "MS Sans Serif");
    EXPECT_EQ(MainForm.FontHeight, -11);
    EXPECT_TRUE(MainForm.Bold);
    EXPECT_EQ(MainForm.Background, Colour::ButtonFace);
}

TEST(FormDescriptionTest, HoldsTheDesignedComponents) {
    const struct {
        ComponentId Id;
        ComponentKind Kind;
        Rect Bounds;
        const char* Text;
        bool Bold;
        bool Enabled;
    } designed[] = {
        {ComponentId::Explanation,
         ComponentKind::MultiLineText,
         {40, 16, 305, 65},
         "When you take over an enemy island, it may happen that some \n"
         "square tiles remain that cannot be removed. Running the\n"
         "Harlequay on that savegame will fix the bug, so when you \n"
         "next load the savegame, the tiles can be removed.",
         false,
         true},
        {ComponentId::Label1,
         ComponentKind::Label,
         {40, 96, 153, 13},
         "Please select a savegame:",
         true,
         true},
        {ComponentId::SavegameList,
         ComponentKind::DropDownList,
         {40, 120, 217, 21},
         "",
         true,
         true},
        {ComponentId::FileSelButton,
         ComponentKind::Button,
         {272, 120, 73, 21},
         "Others...",
         true,
         true},
        {ComponentId::Label2,
         ComponentKind::Label,
         {40, 160, 77, 13},
         "File selected:",
         true,
         true},
        {ComponentId::SelFile, ComponentKind::StaticText, {40, 184, 305, 17}, "", false, true},
        {ComponentId::Label3,
         ComponentKind::Label,
         {40, 232, 90, 13},
         "Bad tiles found:",
         true,
         true},
        {ComponentId::BadTilesCount, ComponentKind::StaticText, {144, 228, 41, 17}, "", true, true},
        {ComponentId::FixButton, ComponentKind::Button, {85, 272, 97, 25}, "Bugfix!", true, false},
        {ComponentId::ExitButton, ComponentKind::Button, {216, 272, 97, 25}, "Exit", true, true},
    };
    ASSERT_EQ(std::size(designed), Components.size());
    for (const auto& expected : designed) {
        const Component& component = Of(expected.Id);
        SCOPED_TRACE(std::string(component.Name));
        EXPECT_EQ(component.Kind, expected.Kind);
        EXPECT_EQ(component.Bounds, expected.Bounds);
        EXPECT_EQ(component.Text, expected.Text);
        EXPECT_EQ(component.Bold, expected.Bold);
        EXPECT_EQ(component.Enabled, expected.Enabled);
        // Static texts are sunken, and the labels were sized to their texts.
        EXPECT_EQ(component.SunkenBorder, expected.Kind == ComponentKind::StaticText);
        EXPECT_EQ(component.SizedToText, expected.Kind == ComponentKind::Label);
    }
    // The path keeps the file's name in sight, and every count is whole.
    for (const Component& component : Components) {
        const LongText expected = component.Id == ComponentId::SelFile ? LongText::LosesMiddle
                                  : component.Id == ComponentId::BadTilesCount ? LongText::Widens
                                                                               : LongText::Clipped;
        EXPECT_EQ(component.Long, expected) << component.Name;
    }
    EXPECT_EQ(Of(ComponentId::SavegameList).ItemHeight, 13);
    EXPECT_EQ(Of(ComponentId::Explanation).Background, Colour::ButtonFace);
}

TEST(FormDescriptionTest, TabVisitsTheFocusableComponentsInOrder) {
    std::vector<std::string_view> visited;
    for (const Component& component : Components) {
        if (component.TakesFocus) {
            visited.push_back(component.Name);
        }
    }
    EXPECT_EQ(visited, (std::vector<std::string_view>{"SavegameList", "FixButton", "FileSelButton",
                                                      "ExitButton", "Explanation"}));
    // The static texts keep their places in the tab order but take no focus.
    EXPECT_EQ(Of(ComponentId::SelFile).TabOrder, 3);
    EXPECT_EQ(Of(ComponentId::BadTilesCount).TabOrder, 4);
    EXPECT_EQ(Of(ComponentId::Explanation).TabOrder, 6);
    for (ComponentId label : {ComponentId::Label1, ComponentId::Label2, ComponentId::Label3}) {
        EXPECT_EQ(Of(label).TabOrder, NoTabOrder);
        EXPECT_FALSE(Of(label).TakesFocus);
    }
}

TEST(FormDescriptionTest, EachLabelNamesTheComponentAfterIt) {
    const struct {
        ComponentId Label;
        ComponentId Named;
    } labels[] = {
        {ComponentId::Label1, ComponentId::SavegameList},
        {ComponentId::Label2, ComponentId::SelFile},
        {ComponentId::Label3, ComponentId::BadTilesCount},
    };
    std::set<ComponentId> named;
    for (const auto& expected : labels) {
        SCOPED_TRACE(std::string(Of(expected.Label).Name));
        EXPECT_EQ(Of(expected.Label).LabelFor, expected.Named);
        EXPECT_EQ(LabelOf(expected.Named), &Of(expected.Label));
        // It stands before what it names: to its left, or above it.
        const Rect& label = Of(expected.Label).Bounds;
        const Rect& control = Of(expected.Named).Bounds;
        EXPECT_TRUE(label.Left + label.Width <= control.Left ||
                    label.Top + label.Height <= control.Top);
        named.insert(expected.Named);
    }
    // Nothing else names or is named.
    for (const Component& component : Components) {
        SCOPED_TRACE(std::string(component.Name));
        if (component.Kind != ComponentKind::Label) {
            EXPECT_FALSE(component.LabelFor.has_value());
        }
        if (named.count(component.Id) == 0) {
            EXPECT_EQ(LabelOf(component.Id), nullptr);
        }
    }
}

TEST(FormDescriptionTest, ComponentsHaveOwnNamesAndPlacesAndOneHandlerEach) {
    std::set<std::string_view> names;
    std::set<Handler> handlers;
    for (const Component& component : Components) {
        SCOPED_TRACE(std::string(component.Name));
        EXPECT_TRUE(names.insert(component.Name).second);
        const Rect& box = component.Bounds;
        EXPECT_GT(box.Width, 0);
        EXPECT_GT(box.Height, 0);
        EXPECT_LE(box.Left + box.Width, MainForm.Bounds.Width);
        EXPECT_LE(box.Top + box.Height, MainForm.Bounds.Height);
        for (const Component& other : Components) {
            const Rect& o = other.Bounds;
            const bool overlap = &other != &component && box.Left < o.Left + o.Width &&
                                 o.Left < box.Left + box.Width && box.Top < o.Top + o.Height &&
                                 o.Top < box.Top + box.Height;
            EXPECT_FALSE(overlap) << other.Name;
        }
        // Buttons are clicked and the list changes; nothing else has an event.
        const bool interactive = component.Kind == ComponentKind::Button ||
                                 component.Kind == ComponentKind::DropDownList;
        EXPECT_EQ(component.Event != Handler::None, interactive);
        if (interactive) {
            EXPECT_TRUE(handlers.insert(component.Event).second);
        }
    }
    EXPECT_EQ(Of(ComponentId::SavegameList).Event, Handler::SavegameListChange);
    EXPECT_EQ(Of(ComponentId::FileSelButton).Event, Handler::FileSelButtonClick);
    EXPECT_EQ(Of(ComponentId::FixButton).Event, Handler::FixButtonClick);
    EXPECT_EQ(Of(ComponentId::ExitButton).Event, Handler::ExitButtonClick);
}

} // namespace
} // namespace harlequay::form
