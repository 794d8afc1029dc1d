// Writes the images of an icon file as PNG files for the desktop's icon
// theme: icon_to_png ICON OUTDIR NAME writes OUTDIR/<n>x<n>/NAME.png for
// every size n the icon holds, taking the image with an alpha channel when a
// size comes in several colour depths.
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QImageReader>
#include <QString>
#include <cstdio>
#include <map>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: icon_to_png ICON OUTDIR NAME\n");
        return 2;
    }
    QImageReader reader(QString::fromLocal8Bit(argv[1]), "ico");
    std::map<int, QImage> bySize;
    for (int index = 0; index < reader.imageCount(); ++index) {
        if (!reader.jumpToImage(index)) break;
        const QImage image = reader.read();
        if (image.isNull() || image.width() != image.height()) continue;
        auto [entry, added] = bySize.try_emplace(image.width(), image);
        if (!added && image.hasAlphaChannel() && !entry->second.hasAlphaChannel()) entry->second = image;
    }
    if (bySize.empty()) {
        std::fprintf(stderr, "icon_to_png: no square images in %s: %s\n", argv[1], qPrintable(reader.errorString()));
        return 1;
    }
    const QDir out(QString::fromLocal8Bit(argv[2]));
    for (const auto& [size, image] : bySize) {
        const QString folder = QStringLiteral("%1x%1").arg(size);
        if (!out.mkpath(folder)) return 1;
        const QString file = out.filePath(folder + "/" + QString::fromLocal8Bit(argv[3]) + ".png");
        if (!image.convertToFormat(QImage::Format_ARGB32).save(file, "PNG")) {
            std::fprintf(stderr, "icon_to_png: cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
