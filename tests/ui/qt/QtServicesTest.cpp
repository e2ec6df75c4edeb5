// The Qt dialogs and boxes as they are built; none is shown.
#include "ui/qt/QtServices.h"
#include "TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QHelpEvent>
#include <QIcon>
#include <QImage>
#include <QListView>
#include <QProxyStyle>
#include <QStyleOptionViewItem>
#include <QTest>
#include <QToolTip>
#include <QUrl>

#include <new>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace harlequay::test {
namespace {

// The test program's main() set the application up as the program does.
TEST(ApplicationTest, WindowsCarryTheProgramsIconInEverySize) {
    const QIcon icon = QApplication::windowIcon();
    const QList<QSize> sizes = icon.availableSizes();
    for (const int size : {16, 24, 32, 48, 64, 128, 256}) {
        EXPECT_TRUE(sizes.contains(QSize(size, size))) << size;
    }
    // Drawn from the picture, not blank: the rounded square's corner is
    // transparent, the island in its middle opaque.
    const QImage image = icon.pixmap(QSize(64, 64)).toImage();
    ASSERT_EQ(image.size(), QSize(64, 64));
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(image.pixel(31, 37)), 255);
}

// The window is given each size's pixels as the build decoded them: they are
// the rendered PNG's, every one.
TEST(ApplicationTest, TheIconsPixelsAreThoseOfItsPictures) {
    const QIcon icon = QApplication::windowIcon();
    for (const int size : {16, 24, 32, 48, 64, 128, 256}) {
        const QString png = QStringLiteral(HARLEQUAY_ICON_FOLDER "/%1x%1/harlequay.png").arg(size);
        const QImage picture = QImage(png).convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(picture.size(), QSize(size, size)) << png.toStdString();
        const QImage given =
            icon.pixmap(QSize(size, size)).toImage().convertToFormat(QImage::Format_ARGB32);
        EXPECT_EQ(given, picture) << size;
    }
}

TEST(NameFiltersTest, ConvertsDescriptionPatternPairs) {
    const struct {
        const char* Filter;
        QStringList Expected;
    } cases[] = {
        {"1602 Savegames (*.gam)|*.gam", {"1602 Savegames (*.gam)"}},
        {"Savegames|*.gam;*.sav", {"Savegames (*.gam *.sav)"}},
        {"A (*.a)|*.a|All|*.*", {"A (*.a)", "All (*.*)"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NameFilters(c.Filter), c.Expected) << c.Filter;
    }
}

TEST(MessageBoxTest, ShowsPlainTextWithOneOkButton) {
    const struct {
        std::unique_ptr<QMessageBox> Box;
        QMessageBox::Icon Icon;
        const char* Text;
    } boxes[] = {
        {QtMessages::Box("Cannot open savegame: /a/<b>x</b>.gam"), QMessageBox::NoIcon,
         "Cannot open savegame: /a/<b>x</b>.gam"},
        {QtErrorDisplay::Box(PlatformError("Cannot open file /a/GAME.DAT")), QMessageBox::Critical,
         "Cannot open file /a/GAME.DAT."},
        {QtErrorDisplay::Box(std::bad_alloc()), QMessageBox::Critical, "std::bad_alloc."},
    };
    for (const auto& box : boxes) {
        EXPECT_EQ(box.Box->windowTitle(), "Harlequay");
        EXPECT_EQ(box.Box->icon(), box.Icon);
        EXPECT_EQ(box.Box->text().toStdString(), box.Text);
        EXPECT_EQ(box.Box->textFormat(), Qt::PlainText);
        EXPECT_EQ(box.Box->standardButtons(), QMessageBox::Ok);
    }
}

TEST(FolderBrowserTest, OffersThePreselectedFolderAndNoWayToMakeOne) {
    TempDir dir;
    const std::string folder = dir.MakeDir("anno1602");
    const auto dialog =
        QtFolderBrowser().Dialog("Please select your 1602 installation directory:", folder);
    EXPECT_EQ(dialog->windowTitle(), "Please select your 1602 installation directory:");
    EXPECT_EQ(dialog->fileMode(), QFileDialog::Directory);
    EXPECT_TRUE(dialog->testOption(QFileDialog::ShowDirsOnly));
    EXPECT_TRUE(dialog->testOption(QFileDialog::ReadOnly));
    EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog));
    EXPECT_EQ(dialog->directory().absolutePath().toStdString(), folder);

    static_cast<QDialog&>(*dialog).accept(); // as its Choose button does
    EXPECT_EQ(dialog->selectedFiles(), QStringList{QString::fromStdString(folder)});
}

