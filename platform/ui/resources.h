// Binary resources compiled into the program (Qt resource system).
#pragma once

#include <QByteArray>

#include "platform/kernel/win_types.h"

namespace tarvel::ui {
// The bytes of resource `id` of `type` ("avi", "bitmap", "icon") from
// ":/res/<type>/<id>.<ext>"; empty when there is none.
QByteArray LoadResourceBytes(const char* type, UINT id);
// The Qt resource path of that resource.
QString ResourcePath(const char* type, UINT id);
}  // namespace tarvel::ui
