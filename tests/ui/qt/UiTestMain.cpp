// The window's tests run in one application object, on Qt's offscreen
// platform unless told otherwise, so they need no display.
#include "TestSupport.h"
#include "ui/qt/QtServices.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // Qt's file dialogs keep their state in the user's settings: the tests'
    // go to a folder of their own.
    const harlequay::test::TempDir config;
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(config.Str()));
    QApplication application(argc, argv);
    harlequay::SetUpApplication();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
