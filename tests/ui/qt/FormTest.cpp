// The real main window on the offscreen platform, driven by keyboard and
// mouse, with its dialogs answered through the platform interfaces. What the
// handlers do is tested on the steps; these check the window's wiring.
#include "ui/qt/Form.h"
#include "UiFixtures.h"
#include "ui/FormDescription.h"
#include "ui/qt/QtServices.h"
#include "ui/qt/Startup.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <new>

#include <gtest/gtest.h>

namespace harlequay::test {
namespace {

// The width of a text that is sized to fit it, in the widget's font.
int TextWidth(const QWidget* widget, std::string_view text) {
    return static_cast<int>(std::ceil(QFontMetricsF(widget->font())
                                          .horizontalAdvance(QString::fromUtf8(
                                              text.data(), static_cast<qsizetype>(text.size())))));
}

// Answers the message box that a modal call shows, from the event loop that
// the call runs: reads it, then presses OK. Past its time limit it closes
// whatever modal window is open, so that nothing hangs, and the test fails.
class BoxAnswerer {
public:
    explicit BoxAnswerer(std::function<void(QMessageBox&)> read,
                         std::chrono::milliseconds limit = std::chrono::seconds(20))
        : read_(std::move(read)) {
        deadline_.start();
        QObject::connect(&poll_, &QTimer::timeout, [this, limit] {
            QWidget* modal = QApplication::activeModalWidget();
            if (auto* box = qobject_cast<QMessageBox*>(modal); box && box->isVisible()) {
                poll_.stop();
                read_(*box);
                answered_ = true;
                box->button(QMessageBox::Ok)->click();
            } else if (deadline_.hasExpired(limit.count())) {
                poll_.stop();
                ADD_FAILURE() << "no message box within the time limit";
                if (modal != nullptr) {
                    modal->close();
                }
            }
        });
        poll_.start(10);
    }
    bool Answered() const { return answered_; }

private:
    std::function<void(QMessageBox&)> read_;
    QTimer poll_;
    QElapsedTimer deadline_;
    bool answered_ = false;
};

struct MainFormTest : ::testing::Test, GameFolder {
    ScriptedOpenDialog openDialog;
    RecordingErrors errors;
    std::unique_ptr<TMainForm> form;

    MainFormTest() { Install(); }

    void Open() { OpenWith(fake.Get(), errors, nullptr); }
    void OpenWith(const Services& services, ErrorDisplay& display, BoxOwner* owner) {
        form = std::make_unique<TMainForm>(services, openDialog, display, owner);
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    }
    StaticText* Static(const char* name) { return Find<StaticText>(name); }

