#include "QtServices.h"
#include "ui/ErrorText.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QIcon>
#include <QImage>
#include <QListView>
#include <QPixmap>
#include <QPointer>
#include <QResource>
#include <QScreen>
#include <QStyledItemDelegate>
#include <QUrl>
#include <QtEndian>

namespace harlequay {
namespace {

QString FromNative(const std::string& bytes) {
    return QFile::decodeName(QByteArray::fromStdString(bytes));
}

std::string ToNative(const QString& text) {
    return QFile::encodeName(text).toStdString();
}

// Qt centres a box with a parent on the parent; this one goes to the middle
// of the screen all the same, once it knows its size.
class ScreenCentredBox : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    void showEvent(QShowEvent* event) override {
        QMessageBox::showEvent(event);
        const QScreen* screen = parentWidget() ? parentWidget()->screen() : this->screen();
        if (screen != nullptr) {
            QRect placed = frameGeometry();
            placed.moveCenter(screen->availableGeometry().center());
            move(placed.topLeft());
        }
    }
};

std::unique_ptr<QMessageBox> PlainBox(QMessageBox::Icon icon, const QString& text, QWidget* owner) {
    // Owned by the main window, the box stays in front of it; exec() makes
    // it modal. Without one it belongs to the application.
    auto box = std::make_unique<ScreenCentredBox>(owner);
    box->setIcon(icon);
    box->setWindowTitle(QGuiApplication::applicationDisplayName());
    // Paths and names that look like markup are shown as typed.
    box->setTextFormat(Qt::PlainText);
    box->setText(text);
    box->setStandardButtons(QMessageBox::Ok);
    return box;
}

// A place as the side bar holds it: Qt keeps its places' paths cleaned, and
// compares them as kept.
QUrl PlaceUrl(const std::string& folder) {
    return QUrl::fromLocalFile(QDir::cleanPath(FromNative(folder)));
}

// Draws each of the program's places in the side bar by its label, and the
// rest as the side bar's own delegate does. Qt names a place by its folder's
// name, and names it again whenever the folder changes on disk or the side
// bar is set anew, so the label is put on each time the row is drawn, and
// the row is found by its place, wherever it has moved to. Qt's tooltip, the
// place's path, stays.
class PlaceLabels : public QStyledItemDelegate {
public:
    PlaceLabels(QFileDialog* dialog, QAbstractItemDelegate* own, QObject* parent)
        : QStyledItemDelegate(parent), dialog_(dialog), own_(own) {}

    void Label(const QUrl& url, const QString& label) { labels_.insert(url, label); }

    // The label of the place shown in `index`'s row; null for Qt's own.
    QString LabelOf(const QModelIndex& index) const {
        const QList<QUrl> urls = dialog_ ? dialog_->sidebarUrls() : QList<QUrl>();
        return index.row() < urls.size() ? labels_.value(urls[index.row()]) : QString();
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        if (LabelOf(index).isNull() && own_) {
            own_->paint(painter, option, index);
        } else {
            QStyledItemDelegate::paint(painter, option, index);
        }
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        if (LabelOf(index).isNull() && own_) {
            return own_->sizeHint(option, index);
        }
        return QStyledItemDelegate::sizeHint(option, index);
    }

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        if (const QString label = LabelOf(index); !label.isNull()) {
            option->text = label;
        }
    }

private:
    QPointer<QFileDialog> dialog_;
    QPointer<QAbstractItemDelegate> own_;
    QHash<QUrl, QString> labels_;
};

// Qt's own dialog, whose side bar offers the program's places by their
// labels. When a dialog goes, Qt saves its side bar in the settings that all
// Qt programs share and offers it in every later dialog. The places belong to
// this program alone, so they leave the side bar first; their labels are
// never in it.
class PlacesDialog : public QFileDialog {
public:
    explicit PlacesDialog(QWidget* parent) : QFileDialog(parent) {
        setOption(QFileDialog::DontUseNativeDialog);
    }

    ~PlacesDialog() override {
        QList<QUrl> urls = sidebarUrls();
        urls.removeIf([this](const QUrl& url) { return added_.contains(url); });
        setSidebarUrls(urls);
    }

    // Appends the places that the side bar does not offer yet, each shown by
    // its label.
    void AddPlaces(const std::vector<Place>& places) {
        QList<QUrl> urls = sidebarUrls();
        for (const Place& place : places) {
            const QUrl url = PlaceUrl(place.Folder);
            if (!urls.contains(url)) {
                urls << url;
                added_ << url;
                if (PlaceLabels* labels = Labels()) {
                    labels->Label(url, QString::fromUtf8(place.Label));
                }
            }
        }
        setSidebarUrls(urls);
    }

private:
    // Null where Qt's dialog has no side bar by that name: the places are
    // then named by their folders.
    PlaceLabels* Labels() {
        if (labels_ == nullptr) {
            if (auto* sidebar = findChild<QListView*>("sidebar")) {
                labels_ = new PlaceLabels(this, sidebar->itemDelegate(), sidebar);
                sidebar->setItemDelegate(labels_);
            }
        }
        return labels_;
    }

