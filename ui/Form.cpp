/*
 * Builds the Qt main window and joins it to the steps that do its work. The constructor lays out
 * the components at fixed places on one client widget, connects their signals, then creates the
 * analyser and the steps. A user's action runs from a Qt signal through Dispatch into a handler,
 * which passes it to steps_, except that the exit button closes the window. The steps receive the
 * form as their MainView; its Show, Clear and Enable methods only change what the components
 * display.
 */
#include "Form.h"

#include "install/Cp1252.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>

namespace harlequay {
namespace {

// Positions are pixels at 96 dpi; Qt scales them on denser screens. The
// client area is the window's outer 394 x 348 less a classic Windows frame
// (4-pixel borders, 19-pixel caption).
constexpr int ClientWidth = 386;
// 348 less two 4-pixel borders and the 19-pixel caption; the width is likewise 394 less 8.
constexpr int ClientHeight = 321;

const char* const ExplanationLines[] = {
    "When you take over an enemy island, it may happen that some ",
    "square tiles remain that cannot be removed. Running the",
    "Harlequay on that savegame will fix the bug, so when you ",
    "next load the savegame, the tiles can be removed.",
};

// "MS Sans Serif" at 11 pixels; where it is missing, as on Linux, the
// system's sans-serif face stands in at the same size.
QFont FormFont(bool bold) {
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setStyleHint(QFont::SansSerif);
    // In pixels, not points, so that the text keeps its proportion to the boxes below, whose sizes
    // are pixels too.
    font.setPixelSize(11);
    font.setBold(bold);
    return font;
}

// Hands the widget back in its own type, so that creating, placing and storing it fit in one
// expression. The place is relative to the widget's parent.
template <typename Widget>
Widget* Place(Widget* widget, const char* name, int left, int top, int width, int height) {
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(left, top, width, height);
    return widget;
}

QLabel* MakeLabel(QWidget* parent, const char* name, const char* text, int left, int top, int width,
                  int height) {
    auto* label = Place(new QLabel(parent), name, left, top, width, height);
    // SelFile shows paths through such a label; as plain text, a name with "<b>" in it appears as
    // written.
    label->setTextFormat(Qt::PlainText);
    label->setText(QString::fromLatin1(text));
    return label;
}

QLabel* MakeStaticText(QWidget* parent, const char* name, int left, int top, int width,
                       int height) {
    auto* text = MakeLabel(parent, name, "", left, top, width, height);
    text->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    text->setFocusPolicy(Qt::NoFocus);
    return text;
}

QPushButton* MakeButton(QWidget* parent, const char* name, const char* text, int left, int top,
                        int width, int height) {
    auto* button =
        Place(new QPushButton(QString::fromLatin1(text), parent), name, left, top, width, height);
    // No button is the window's default: Enter does not press one.
    button->setAutoDefault(false);
    button->setDefault(false);
    return button;
}

} // namespace

TMainForm::TMainForm(const Services& services, FileOpenDialog& openDialog, ErrorDisplay& errors)
    : errors_(errors) {
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QStringLiteral("Pellowin's 1602 Harlequay"));
    // Child widgets inherit this bold font; Explanation and SelFile set the regular one for
    // themselves.
    setFont(FormFont(true));
    QPalette buttonFace = palette();
    buttonFace.setColor(QPalette::Window, buttonFace.color(QPalette::Button));
    setPalette(buttonFace);

    // The components keep their places; a window made smaller than them
    // scrolls.
    auto* scroller = new QScrollArea(this);
    // A frame would take pixels from the viewport, and a window of exactly the client's size would
    // then need scroll bars.
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setFocusPolicy(Qt::NoFocus);
    // Created without a parent; setWidget below gives it to the scroll area, which deletes it
    // together with the components on it.
    auto* client = new QWidget;
    client->setFixedSize(ClientWidth, ClientHeight);
    client->setAutoFillBackground(true);

    Explanation = Place(new QPlainTextEdit(client), "Explanation", 40, 16, 305, 65);
    Explanation->setFont(FormFont(false));
    QStringList lines;
    for (const char* line : ExplanationLines) {
        lines << QString::fromLatin1(line);
    }
    // Each line becomes a paragraph of its own, so the breaks stay where the array puts them.
    Explanation->setPlainText(lines.join('\n'));
    Explanation->setReadOnly(true);
    // Must follow setReadOnly, which sets these flags itself and would drop selection by keyboard.
    Explanation->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    Explanation->setFocusPolicy(Qt::StrongFocus);
    // Otherwise the memo could keep the Tab key for itself instead of passing the focus on.
    Explanation->setTabChangesFocus(true);
    Explanation->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    Explanation->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Explanation->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QPalette memo = Explanation->palette();
    // The text field's own background takes the button colour, so that it blends into the window.
    memo.setColor(QPalette::Base, memo.color(QPalette::Button));
    Explanation->setPalette(memo);