// A side bar's places as text, for readable failures.
std::vector<std::string> Texts(const QList<QUrl>& urls) {
    std::vector<std::string> texts;
    for (const QUrl& url : urls) {
        texts.push_back(url.toString().toStdString());
    }
    return texts;
}

std::string UrlText(const std::string& folder) {
    return QUrl::fromLocalFile(QString::fromStdString(folder)).toString().toStdString();
}

// Notes the text of each row that a view draws, as the delegate hands it to
// the style.
class DrawnRows : public QProxyStyle {
public:
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
        if (const auto* item = qstyleoption_cast<const QStyleOptionViewItem*>(option);
            element == CE_ItemViewItem && item != nullptr) {
            Texts[item->index.row()] = item->text.toStdString();
        }
        QProxyStyle::drawControl(element, option, painter, widget);
    }
    mutable std::map<int, std::string> Texts;
};

QListView* SideBar(const QFileDialog& dialog) {
    return dialog.findChild<QListView*>("sidebar");
}

// The dialog on screen, and the side bar drawn row by row: what each row
// shows, and the tooltip it gives.
struct Shown {
    std::vector<std::string> Texts;
    std::vector<std::string> Tips;
};
Shown ShowSideBar(QFileDialog& dialog) {
    Shown shown;
    QListView* sidebar = SideBar(dialog);
    if (sidebar == nullptr) {
        ADD_FAILURE() << "no side bar";
        return shown;
    }
    dialog.show();
    if (!QTest::qWaitForWindowExposed(&dialog)) {
        ADD_FAILURE() << "not shown";
    }
    DrawnRows style;
    sidebar->setStyle(&style);
    const int rows = sidebar->model()->rowCount();
    for (int row = 0; row < rows; ++row) {
        const QModelIndex index = sidebar->model()->index(row, 0);
        sidebar->scrollTo(index);
        sidebar->viewport()->grab();
        const QPoint at = sidebar->visualRect(index).center();
        QHelpEvent help(QEvent::ToolTip, at, sidebar->viewport()->mapToGlobal(at));
        QApplication::sendEvent(sidebar->viewport(), &help);
        shown.Tips.push_back(QToolTip::text().toStdString());
        QToolTip::hideText();
    }
    sidebar->setStyle(nullptr);
    dialog.hide();
    for (int row = 0; row < rows; ++row) {
        const auto drawn = style.Texts.find(row);
        shown.Texts.push_back(drawn == style.Texts.end() ? "(not drawn)" : drawn->second);
    }
    return shown;
}

// The rows from `first` on.
std::vector<std::string> From(const std::vector<std::string>& rows, std::size_t first) {
    return {rows.begin() + static_cast<std::ptrdiff_t>(std::min(first, rows.size())), rows.end()};
}

