// Draws the main window with a small catalogue and a counted savegame into
// the PNG file named on the command line (docs/screenshot.png). Not a test.
#include "UiFixtures.h"
#include "ui/qt/Form.h"
#include "ui/qt/QtServices.h"

#include <QApplication>
#include <QComboBox>
#include <QPixmap>
#include <QTest>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.png\n", argv[0]);
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    harlequay::SetUpApplication();

    harlequay::test::ScreenshotGame game;
    harlequay::test::ScriptedOpenDialog openDialog;
    harlequay::test::RecordingErrors errors;
    harlequay::TMainForm form(game.fake.Get(), openDialog, errors);
    form.show();
    if (!QTest::qWaitForWindowExposed(&form)) {
        return 1;
    }
    // Typing the first letters picks the entry, as a player would.
    QTest::keyClicks(form.findChild<QComboBox*>("SavegameList"), "Im");
    return form.grab().save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
}