    QList<QUrl> added_;
    PlaceLabels* labels_ = nullptr;
};

} // namespace

void SetUpApplication() {
    QCoreApplication::setApplicationName(ApplicationTitle);
    QCoreApplication::setApplicationVersion(HARLEQUAY_VERSION);
    QGuiApplication::setDesktopFileName("harlequay");
    // The icon's sizes rendered and decoded at build time; Qt picks the
    // nearest one.
    QIcon icon;
    for (const int size : {HARLEQUAY_ICON_SIZES}) {
        const QResource pixels(QStringLiteral(":/icons/harlequay-%1.rgba").arg(size));
        // In the format that X11 window managers are given, so that no
        // pixel is converted on the way.
        QImage image(size, size, QImage::Format_ARGB32);
        const QByteArray bytes = pixels.uncompressedData();
        if (bytes.size() == image.sizeInBytes()) {
            qFromLittleEndian<quint32>(bytes.constData(), bytes.size() / 4, image.bits());
            icon.addPixmap(QPixmap::fromImage(std::move(image), Qt::NoFormatConversion));
        }
    }
    QApplication::setWindowIcon(icon);
}

QStringList NameFilters(const std::string& filter) {
    const QStringList parts = QString::fromUtf8(filter).split('|');
    QStringList filters;
    for (qsizetype k = 0; k + 1 < parts.size(); k += 2) {
        const QString patterns = parts[k + 1].split(';', Qt::SkipEmptyParts).join(' ');
        const QString suffix = '(' + patterns + ')';
        // Qt reads the patterns from the parentheses at the end, which our
        // descriptions usually carry already.
        filters << (parts[k].endsWith(suffix) ? parts[k] : parts[k] + ' ' + suffix);
    }
    return filters;
}

void QtMessages::ShowMessage(const std::string& text) {
    Box(text, owner_ ? owner_->Window() : nullptr)->exec();
}

std::unique_ptr<QMessageBox> QtMessages::Box(const std::string& text, QWidget* owner) {
    return PlainBox(QMessageBox::NoIcon, QString::fromLocal8Bit(text), owner);
}

void QtErrorDisplay::ShowException(const std::exception& error) {
    Box(error, owner_ ? owner_->Window() : nullptr)->exec();
}

std::unique_ptr<QMessageBox> QtErrorDisplay::Box(const std::exception& error, QWidget* owner) {
    return PlainBox(QMessageBox::Critical,
                    QString::fromLocal8Bit(ExceptionDisplayText(error.what())), owner);
}

QtFolderBrowser::QtFolderBrowser(Places places) : places_(std::move(places)) {}

void QtFolderBrowser::OfferFolders(const std::vector<Place>& folders) {
    offered_ = folders;
}

bool QtFolderBrowser::SelectDirectory(const std::string& title, std::string& directory) {
    const std::unique_ptr<QFileDialog> dialog = Dialog(title, directory);
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty()) {
        return false;
    }
    directory = ToNative(dialog->selectedFiles().constFirst());
    return true;
}

std::unique_ptr<QFileDialog> QtFolderBrowser::Dialog(const std::string& title,
                                                     const std::string& directory) const {
    auto dialog = std::make_unique<PlacesDialog>(QApplication::activeWindow());
    dialog->setWindowTitle(QString::fromUtf8(title));
    dialog->setFileMode(QFileDialog::Directory);
    // Qt's own dialog, because the desktop's would offer to make folders;
    // ReadOnly drops the new-folder button.
    dialog->setOptions(QFileDialog::ShowDirsOnly | QFileDialog::ReadOnly |
                       QFileDialog::DontUseNativeDialog);
    // Without a preselection the browser starts in the user's home rather
    // than wherever another dialog was last.
    dialog->setDirectory(directory.empty() ? QDir::homePath() : FromNative(directory));
    // What was found comes before the prefixes, which may merely hold it.
    dialog->AddPlaces(offered_);
    if (places_) {
        dialog->AddPlaces(places_());
    }
    return dialog;
}

void QtFileOpenDialog::OfferFolders(const std::vector<Place>& folders) {
    offered_ = folders;
}

std::optional<std::string> QtFileOpenDialog::Execute(const std::string& filter) {
    const std::unique_ptr<QFileDialog> dialog = Dialog(filter);
    if (dialog->exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    return Accept(*dialog);
}

std::unique_ptr<QFileDialog> QtFileOpenDialog::Dialog(const std::string& filter) const {
    // Qt's own dialog: the desktop's open dialogs refuse names of files that
    // do not exist, which this one must accept.
    auto dialog = std::make_unique<PlacesDialog>(QApplication::activeWindow());
    dialog->setObjectName("OpenDialog1");
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setNameFilters(NameFilters(filter));
    if (!last_.isEmpty()) {
        dialog->selectFile(last_);
    }
    // Hidden folders among them too, which the dialog's own list leaves out.
    dialog->AddPlaces(offered_);
    return dialog;
}

std::optional<std::string> QtFileOpenDialog::Accept(const QFileDialog& dialog) {
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty()) {
        return std::nullopt;
    }
    last_ = chosen.constFirst();
    return ToNative(last_);
}

} // namespace harlequay
