// The least a Qt program does to show a window: the baseline for the main
// window's start-up. With TEXT, the window also shows it in one label, so
// that it loads a font as every window with text must.
// Usage: bare_window WIDTH HEIGHT [TEXT]
#include <QApplication>
#include <QLabel>
#include <QWidget>

#include <cstdlib>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    if (argc != 3 && argc != 4) {
        return 2;
    }
    QWidget window;
    window.setWindowTitle("Bare window");
    window.resize(std::atoi(argv[1]), std::atoi(argv[2]));
    if (argc == 4) {
        auto* label = new QLabel(QString::fromUtf8(argv[3]), &window);
        label->move(10, 10);
    }
    window.show();
    return QApplication::exec();
}
