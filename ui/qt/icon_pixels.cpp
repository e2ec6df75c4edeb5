// A build step: turns one of the icon's PNG files into the pixels the window
// hands the X server, so that starting the window decodes and converts
// nothing: 32-bit words 0xAARRGGBB (not premultiplied), little-endian, row
// after row.
// Usage: icon_pixels IN.png OUT
#include <QFile>
#include <QImage>
#include <QtEndian>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: icon_pixels IN.png OUT\n");
        return 2;
    }
    const QImage image =
        QImage(QString::fromLocal8Bit(argv[1]), "png").convertToFormat(QImage::Format_ARGB32);
    if (image.isNull()) {
        std::fprintf(stderr, "icon_pixels: cannot read %s\n", argv[1]);
        return 1;
    }
    QFile out(QString::fromLocal8Bit(argv[2]));
    if (!out.open(QIODevice::WriteOnly)) {
        std::fprintf(stderr, "icon_pixels: cannot write %s\n", argv[2]);
        return 1;
    }
    QByteArray pixels(static_cast<qsizetype>(image.width()) * image.height() * 4, '\0');
    for (int y = 0; y < image.height(); ++y) {
        qToLittleEndian<quint32>(image.constScanLine(y), image.width(),
                                 pixels.data() + static_cast<qsizetype>(y) * image.width() * 4);
    }
    if (out.write(pixels) != pixels.size() || !out.flush()) {
        std::fprintf(stderr, "icon_pixels: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
