#include "Form.h"
#include "QtServices.h"
#include "ui/Dispatch.h"

#include <QComboBox>
#include <QFile>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace harlequay {
namespace {

using form::ComponentId;
using form::ComponentKind;

// The window's outer size less a classic Windows frame (4-pixel borders,
// 19-pixel caption): Qt sizes the client area, which the layout was made
// for.
constexpr int FrameBorder = 4;
constexpr int CaptionHeight = 19;

QString FromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The form's face at its height; where it is missing, as on Linux, the
// system's sans-serif face stands in at the same size.
QFont FormFont(bool bold) {
    QFont font(FromUtf8(form::MainForm.FontFace));
    font.setStyleHint(QFont::SansSerif);
    // A negative height is the character height, which is Qt's pixel size.
    font.setPixelSize(std::abs(form::MainForm.FontHeight));
    font.setBold(bold);
    return font;
}

void PaintButtonFace(QWidget* widget) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, palette.color(QPalette::Button));
    palette.setColor(QPalette::Base, palette.color(QPalette::Button));
    widget->setPalette(palette);
}

// Entries of a drop-down list at a fixed height.
class ItemHeightDelegate : public QStyledItemDelegate {
public:
    ItemHeightDelegate(int height, QObject* parent)
        : QStyledItemDelegate(parent), height_(height) {}
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return {QStyledItemDelegate::sizeHint(option, index).width(), height_};
    }

private:
    int height_;
};

// Enter and the keypad's Enter press the focused button, as Windows'
// buttons do, without making it the window's default button.
class PushButton : public QPushButton {
public:
    using QPushButton::QPushButton;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
            modifiers == Qt::NoModifier) {
            if (!event->isAutoRepeat()) {
                click();
            }
            event->accept();
            return;
        }
        QPushButton::keyPressEvent(event);
    }
};

QWidget* MakeWidget(const form::Component& component, QWidget* parent) {
    switch (component.Kind) {
    case ComponentKind::Label:
    case ComponentKind::StaticText: {
        QLabel* label = component.Kind == ComponentKind::StaticText
                            ? new StaticText(component.Long, parent)
                            : new QLabel(parent);
        // Paths and names that look like markup are shown as typed.
        label->setTextFormat(Qt::PlainText);
        label->setText(FromUtf8(component.Text));
        return label;
    }
    case ComponentKind::MultiLineText: {
        auto* text = new QPlainTextEdit(parent);
        text->setPlainText(FromUtf8(component.Text));
        text->setReadOnly(true);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        text->setTabChangesFocus(true);
        text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        return text;
    }
    case ComponentKind::DropDownList: {
        auto* list = new QComboBox(parent);
        if (component.ItemHeight > 0) {
            list->setItemDelegate(new ItemHeightDelegate(component.ItemHeight, list));
        }
        return list;
    }
    case ComponentKind::Button: {
        auto* button = new PushButton(FromUtf8(component.Text), parent);
        // No button is the window's default: Enter presses only the one
        // that has the focus.
        button->setAutoDefault(false);
        button->setDefault(false);
        return button;
    }
    }
    return nullptr;
}

// The settings every kind shares.
void Configure(QWidget* widget, const form::Component& component) {
    widget->setObjectName(FromUtf8(component.Name));
    widget->setFont(FormFont(component.Bold));
    widget->setEnabled(component.Enabled);
    widget->setFocusPolicy(
        component.TakesFocus ? static_cast<Qt::FocusPolicy>(widget->focusPolicy() | Qt::StrongFocus)
                             : Qt::NoFocus);
    if (auto* frame = qobject_cast<QFrame*>(widget); frame && component.SunkenBorder) {
        frame->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    }
    if (component.Background == form::Colour::ButtonFace) {
        PaintButtonFace(widget);
    }
}

int Scaled(int pixels, double scale) {
    return static_cast<int>(std::ceil(pixels * scale));
}

// The width that shows a line of text whole in `font`.
int TextWidth(const QFont& font, std::string_view text) {
    return static_cast<int>(std::ceil(QFontMetricsF(font).horizontalAdvance(FromUtf8(text))));
}

} // namespace

StaticText::StaticText(form::LongText longText, QWidget* parent)
    : QLabel(parent), long_(longText) {}

void StaticText::SetDesignedWidth(int width) {
    designedWidth_ = width;
    SetText(text());
}