// The folders found come after Qt's own places, then the prefixes' drive_c
// folders, in the order given, whatever their names' encoding or spelling,
// each once.
// Qt remembers a side bar for every later dialog of any Qt program: the
// places are gone from it once the dialog is, while a place that Qt offered
// already stays.
TEST(FolderBrowserTest, SideBarOffersThePlacesWhileItIsOpen) {
    TempDir dir;
    const std::string installation = dir.MakeDir("anno1602");
    const std::string lutris = dir.MakeDir("Games/anno/drive_c");
    const std::string bottle = dir.MakeDir("bottles/Br\xc3\xbc\x63ke/drive_c");
    const std::vector<std::string> own = Texts(QtFolderBrowser().Dialog("t", "")->sidebarUrls());
    ASSERT_FALSE(own.empty());
    const std::string offered =
        QUrl(QString::fromStdString(own.back())).toLocalFile().toStdString();
    ASSERT_FALSE(offered.empty());

    {
        QtFolderBrowser browser([&] {
            return std::vector<Place>{{"Lutris: anno", lutris},
                                      {"Wine: ~", offered},
                                      {"Anno 1602 again", installation + "/"},
                                      {"Bottles: Br\xc3\xbc\x63ke", bottle + "/"}};
        });
        browser.OfferFolders({{"Anno 1602: Registry", installation}});
        const auto dialog = browser.Dialog("t", "");
        std::vector<std::string> expected = own;
        for (const std::string& place : {installation, lutris, bottle}) {
            expected.push_back(UrlText(place));
        }
        EXPECT_EQ(Texts(dialog->sidebarUrls()), expected);
    }

    EXPECT_EQ(Texts(QtFolderBrowser().Dialog("t", "")->sidebarUrls()), own);
}

// Each place shows its label rather than its folder's name, "drive_c" for
// every prefix, and its path as the tooltip; Qt's own places are shown as
// Qt shows them. The labels stay when the side bar is filled anew, as Qt
// does whenever a place changes on disk, and none of them reaches the side
// bar that Qt remembers.
TEST(FolderBrowserTest, SideBarShowsEachPlaceByWhereItCameFrom) {
    TempDir dir;
    const std::string installation = dir.MakeDir("anno1602");
    const std::string history = dir.MakeDir("Documents/Anno 1602 History Edition");
    const std::string steam = dir.MakeDir("steamapps/compatdata/2820130/pfx/drive_c");
    const std::string wine = dir.MakeDir("home/.wine/drive_c");
    const std::string bottle = dir.MakeDir("bottles/Gaming/drive_c");
    const std::vector<std::string> own = Texts(QtFolderBrowser().Dialog("t", "")->sidebarUrls());

    QtFolderBrowser browser([&] {
        return std::vector<Place>{
            {"Steam: 2820130", steam}, {"Wine: ~/.wine", wine + "/."}, {"Bottles: Gaming", bottle}};
    });
    browser.OfferFolders(
        {{"Anno 1602: Registry", installation}, {"History Edition: Documents", history}});
    const std::vector<std::string> labels = {"Anno 1602: Registry", "History Edition: Documents",
                                             "Steam: 2820130", "Wine: ~/.wine", "Bottles: Gaming"};
    const std::vector<std::string> paths = {installation, history, steam, wine, bottle};
    {
        const auto dialog = browser.Dialog("t", "");
        const Shown first = ShowSideBar(*dialog);
        ASSERT_EQ(first.Texts.size(), own.size() + labels.size());
        EXPECT_EQ(From(first.Texts, own.size()), labels);
        EXPECT_EQ(From(first.Tips, own.size()), paths);
        for (std::size_t row = 0; row < own.size(); ++row) {
            EXPECT_EQ(first.Texts[row], SideBar(*dialog)
                                            ->model()
                                            ->index(static_cast<int>(row), 0)
                                            .data()
                                            .toString()
                                            .toStdString());
        }
        // What Qt itself would show for them.
        const QAbstractItemModel& model = *SideBar(*dialog)->model();
        EXPECT_EQ(model.index(static_cast<int>(own.size()) + 2, 0).data().toString(), "drive_c");

        // Filled anew, the places moved: each label goes with its place.
        QList<QUrl> urls = dialog->sidebarUrls();
        urls.move(urls.size() - 1, static_cast<int>(own.size()));
        dialog->setSidebarUrls(urls);
        const Shown again = ShowSideBar(*dialog);
        EXPECT_EQ(From(again.Texts, own.size()),
                  (std::vector<std::string>{"Bottles: Gaming", "Anno 1602: Registry",
                                            "History Edition: Documents", "Steam: 2820130",
                                            "Wine: ~/.wine"}));
    }

    // Qt's own places as they were, and a later dialog of another program,
    // which knows nothing of our delegate, shows them as before.
    QFileDialog later;
    later.setOption(QFileDialog::DontUseNativeDialog);
    EXPECT_EQ(Texts(later.sidebarUrls()), own);
    EXPECT_EQ(ShowSideBar(later).Texts.size(), own.size());
}

