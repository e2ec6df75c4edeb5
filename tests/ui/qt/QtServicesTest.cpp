// The Qt dialogs and boxes as they are built; none is shown.
#include "ui/qt/QtServices.h"
#include "TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QImage>
#include <QUrl>

#include <new>

#include <gtest/gtest.h>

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

// The drive_c folders of the prefixes found come after Qt's own places, in
// the order given, whatever their names' encoding. Qt remembers a side bar
// for every later dialog of any Qt program: the places are gone from it once
// the dialog is, while a place that Qt offered already stays.
TEST(FolderBrowserTest, SideBarOffersThePlacesWhileItIsOpen) {
    TempDir dir;
    const std::string lutris = dir.MakeDir("Games/anno/drive_c");
    const std::string bottle = dir.MakeDir("bottles/Br\xc3\xbc\x63ke/drive_c");
    const std::vector<std::string> own = Texts(QtFolderBrowser().Dialog("t", "")->sidebarUrls());
    ASSERT_FALSE(own.empty());
    const std::string offered =
        QUrl(QString::fromStdString(own.back())).toLocalFile().toStdString();
    ASSERT_FALSE(offered.empty());

    {
        const auto dialog = QtFolderBrowser([&] {
                                return std::vector<std::string>{lutris, offered, bottle};
                            }).Dialog("t", "");
        std::vector<std::string> expected = own;
        for (const std::string& place : {lutris, bottle}) {
            expected.push_back(
                QUrl::fromLocalFile(QString::fromStdString(place)).toString().toStdString());
        }
        EXPECT_EQ(Texts(dialog->sidebarUrls()), expected);
    }

    EXPECT_EQ(Texts(QtFolderBrowser().Dialog("t", "")->sidebarUrls()), own);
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