void StaticText::SetText(const QString& text) {
    setText(text);
    switch (long_) {
    case form::LongText::Widens:
        resize(std::max(designedWidth_, sizeHint().width()), height());
        break;
    case form::LongText::LosesMiddle:
        setToolTip(text);
        setAccessibleDescription(text);
        break;
    case form::LongText::Clipped:
        break;
    }
}

QRect StaticText::TextRect() const {
    // QLabel's own inset: its margin, and half an "x" beside a frame.
    const int inset =
        margin() + (indent() >= 0      ? indent()
                    : frameWidth() > 0 ? fontMetrics().horizontalAdvance(QLatin1Char('x')) / 2
                                       : 0);
    return contentsRect().adjusted(inset, 0, -inset, 0);
}

QString StaticText::ShownText() const {
    const QString whole = text();
    const QFontMetrics metrics = fontMetrics();
    const int room = TextRect().width();
    if (long_ != form::LongText::LosesMiddle || metrics.horizontalAdvance(whole) <= room) {
        return whole;
    }
    // The folders give way first; a name too long on its own loses its
    // middle too.
    const qsizetype slash = whole.lastIndexOf(QLatin1Char('/'));
    if (slash > 0) {
        const QString name = whole.mid(slash);
        const int left = room - metrics.horizontalAdvance(name);
        const QString folders = metrics.elidedText(whole.left(slash), Qt::ElideRight, left);
        if (left > 0 && !folders.isEmpty()) {
            return folders + name;
        }
    }
    return metrics.elidedText(whole, Qt::ElideMiddle, room);
}

void StaticText::paintEvent(QPaintEvent* event) {
    if (long_ != form::LongText::LosesMiddle) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    drawFrame(&painter);
    style()->drawItemText(&painter, TextRect(), static_cast<int>(alignment()), palette(),
                          isEnabled(), ShownText(), foregroundRole());
}

TMainForm::TMainForm(const Services& services, FileOpenDialog& openDialog, ErrorDisplay& errors,
                     BoxOwner* owner)
    : errors_(errors) {
    // The boxes shown while the catalogue is read already belong here.
    if (owner != nullptr) {
        owner->Set(this);
    }
    setObjectName(FromUtf8(form::MainForm.Name));
    setWindowTitle(FromUtf8(form::MainForm.Caption));
    setFont(FormFont(form::MainForm.Bold));
    if (form::MainForm.Background == form::Colour::ButtonFace) {
        PaintButtonFace(this);
    }

    // The components keep their places; a window made smaller than them
    // scrolls.
    auto* scroller = new QScrollArea(this);
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setFocusPolicy(Qt::NoFocus);
    auto* client = new QWidget;
    client->setAutoFillBackground(true);
    scroller->setWidget(client);
    setCentralWidget(scroller);

    QWidget* previousInTab = nullptr;
    for (const form::Component& component : form::Components) {
        QWidget* widget = MakeWidget(component, client);
        Configure(widget, component);
        components_[form::IndexOf(component.Id)] = widget;
        if (component.TakesFocus) {
            if (previousInTab) {
                setTabOrder(previousInTab, widget);
            } else {
                widget->setFocus();
            }
            previousInTab = widget;
        }
        if (component.Event != form::Handler::None) {
            const form::Handler handler = component.Event;
            auto run = [this, handler] { Dispatch(handler); };
            if (auto* list = qobject_cast<QComboBox*>(widget)) {
                // Only the user's picks count: activated is not emitted for
                // positions set from code.
                connect(list, &QComboBox::activated, this, run);
            } else if (auto* button = qobject_cast<QPushButton*>(widget)) {
                connect(button, &QPushButton::clicked, this, run);
            }
        }
    }
    scale_ = FitScale();
    for (const form::Component& component : form::Components) {
        const form::Rect& box = component.Bounds;
        QWidget* widget = Component(component.Id);
        const int width = component.SizedToText ? TextWidth(widget->font(), component.Text)
                                                : Scaled(box.Width, scale_);
        widget->setGeometry(Scaled(box.Left, scale_), box.Top, width, box.Height);
        if (auto* text = qobject_cast<StaticText*>(widget)) {
            text->SetDesignedWidth(width);
        }
        // Assistive technology takes the label of what it names from here.
        if (component.LabelFor) {
            As<QLabel>(component.Id)->setBuddy(Component(*component.LabelFor));
        }
    }
    const form::Rect& outer = form::MainForm.Bounds;
    client->setFixedSize(Scaled(outer.Width - 2 * FrameBorder, scale_),
                         outer.Height - 2 * FrameBorder - CaptionHeight);
    resize(client->size());
    // The frame that the platform will draw where it can tell before the
    // window shows, otherwise a classic one.
    create();
    QMargins frame = windowHandle() != nullptr ? windowHandle()->frameMargins() : QMargins();
    if (frame.isNull()) {
        frame = QMargins(FrameBorder, FrameBorder + CaptionHeight, FrameBorder, FrameBorder);
    }
    move(PlaceOnScreen(client->size().grownBy(frame)));

    FAnalyser = std::make_unique<Analyser>(services);
    steps_ = std::make_unique<MainSteps>(*FAnalyser, static_cast<MainView&>(*this),
                                         services.messages, services.browser, openDialog);
    steps_->ShowCatalogue();
}