    template <typename Widget = QWidget> Widget* Find(const char* name) {
        auto* widget = form->findChild<Widget*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    QComboBox* List() { return Find<QComboBox>("SavegameList"); }
    QPushButton* Button(const char* name) { return Find<QPushButton>(name); }
    std::string Text(const char* name) { return Find<QLabel>(name)->text().toStdString(); }
    bool FixEnabled() { return Button("FixButton")->isEnabled(); }

    void Click(const char* button) { QTest::mouseClick(Button(button), Qt::LeftButton); }
    void Key(Qt::Key key) { QTest::keyClick(List(), key); }
    void Others(const std::string& answer) {
        openDialog.AnswerPath(answer);
        Click("FileSelButton");
    }

    // Object names of the widgets Tab visits, starting from the list, until
    // it comes back.
    std::vector<std::string> TabCycle() {
        List()->setFocus();
        std::vector<std::string> names;
        for (int step = 0; step < 10; ++step) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            names.push_back(QApplication::focusWidget()->objectName().toStdString());
            if (names.back() == "SavegameList") {
                break;
            }
        }
        return names;
    }
};

TEST_F(MainFormTest, BuildsWindowAndComponentsFromTheFormDescription) {
    Catalogue({"Die Insel"});
    Open();

    EXPECT_EQ(form->objectName().toStdString(), form::MainForm.Name);
    EXPECT_EQ(form->windowTitle().toStdString(), form::MainForm.Caption);
    const form::Rect& outer = form::MainForm.Bounds;
    // Its place on the screen: OpensWhollyOnItsScreenAsNearItsPlaceAsItFits.
    // Designed for MS Sans Serif; a wider face widens the form by one factor.
    const double scale = form->HorizontalScale();
    EXPECT_GE(scale, 1.0);
    auto scaled = [scale](int pixels) { return static_cast<int>(std::ceil(pixels * scale)); };
    // Qt sizes the client area: the outer size less a classic frame.
    EXPECT_EQ(form->size(), QSize(scaled(outer.Width - 8), outer.Height - 27));
    const QColor buttonFace = form->palette().color(QPalette::Button);
    EXPECT_EQ(form->palette().color(QPalette::Window), buttonFace);

    for (const form::Component& component : form::Components) {
        const std::string name(component.Name);
        SCOPED_TRACE(name);
        QWidget* widget = Find(name.c_str());
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(form->Component(component.Id), widget);
        // A label's width follows its text.
        const form::Rect& box = component.Bounds;
        const int width =
            component.SizedToText ? TextWidth(widget, component.Text) : scaled(box.Width);
        EXPECT_EQ(widget->geometry(), QRect(scaled(box.Left), box.Top, width, box.Height));
        EXPECT_EQ(widget->font().bold(), component.Bold);
        EXPECT_EQ(widget->font().pixelSize(), -form::MainForm.FontHeight);
        EXPECT_EQ(widget->isEnabled(), component.Enabled);
        EXPECT_EQ(widget->focusPolicy() == Qt::NoFocus, !component.TakesFocus);
        if (component.Background == form::Colour::ButtonFace) {
            EXPECT_EQ(widget->palette().color(QPalette::Base), buttonFace);
        }
        QString text;
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            text = label->text();
            EXPECT_EQ(label->textFormat(), Qt::PlainText);
            EXPECT_EQ(label->frameShadow() == QFrame::Sunken, component.SunkenBorder);
        } else if (auto* button = qobject_cast<QPushButton*>(widget)) {
            text = button->text();
            EXPECT_FALSE(button->isDefault() || button->autoDefault());
        } else if (auto* memo = qobject_cast<QPlainTextEdit*>(widget)) {
            text = memo->toPlainText();
            EXPECT_TRUE(memo->isReadOnly());
            EXPECT_EQ(memo->lineWrapMode(), QPlainTextEdit::WidgetWidth);
            EXPECT_EQ(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
            EXPECT_EQ(memo->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        } else if (auto* list = qobject_cast<QComboBox*>(widget)) {
            EXPECT_FALSE(list->isEditable());
            EXPECT_EQ(list->view()->sizeHintForRow(0), component.ItemHeight);
        } else {
            ADD_FAILURE() << "unexpected widget class " << widget->metaObject()->className();
        }
        EXPECT_EQ(text.toStdString(), component.Text);
    }
}

TEST_F(MainFormTest, LabelsNameTheirComponentsForAssistiveTechnology) {
    Catalogue({"Die Insel"});
    Open();
    const struct {
        const char* Component;
        const char* Label;
        const char* Text;
    } labelled[] = {
        {"SavegameList", "Label1", "Please select a savegame:"},
        {"SelFile", "Label2", "File selected:"},
        {"BadTilesCount", "Label3", "Bad tiles found:"},
    };
    for (const auto& expected : labelled) {
        SCOPED_TRACE(expected.Component);
        QWidget* widget = Find(expected.Component);
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(Find<QLabel>(expected.Label)->buddy(), widget);
        // The label that a screen reader reads with the component.
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
        ASSERT_NE(accessible, nullptr);
        std::vector<std::string> labels;
        for (const auto& [other, relation] : accessible->relations(QAccessible::Label)) {
            labels.push_back(other->text(QAccessible::Name).toStdString());
        }
        EXPECT_EQ(labels, std::vector<std::string>{expected.Text});
    }
    // Buttons are named by their texts.
    for (const char* button : {"FixButton", "FileSelButton", "ExitButton"}) {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(Button(button));
        ASSERT_NE(accessible, nullptr) << button;
        EXPECT_EQ(accessible->text(QAccessible::Name), Button(button)->text()) << button;
        EXPECT_FALSE(Button(button)->text().isEmpty()) << button;
    }
}

TEST_F(MainFormTest, FocusStartsInTheFirstComponentAndTabFollowsTheDescription) {
    Open();
    // The enabled components that take the focus, in the description's
    // order, from the one after the first round to the first.
    std::vector<std::string> expected;
    for (const form::Component& component : form::Components) {
        if (component.TakesFocus && Find(std::string(component.Name).c_str())->isEnabled()) {
            expected.emplace_back(component.Name);
        }
    }
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(QApplication::focusWidget()->objectName().toStdString(), expected.front());
    std::rotate(expected.begin(), expected.begin() + 1, expected.end());
    EXPECT_EQ(TabCycle(), expected);
}

TEST_F(MainFormTest, EveryTextFitsAndASmallerWindowScrolls) {
    Open();
    for (const char* label : {"Label1", "Label2", "Label3"}) {
        const QLabel* widget = Find<QLabel>(label);
        EXPECT_LE(widget->fontMetrics().horizontalAdvance(widget->text()), widget->width())
            << label;
    }
    // Each of the explanation's four lines fits its box without wrapping.
    const QTextDocument* text = Find<QPlainTextEdit>("Explanation")->document();
    ASSERT_EQ(text->blockCount(), 4);
    for (int line = 0; line < 4; ++line) {
        EXPECT_EQ(text->findBlockByNumber(line).layout()->lineCount(), 1) << line;
    }

    // Made smaller than its components, the window scrolls; at its own
    // size it does not.
    auto* scroller = form->findChild<QScrollArea*>();
    ASSERT_NE(scroller, nullptr);
    EXPECT_FALSE(scroller->horizontalScrollBar()->isVisible());
    form->resize(200, 150);
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return scroller->horizontalScrollBar()->isVisible() &&
               scroller->verticalScrollBar()->isVisible();
    }));
}