    Label1 = MakeLabel(client, "Label1", "Please select a savegame:", 40, 96, 153, 13);
    SavegameList = Place(new QComboBox(client), "SavegameList", 40, 120, 217, 21);
    FileSelButton = MakeButton(client, "FileSelButton", "Others...", 272, 120, 73, 21);
    Label2 = MakeLabel(client, "Label2", "File selected:", 40, 160, 77, 13);
    SelFile = MakeStaticText(client, "SelFile", 40, 184, 305, 17);
    SelFile->setFont(FormFont(false));
    Label3 = MakeLabel(client, "Label3", "Bad tiles found:", 40, 232, 90, 13);
    BadTilesCount = MakeStaticText(client, "BadTilesCount", 144, 228, 41, 17);
    FixButton = MakeButton(client, "FixButton", "Bugfix!", 85, 272, 97, 25);
    FixButton->setEnabled(false);
    ExitButton = MakeButton(client, "ExitButton", "Exit", 216, 272, 97, 25);

    // Explanation is created first and would come first under Tab; this chain starts at the list
    // and puts it last.
    setTabOrder(SavegameList, FixButton);
    setTabOrder(FixButton, FileSelButton);
    setTabOrder(FileSelButton, ExitButton);
    setTabOrder(ExitButton, Explanation);

    scroller->setWidget(client);
    setCentralWidget(scroller);
    // Asked for once the list is inside the window, so that the window remembers it and gives it
    // the focus on opening.
    SavegameList->setFocus();
    // move places the outer frame, while resize sets the area inside it, so the client fits
    // without scrolling.
    move(457, 271);
    resize(ClientWidth, ClientHeight);

    // Only the user's picks count: activated is not emitted for positions
    // set from code.
    connect(SavegameList, &QComboBox::activated, this,
            [this] { Dispatch(&TMainForm::SavegameListChange); });
    connect(FileSelButton, &QPushButton::clicked, this,
            [this] { Dispatch(&TMainForm::FileSelButtonClick); });
    connect(FixButton, &QPushButton::clicked, this,
            [this] { Dispatch(&TMainForm::FixButtonClick); });
    connect(ExitButton, &QPushButton::clicked, this,
            [this] { Dispatch(&TMainForm::ExitButtonClick); });

    // The steps are built on the analyser and on this form as their view, so both the analyser and
    // the components must exist before them.
    FAnalyser = std::make_unique<Analyser>(services);
    steps_ = std::make_unique<MainSteps>(*FAnalyser, static_cast<MainView&>(*this),
                                         services.messages, openDialog);
    // Called directly, not through Dispatch: an exception from here leaves the constructor and
    // reaches whoever creates the form.
    steps_->ShowCatalogue();
}

TMainForm::~TMainForm() = default;

void TMainForm::SavegameListChange() {
    // The index counts from 0 in the order in which ShowSavegames added the names.
    steps_->SavegameListChange(SavegameList->currentIndex());
}

void TMainForm::FileSelButtonClick() {
    steps_->FileSelButtonClick();
}

void TMainForm::FixButtonClick() {
    steps_->FixButtonClick();
}

void TMainForm::ExitButtonClick() {
    close();
}

void TMainForm::ShowSavegames(const std::vector<std::string>& names) {
    // Appends without clearing, so an entry's index equals its index in names only if the list was
    // empty before.
    for (const std::string& name : names) {
        SavegameList->addItem(QString::fromStdString(Cp1252ToUtf8(name)));
    }
    // Qt makes the first item added to an empty combo box current; -1 undoes that, so nothing is
    // selected until the user picks.
    SavegameList->setCurrentIndex(-1);
}

void TMainForm::ClearSavegameSelection() {
    SavegameList->setCurrentIndex(-1);
}

void TMainForm::ShowSelFile(const std::string& path) {
    // Paths are decoded as the system's file names, unlike the list's names, which are Cp1252.
    SelFile->setText(QFile::decodeName(QByteArray::fromStdString(path)));
}

void TMainForm::ShowBadTilesCount(const std::string& count) {
    BadTilesCount->setText(QString::fromStdString(count));
}

void TMainForm::EnableFixButton(bool enabled) {
    FixButton->setEnabled(enabled);
}

void TMainForm::Dispatch(void (TMainForm::*handler)()) {
    // Exceptions must not pass through Qt's signal dispatch, so the handler's
    // platform errors end here, as the application's exception display would
    // end them.
    try {
        (this->*handler)();
    } catch (const PlatformError& error) {
        // The rest of the handler is skipped, but the window stays open and goes on taking events.
        errors_.ShowException(error);
    }
}

} // namespace harlequay