template <typename Widget> Widget* TMainForm::As(form::ComponentId id) const {
    // The description's kind decides the widget's class.
    auto* widget = qobject_cast<Widget*>(Component(id));
    Q_ASSERT(widget);
    return widget;
}

double TMainForm::FitScale() const {
    // The layout fits MS Sans Serif, a narrow face. A wider face standing in
    // widens the whole form by one factor, as a dialog laid out for one font
    // is scaled for a larger one, so that each text sized to fit and each
    // line of the explanation fits as it was designed to.
    double scale = 1.0;
    for (const form::Component& component : form::Components) {
        const QWidget* widget = Component(component.Id);
        double chrome = 0.0;
        if (const auto* text = qobject_cast<const QPlainTextEdit*>(widget)) {
            // The text's width inside the box: frame, document margins and
            // room for the cursor.
            chrome = 2.0 * (text->frameWidth() + text->document()->documentMargin() + 1.0);
        } else if (!component.SizedToText) {
            continue;
        }
        const QFontMetricsF metrics(widget->font());
        for (const QString& line : FromUtf8(component.Text).split('\n')) {
            // Spaces at a line's end may hang past the box.
            scale = std::max(scale, (metrics.horizontalAdvance(line.trimmed()) + chrome) /
                                        component.Bounds.Width);
        }
    }
    return scale;
}

QPoint TMainForm::PlaceOnScreen(QSize outer) const {
    const form::Rect& design = form::MainForm.Bounds;
    const QPoint designed(design.Left, design.Top);
    // In Qt's logical pixels, in which a scaled screen is smaller.
    const QScreen* screen = QGuiApplication::screenAt(designed);
    if (screen == nullptr) {
        screen = this->screen();
    }
    if (screen == nullptr) {
        return designed;
    }
    const QRect room = screen->availableGeometry();
    return {
        form::PlaceWithin(designed.x(), outer.width(), room.left(), room.left() + room.width()),
        form::PlaceWithin(designed.y(), outer.height(), room.top(), room.top() + room.height())};
}

TMainForm::~TMainForm() = default;

void TMainForm::SavegameListChange() {
    steps_->SavegameListChange(As<QComboBox>(ComponentId::SavegameList)->currentIndex());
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
    auto* list = As<QComboBox>(ComponentId::SavegameList);
    for (const std::string& name : names) {
        list->addItem(QString::fromStdString(name));
    }
    list->setCurrentIndex(-1);
}

void TMainForm::ClearSavegameSelection() {
    As<QComboBox>(ComponentId::SavegameList)->setCurrentIndex(-1);
}

void TMainForm::ShowSelFile(const std::string& path) {
    As<StaticText>(ComponentId::SelFile)
        ->SetText(QFile::decodeName(QByteArray::fromStdString(path)));
}

void TMainForm::ShowBadTilesCount(const std::string& count) {
    As<StaticText>(ComponentId::BadTilesCount)->SetText(QString::fromStdString(count));
}

void TMainForm::EnableFixButton(bool enabled) {
    As<QPushButton>(ComponentId::FixButton)->setEnabled(enabled);
}

void TMainForm::Dispatch(form::Handler handler) {
    // No exception may cross Qt's signal dispatch.
    DispatchHandler(*this, handler, errors_);
}

} // namespace harlequay