// Run once on Qt's own offscreen screen, and again on screens of other sizes
// and scales (tests/ui/qt/CMakeLists.txt).
TEST_F(MainFormTest, OpensWhollyOnItsScreenAsNearItsPlaceAsItFits) {
    Open();
    const QRect room = form->screen()->availableGeometry();
    const QRect frame = form->frameGeometry();
    SCOPED_TRACE("screen " + std::to_string(room.width()) + "x" + std::to_string(room.height()) +
                 ", window " + std::to_string(frame.width()) + "x" +
                 std::to_string(frame.height()));
    EXPECT_TRUE(room.contains(frame));
    // Where the platform cannot tell the frame before the window is shown,
    // the window allows for a classic one, which may be wider than the one it
    // gets: a window moved stops no further from the screen's edge than that.
    constexpr int FrameAllowance = 27;
    const form::Rect& design = form::MainForm.Bounds;
    const struct {
        const char* Axis;
        int Placed, Designed, Size, First, Length;
    } axes[] = {
        {"x", frame.left(), design.Left, frame.width(), room.left(), room.width()},
        {"y", frame.top(), design.Top, frame.height(), room.top(), room.height()},
    };
    for (const auto& axis : axes) {
        SCOPED_TRACE(axis.Axis);
        if (axis.Designed + axis.Size <= axis.First + axis.Length) {
            EXPECT_EQ(axis.Placed, axis.Designed);
        } else {
            EXPECT_LT(axis.Placed, axis.Designed);
            EXPECT_LE(axis.First + axis.Length - (axis.Placed + axis.Size), FrameAllowance);
        }
    }
}