// The savegame folders found are offered, each by its label, a hidden one
// among them (the dialog's own list leaves ~/.wine out), and lead there when
// clicked. Where the dialog starts stays as it was.
TEST(FileOpenDialogTest, SideBarOffersTheSavegameFoldersFound) {
    TempDir dir;
    const std::string classic = dir.MakeDir("home/.wine/drive_c/Games/ANNO1602/savegame");
    const std::string history = dir.MakeDir("home/Documents/Anno 1602 History Edition/Savegame");
    const std::vector<std::string> own =
        Texts(QtFileOpenDialog().Dialog("1602 Savegames (*.gam)|*.gam")->sidebarUrls());
    const QString start =
        QtFileOpenDialog().Dialog("1602 Savegames (*.gam)|*.gam")->directory().absolutePath();

    QtFileOpenDialog openDialog;
    openDialog.OfferFolders({{"Anno 1602: Registry", classic},
                             {"History Edition: Documents", history},
                             {"Again", classic + "/"}});
    {
        const auto dialog = openDialog.Dialog("1602 Savegames (*.gam)|*.gam");
        EXPECT_EQ(dialog->objectName(), "OpenDialog1");
        EXPECT_EQ(dialog->directory().absolutePath(), start);
        std::vector<std::string> expected = own;
        expected.push_back(UrlText(classic));
        expected.push_back(UrlText(history));
        EXPECT_EQ(Texts(dialog->sidebarUrls()), expected);
        const Shown shown = ShowSideBar(*dialog);
        EXPECT_EQ(From(shown.Texts, own.size()),
                  (std::vector<std::string>{"Anno 1602: Registry", "History Edition: Documents"}));
        EXPECT_EQ(From(shown.Tips, own.size()), (std::vector<std::string>{classic, history}));

        dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
        QListView* sidebar = SideBar(*dialog);
        const QModelIndex hidden = sidebar->model()->index(static_cast<int>(own.size()), 0);
        sidebar->scrollTo(hidden);
        QTest::mouseClick(sidebar->viewport(), Qt::LeftButton, {},
                          sidebar->visualRect(hidden).center());
        EXPECT_EQ(dialog->directory().absolutePath().toStdString(), classic);
    }
    EXPECT_EQ(Texts(QtFileOpenDialog().Dialog("1602 Savegames (*.gam)|*.gam")->sidebarUrls()), own);
}

TEST(FileOpenDialogTest, AcceptsATypedNameAsItIsAndOffersItNextTime) {
    TempDir dir;
    const std::string typed = dir / "no such file";
    QtFileOpenDialog openDialog;
    const auto first = openDialog.Dialog("1602 Savegames (*.gam)|*.gam");
    EXPECT_EQ(first->objectName(), "OpenDialog1");
    EXPECT_EQ(first->nameFilters(), QStringList{"1602 Savegames (*.gam)"});
    EXPECT_EQ(first->acceptMode(), QFileDialog::AcceptOpen);
    EXPECT_EQ(first->fileMode(), QFileDialog::AnyFile);
    EXPECT_TRUE(first->defaultSuffix().isEmpty());

    first->selectFile(QString::fromStdString(typed));
    static_cast<QDialog&>(*first).accept(); // as its Open button does
    ASSERT_EQ(first->result(), QDialog::Accepted);
    EXPECT_EQ(openDialog.Accept(*first), typed);

    const auto next = openDialog.Dialog("1602 Savegames (*.gam)|*.gam");
    EXPECT_EQ(next->selectedFiles(), QStringList{QString::fromStdString(typed)});
}

} // namespace
} // namespace harlequay::test
