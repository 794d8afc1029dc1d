// Whether a path chosen in a file dialog is one the system and the caller's
// buffer can take; if not, what to tell the user, in Traditional Chinese.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstddef>

namespace tarvel::ui {
// Empty when the absolute UTF-8 `path` can be used: no folder or file name in
// it longer than NAME_MAX bytes, the whole shorter than PATH_MAX bytes with
// its terminating NUL, and fitting `bufferBytes` (NUL included). Otherwise
// the message naming the problem.
QString ChosenPathProblem(const QByteArray& path, std::size_t bufferBytes);
}  // namespace tarvel::ui