// A path too long for the box loses its middle: the name stays whole, and
// the whole path is the tooltip and the accessible description.
TEST_F(MainFormTest, SelFileKeepsTheFilesNameWholeAndGivesTheWholePath) {
    Catalogue({});
    const std::string lastgame = Savegame("lastgame.gam", 1);
    Open();
    StaticText* box = Static("SelFile");
    ASSERT_NE(box, nullptr);
    const QString longFolder = "/home/player/.steam/steam/steamapps/compatdata/2301960/pfx/"
                               "drive_c/Program Files/Sunflowers/ANNO 1602/SAVEGAME";
    const struct {
        QString Path;
        QString Name; // the part that must stay whole; empty when all does
    } cases[] = {
        {"/tmp/game00.gam", ""},
        {longFolder + "/lastgame.gam", "/lastgame.gam"},
        {"/home/player/.wine/drive_c/Games/ANNO 1602/savegame/Die Insel der Kaiserin.gam",
         "/Die Insel der Kaiserin.gam"},
    };
    const int room = box->contentsRect().width();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Path.toStdString());
        box->SetText(c.Path);
        const QString shown = box->ShownText();
        EXPECT_EQ(box->text(), c.Path);
        EXPECT_LE(box->fontMetrics().horizontalAdvance(shown), room);
        if (c.Name.isEmpty()) {
            EXPECT_EQ(shown, c.Path);
        } else {
            EXPECT_TRUE(shown.endsWith(c.Name)) << shown.toStdString();
            EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
            EXPECT_TRUE(shown.startsWith(c.Path.left(5))) << shown.toStdString();
        }
        EXPECT_EQ(box->toolTip(), c.Path);
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(box);
        ASSERT_NE(accessible, nullptr);
        EXPECT_EQ(accessible->text(QAccessible::Description), c.Path);
        EXPECT_FALSE(box->grab().isNull());
    }

    // As a pick shows it.
    Key(Qt::Key_Down);
    EXPECT_EQ(box->toolTip().toStdString(), lastgame);
}

// A count too wide for its box widens it to the right, within the window and
// clear of the other components; one that fits keeps the designed size.
TEST_F(MainFormTest, BadTilesCountShowsEveryCountWhole) {
    Open();
    StaticText* box = Static("BadTilesCount");
    ASSERT_NE(box, nullptr);
    const QRect designed = box->geometry();
    for (const char* count : {"0", "5", "999", "99999", "1234567", "2147483647"}) {
        SCOPED_TRACE(count);
        box->SetText(count);
        const QRect placed = box->geometry();
        EXPECT_EQ(placed.topLeft(), designed.topLeft());
        EXPECT_EQ(placed.height(), designed.height());
        EXPECT_GE(placed.width(), box->sizeHint().width());
        if (box->sizeHint().width() <= designed.width()) {
            EXPECT_EQ(placed, designed);
        }
        EXPECT_TRUE(box->parentWidget()->rect().contains(placed));
        for (const form::Component& other : form::Components) {
            if (other.Id != form::ComponentId::BadTilesCount) {
                EXPECT_FALSE(form->Component(other.Id)->geometry().intersects(placed))
                    << other.Name;
            }
        }
    }
    EXPECT_GT(box->width(), designed.width()) << "the longest count needed more room";
    box->SetText("3");
    EXPECT_EQ(box->geometry(), designed);
}

