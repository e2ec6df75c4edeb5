#include "Form.h"

#include "install/Cp1252.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string_view>

namespace harlequay {
namespace {

// The form description: pixels at 96 dpi, which Qt scales on denser
// screens. The labels were sized to their texts (AutoSize).
struct Placement {
    const char* Name;
    int Left, Top, Width, Height;
    bool SizedToText;
};
constexpr Placement Layout[] = {
    {"Explanation", 40, 16, 305, 65, false},   {"Label1", 40, 96, 153, 13, true},
    {"SavegameList", 40, 120, 217, 21, false}, {"FileSelButton", 272, 120, 73, 21, false},
    {"Label2", 40, 160, 77, 13, true},         {"SelFile", 40, 184, 305, 17, false},
    {"Label3", 40, 232, 90, 13, true},         {"BadTilesCount", 144, 228, 41, 17, false},
    {"FixButton", 85, 272, 97, 25, false},     {"ExitButton", 216, 272, 97, 25, false},
};
// The window's outer 394 x 348 less a classic Windows frame (4-pixel
// borders, 19-pixel caption).
constexpr int ClientWidth = 386;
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
    font.setPixelSize(11);
    font.setBold(bold);
    return font;
}

template <typename Widget> Widget* Named(Widget* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

QLabel* MakeLabel(QWidget* parent, const char* name, const char* text) {
    auto* label = Named(new QLabel(parent), name);
    label->setTextFormat(Qt::PlainText);
    label->setText(QString::fromLatin1(text));
    return label;
}

QLabel* MakeStaticText(QWidget* parent, const char* name) {
    auto* text = MakeLabel(parent, name, "");
    text->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    text->setFocusPolicy(Qt::NoFocus);
    return text;
}

QPushButton* MakeButton(QWidget* parent, const char* name, const char* text) {
    auto* button = Named(new QPushButton(QString::fromLatin1(text), parent), name);
    // No button is the window's default: Enter does not press one.
    button->setAutoDefault(false);
    button->setDefault(false);
    return button;
}

constexpr const Placement& PlacementOf(std::string_view name) {
    return *std::find_if(std::begin(Layout), std::end(Layout),
                         [name](const Placement& place) { return place.Name == name; });
}

int Scaled(int pixels, double scale) {
    return static_cast<int>(std::ceil(pixels * scale));
}

} // namespace

TMainForm::TMainForm(const Services& services, FileOpenDialog& openDialog, ErrorDisplay& errors)
    : errors_(errors) {
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QStringLiteral("Pellowin's 1602 Harlequay"));
    setFont(FormFont(true));
    QPalette buttonFace = palette();
    buttonFace.setColor(QPalette::Window, buttonFace.color(QPalette::Button));
    setPalette(buttonFace);

    // The components keep their places; a window made smaller than them
    // scrolls.
    auto* scroller = new QScrollArea(this);
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setFocusPolicy(Qt::NoFocus);
    auto* client = new QWidget;
    client->setAutoFillBackground(true);
    // In place before the components are made, so that they take the form's
    // font at once.
    scroller->setWidget(client);
    setCentralWidget(scroller);

    Explanation = Named(new QPlainTextEdit(client), "Explanation");
    Explanation->setFont(FormFont(false));
    QStringList lines;
    for (const char* line : ExplanationLines) {
        lines << QString::fromLatin1(line);
    }
    Explanation->setPlainText(lines.join('\n'));
    Explanation->setReadOnly(true);
    Explanation->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    Explanation->setFocusPolicy(Qt::StrongFocus);
    Explanation->setTabChangesFocus(true);
    Explanation->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    Explanation->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Explanation->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QPalette memo = Explanation->palette();
    memo.setColor(QPalette::Base, memo.color(QPalette::Button));
    Explanation->setPalette(memo);

    Label1 = MakeLabel(client, "Label1", "Please select a savegame:");
    SavegameList = Named(new QComboBox(client), "SavegameList");
    FileSelButton = MakeButton(client, "FileSelButton", "Others...");
    Label2 = MakeLabel(client, "Label2", "File selected:");
    SelFile = MakeStaticText(client, "SelFile");
    SelFile->setFont(FormFont(false));
    Label3 = MakeLabel(client, "Label3", "Bad tiles found:");
    BadTilesCount = MakeStaticText(client, "BadTilesCount");
    FixButton = MakeButton(client, "FixButton", "Bugfix!");
    FixButton->setEnabled(false);
    ExitButton = MakeButton(client, "ExitButton", "Exit");

    scale_ = FitScale();
    for (const Placement& place : Layout) {
        client->findChild<QWidget*>(QString::fromLatin1(place.Name))
            ->setGeometry(Scaled(place.Left, scale_), place.Top, Scaled(place.Width, scale_),
                          place.Height);
    }
    client->setFixedSize(Scaled(ClientWidth, scale_), ClientHeight);

    setTabOrder(SavegameList, FixButton);
    setTabOrder(FixButton, FileSelButton);
    setTabOrder(FileSelButton, ExitButton);
    setTabOrder(ExitButton, Explanation);

    SavegameList->setFocus();
    move(457, 271);
    resize(client->size());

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

    FAnalyser = std::make_unique<Analyser>(services);
    steps_ = std::make_unique<MainSteps>(*FAnalyser, static_cast<MainView&>(*this),
                                         services.messages, openDialog);
    steps_->ShowCatalogue();
}

double TMainForm::FitScale() const {
    // The layout fits MS Sans Serif, a narrow face. A wider face standing in
    // widens the whole form by one factor, as the VCL scales a form for a
    // larger font, so that each label and each line of the explanation fits
    // as it was designed to.
    double scale = 1.0;
    for (const Placement& place : Layout) {
        if (place.SizedToText) {
            const auto* label =
                centralWidget()->findChild<QLabel*>(QString::fromLatin1(place.Name));
            scale = std::max(scale, QFontMetricsF(label->font()).horizontalAdvance(label->text()) /
                                        place.Width);
        }
    }
    // The text's width inside the box: frame, document margins and room for
    // the cursor.
    const double chrome =
        2.0 * (Explanation->frameWidth() + Explanation->document()->documentMargin() + 1.0);
    const QFontMetricsF memo(Explanation->font());
    for (const char* line : ExplanationLines) {
        // Spaces at a line's end may hang past the box.
        const QString text = QString::fromLatin1(line).trimmed();
        scale = std::max(scale, (memo.horizontalAdvance(text) + chrome) /
                                    PlacementOf("Explanation").Width);
    }
    return scale;
}

TMainForm::~TMainForm() = default;

void TMainForm::SavegameListChange() {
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
    for (const std::string& name : names) {
        SavegameList->addItem(QString::fromStdString(Cp1252ToUtf8(name)));
    }
    SavegameList->setCurrentIndex(-1);
}

void TMainForm::ClearSavegameSelection() {
    SavegameList->setCurrentIndex(-1);
}

void TMainForm::ShowSelFile(const std::string& path) {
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
        errors_.ShowException(error);
    }
}

} // namespace harlequay
