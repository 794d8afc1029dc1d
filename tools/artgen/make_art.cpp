// Draws the program's bitmaps and icon:
//   make_art <res folder>
// writes bitmap/129.bmp, bitmap/131.bmp, bitmap/132.bmp and icon/141.ico.
#include <QGuiApplication>
#include <cstdio>
#include <fstream>
#include <string>

#include "tools/artgen/artwork.h"
#include "tools/artgen/image_files.h"
#include "tools/artgen/palette_reduction.h"

namespace {

// The write's outcome is read from the stream state afterwards. A missing bitmap or icon folder
// also fails here, because ofstream does not create folders.
bool Save(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        std::fprintf(stderr, "make_art: cannot write %s\n", path.c_str());
        return false;
    }
    std::printf("%s: %zu bytes\n", path.c_str(), bytes.size());
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace tarvel::artgen;
    // A wrong argument count exits with 2. A failed write exits with 1.
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_art <res folder>\n");
        return 2;
    }
    // Forcing the offscreen platform lets the tool run without a display, unless the caller has
    // already chosen a platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);  // fonts for the lettering
    const std::string res = argv[1];

    std::vector<IconEntry> icon;
    // Each size yields two entries from the same picture, one 32-bit with alpha and one 24-bit, so
    // the icon holds 12 entries.
    for (int size : {16, 32, 48, 64, 72, 128}) {
        const QImage picture = DrawAppIcon(size);
        icon.push_back({picture, 32});
        icon.push_back({picture, 24});
    }
    // The && chain stops at the first file that fails, and the later files are not written.
    const bool ok = Save(res + "/bitmap/129.bmp", Bmp32(DrawProductBox())) &&
                    Save(res + "/bitmap/131.bmp", BmpIndexed(ReduceTo256Colours(DrawMakerLogo()), 8)) &&
                    Save(res + "/bitmap/132.bmp", BmpIndexed(DrawFooterStrip(), 4)) &&
                    Save(res + "/icon/141.ico", Ico(icon));
    return ok ? 0 : 1;
}