// Enter and the keypad's Enter press the button that has the focus; none
// becomes the window's default.
TEST_F(MainFormTest, EnterPressesTheFocusedButton) {
    Catalogue({});
    Savegame("lastgame.gam", 5);
    const struct {
        const char* Name;
        Qt::KeyboardModifiers Modifiers;
        Qt::Key Key;
    } keys[] = {
        {"Return", Qt::NoModifier, Qt::Key_Return},
        {"keypad Enter", Qt::KeypadModifier, Qt::Key_Enter},
    };
    for (const auto& key : keys) {
        SCOPED_TRACE(key.Name);
        fake.messages.Shown.clear();
        Open();
        Key(Qt::Key_Down);
        ASSERT_TRUE(FixEnabled());
        // Enter in the list presses nothing.
        QTest::keyClick(List(), key.Key, key.Modifiers);
        EXPECT_TRUE(fake.messages.Shown.empty());

        Button("FixButton")->setFocus();
        QTest::keyClick(Button("FixButton"), key.Key, key.Modifiers);
        EXPECT_EQ(fake.messages.Shown, std::vector<std::string>{"Successfully softened 5 tiles."});
        EXPECT_FALSE(FixEnabled());

        openDialog.AnswerCancel();
        Button("FileSelButton")->setFocus();
        QTest::keyClick(Button("FileSelButton"), key.Key, key.Modifiers);
        EXPECT_EQ(openDialog.Filters.size(), 1u);
        openDialog.Filters.clear();

        for (const char* name : {"FixButton", "FileSelButton", "ExitButton"}) {
            EXPECT_FALSE(Button(name)->isDefault() || Button(name)->autoDefault()) << name;
        }
        Button("ExitButton")->setFocus();
        QTest::keyClick(Button("ExitButton"), key.Key, key.Modifiers);
        EXPECT_FALSE(form->isVisible());
        // Restored for the savegame's next round.
        Savegame("lastgame.gam", 5);
    }
}

// The boxes belong to the main window: modal, in front of it as its
// transient, yet centred on the screen and captioned "Harlequay".
TEST_F(MainFormTest, MessageBoxesAreOwnedByTheWindowAndCentredOnTheScreen) {
    Catalogue({});
    Savegame("lastgame.gam", 5);
    BoxOwner owner;
    QtMessages messages(&owner);
    QtErrorDisplay display(&owner);
    const Services services = fake.Get();
    OpenWith(Services{messages, services.browser, services.registry, services.files,
                      services.documents, services.machine},
             display, &owner);
    ASSERT_EQ(owner.Window(), form.get());
    Key(Qt::Key_Down);

    std::vector<std::string> seen;
    auto read = [&](QMessageBox& box) {
        seen.push_back(box.text().toStdString());
        EXPECT_EQ(box.windowTitle(), "Harlequay");
        EXPECT_EQ(box.parentWidget(), form.get());
        EXPECT_TRUE(box.isModal());
        ASSERT_NE(box.windowHandle(), nullptr);
        EXPECT_EQ(box.windowHandle()->transientParent(), form->windowHandle());
        const QPoint centre = box.screen()->availableGeometry().center();
        const QPoint placed = box.frameGeometry().center();
        EXPECT_LE((placed - centre).manhattanLength(), 2) << placed.x() << "," << placed.y();
    };
    {
        const BoxAnswerer answerer(read);
        Click("FixButton");
        EXPECT_TRUE(answerer.Answered());
    }
    {
        const BoxAnswerer answerer(read);
        openDialog.AnswerThrowing(HandlerErrors().front());
        Click("FileSelButton");
        EXPECT_TRUE(answerer.Answered());
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"Successfully softened 5 tiles.",
                                              "Cannot open file GAME.DAT."}));
    // Gone with the window: a box then belongs to the application.
    form.reset();
    EXPECT_EQ(owner.Window(), nullptr);
}

TEST_F(MainFormTest, ShowsTheCatalogueAsTypedWithNothingSelected) {
    Catalogue({"Die Insel", "Im Auftr d K\xF6nigs", "<b>Bold</b>"});
    Open();
    // Names decoded from Windows-1252 and shown as typed, nothing selected,
    // and nothing loaded by filling the list.
    const QStringList entries = {"Last game", "Die Insel", QString::fromUtf8("Im Auftr d Königs"),
                                 "<b>Bold</b>"};
    ASSERT_EQ(List()->count(), entries.size());
    for (int k = 0; k < List()->count(); ++k) {
        EXPECT_EQ(List()->itemText(k), entries[k]);
    }
    EXPECT_EQ(List()->currentIndex(), -1);
    EXPECT_TRUE(fake.messages.Shown.empty());
}

