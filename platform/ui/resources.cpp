/*
 * Builds a path in the Qt resource system from a resource type and numeric id, and reads that
 * whole file. The result is an empty array when the file cannot be opened.
 */
#include "platform/ui/resources.h"

#include <QFile>
#include <cstring>

namespace tarvel::ui {
namespace {
// Only "bitmap" and "icon" are renamed, to "bmp" and "ico". Any other type is used as its own
// extension.
const char* ExtensionOf(const char* type) {
    if (std::strcmp(type, "bitmap") == 0) return "bmp";
    if (std::strcmp(type, "icon") == 0) return "ico";
    return type;  // "avi"
}
}  // namespace

// Example: type "icon" with id 128 gives ":/res/icon/128.ico".
QString ResourcePath(const char* type, UINT id) {
    return QStringLiteral(":/res/%1/%2.%3")
        .arg(QString::fromLatin1(type))
        .arg(id)
        .arg(QString::fromLatin1(ExtensionOf(type)));
}

QByteArray LoadResourceBytes(const char* type, UINT id) {
    QFile file(ResourcePath(type, id));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}
}  // namespace tarvel::ui