// With only the History Edition found, the real window lists its savegames
// and shows no folder browser, which the unscripted browser would fail.
TEST_F(MainFormTest, OnlyTheHistoryEditionFillsTheListWithoutAFolderBrowser) {
    const TempDir documents;
    const std::string island = OnlyHistoryEdition(documents);
    Open();
    ASSERT_EQ(List()->count(), 2);
    EXPECT_EQ(List()->itemText(0), "Last game");
    EXPECT_EQ(List()->itemText(1), "Meine Insel");
    EXPECT_EQ(List()->currentIndex(), -1);
    EXPECT_TRUE(fake.browser.Calls.empty());

    Key(Qt::Key_Down);
    Key(Qt::Key_Down);
    EXPECT_EQ(Text("SelFile"), island);
    EXPECT_EQ(Text("BadTilesCount"), "2");
    EXPECT_TRUE(FixEnabled());
    EXPECT_TRUE(fake.messages.Shown.empty());
}

// The real window hands what was found to its dialogs as it opens.
TEST_F(MainFormTest, TheDialogsAreOfferedWhatWasFound) {
    TempDir documents;
    documents.MakeDir("Anno 1602 History Edition/Savegame");
    fake.documents.Folders = {{documents.Str(), "Documents"}};
    Open();
    const std::string history = documents / "Anno 1602 History Edition";
    ASSERT_EQ(fake.browser.Offered.size(), 2U);
    EXPECT_EQ(fake.browser.Offered[0].Folder, dir.Str());
    EXPECT_EQ(fake.browser.Offered[1], (Place{"History Edition: Documents", history}));
    ASSERT_EQ(openDialog.Offered.size(), 2U);
    EXPECT_EQ(openDialog.Offered[0].Folder, dir / "savegame");
    EXPECT_EQ(openDialog.Offered[1], (Place{"History Edition: Documents",
                                            documents / "Anno 1602 History Edition/Savegame"}));
}

TEST_F(MainFormTest, OthersReachesItsHandlerAndClearsTheListsSelection) {
    Catalogue({});
    Savegame("lastgame.gam", 5);
    Open();
    Key(Qt::Key_Down);
    ASSERT_EQ(List()->currentIndex(), 0);

    // A path that looks like markup is shown as typed.
    const std::string path = dir.WriteFile("<i>x</i>.gam", SavegameWithBadTiles(3));
    Others(path);
    EXPECT_EQ(openDialog.Filters, std::vector<std::string>{"1602 Savegames (*.gam)|*.gam"});
    EXPECT_EQ(List()->currentIndex(), -1);
    EXPECT_EQ(Text("SelFile"), path);
    EXPECT_EQ(Text("BadTilesCount"), "3");
    EXPECT_TRUE(FixEnabled());
}

TEST_F(MainFormTest, ArrowKeysReachTheListsHandler) {
    Catalogue({"Die Insel"});
    const std::string lastgame = Savegame("lastgame.gam", 2);
    const std::string game00 = Savegame("game00.gam", 0);
    Open();

    Key(Qt::Key_Down);
    EXPECT_EQ(List()->currentIndex(), 0);
    EXPECT_EQ(Text("SelFile"), lastgame);
    EXPECT_EQ(Text("BadTilesCount"), "2");
    EXPECT_TRUE(FixEnabled());
    EXPECT_EQ(TabCycle(), (std::vector<std::string>{"FixButton", "FileSelButton", "ExitButton",
                                                    "Explanation", "SavegameList"}));

    Key(Qt::Key_Down);
    EXPECT_EQ(Text("SelFile"), game00);
    EXPECT_EQ(Text("BadTilesCount"), "0");
    EXPECT_FALSE(FixEnabled());
    EXPECT_TRUE(fake.messages.Shown.empty());
}

TEST_F(MainFormTest, MouseAndTypedLettersReachTheListsHandler) {
    Catalogue({"Die Insel", "Im Auftr d K\xF6nigs", "<b>Bold</b>"});
    const std::string game01 = Savegame("game01.gam", 4);
    const std::string game02 = Savegame("game02.gam", 1);
    Open();

    QTest::keyClicks(List(), "<b");
    EXPECT_EQ(List()->currentIndex(), 3);
    EXPECT_EQ(Text("SelFile"), game02);

    // Opened by a click, the popup ignores a release that follows too
    // closely; opened from the keyboard, it takes the click at once.
    QTest::keyClick(List(), Qt::Key_F4);
    QAbstractItemView* popup = List()->view();
    ASSERT_TRUE(QTest::qWaitFor([&] { return popup->isVisible(); }));
    const QRect entry = popup->visualRect(List()->model()->index(2, 0));
    QTest::mouseClick(popup->viewport(), Qt::LeftButton, {}, entry.center());
    EXPECT_EQ(List()->currentIndex(), 2);
    EXPECT_EQ(Text("SelFile"), game01);
    EXPECT_EQ(Text("BadTilesCount"), "4");
}

TEST_F(MainFormTest, BugfixReachesItsHandler) {
    Catalogue({});
    Savegame("lastgame.gam", 5);
    Open();
    Key(Qt::Key_Down);
    ASSERT_EQ(Text("BadTilesCount"), "5");

    Click("FixButton");
    EXPECT_EQ(fake.messages.Shown, std::vector<std::string>{"Successfully softened 5 tiles."});
    EXPECT_EQ(Text("BadTilesCount"), "0");
    EXPECT_FALSE(FixEnabled());
}

TEST_F(MainFormTest, AnyErrorInAHandlerIsShownAndTheWindowGoesOn) {
    Catalogue({"Die Insel"});
    const std::string game00 = Savegame("game00.gam", 2);
    Open();

    for (const HandlerError& error : HandlerErrors()) {
        errors.Shown.clear();
        openDialog.AnswerThrowing(error);
        Click("FileSelButton");
        EXPECT_EQ(errors.Shown, std::vector<std::string>{error.Shown});
        EXPECT_TRUE(form->isVisible());
    }

    // A platform error from the savegame code, in the list's handler.
    errors.Shown.clear();
    BreakInstallDir();
    Key(Qt::Key_Down);
    EXPECT_EQ(errors.Shown, std::vector<std::string>{InvalidInstallDir});

    fake.registry.SetString(GameKey, InstallDirValue, dir.Str());
    Key(Qt::Key_Down);
    EXPECT_EQ(Text("SelFile"), game00);
    EXPECT_EQ(errors.Shown.size(), 1u);
}

TEST_F(MainFormTest, StartUpShowsTheWindowUntilExit) {
    bool ran = false;
    const int status = RunMainWindow(fake.Get(), openDialog, errors, [&](TMainForm& shown) {
        ran = true;
        EXPECT_TRUE(shown.isVisible());
        QTest::mouseClick(shown.findChild<QPushButton*>("ExitButton"), Qt::LeftButton);
        EXPECT_FALSE(shown.isVisible());
    });
    EXPECT_TRUE(ran);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(errors.Shown.empty());
}

TEST_F(MainFormTest, PlatformErrorAtStartUpIsShownAndNoWindowAppears) {
    BreakInstallDir();
    bool ran = false;
    const int status =
        RunMainWindow(fake.Get(), openDialog, errors, [&](TMainForm&) { ran = true; });
    EXPECT_FALSE(ran);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(errors.Shown, std::vector<std::string>{InvalidInstallDir});
    for (const QWidget* window : QApplication::topLevelWidgets()) {
        EXPECT_FALSE(window->isVisible()) << window->objectName().toStdString();
    }
}

} // namespace
} // namespace harlequay::test
