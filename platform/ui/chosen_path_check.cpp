#include "platform/ui/chosen_path_check.h"

#include <QList>
#include <climits>

namespace tarvel::ui {
namespace {
constexpr qsizetype kShownCharacters = 24;
constexpr std::size_t kBytesPerChineseCharacter = 3;  // in UTF-8

// A long name or path shown with its middle left out, so the box keeps a
// sensible width; never splits a character written as two UTF-16 units.
QString Shortened(const QString& text) {
    if (text.size() <= kShownCharacters) return text;
    qsizetype head = kShownCharacters / 2;
    if (text.at(head - 1).isHighSurrogate()) --head;
    qsizetype tail = kShownCharacters / 2;
    if (text.at(text.size() - tail).isLowSurrogate()) --tail;
    return text.left(head) + QChar(0x2026) + text.right(tail);
}

QString Explain(const char* what, const QByteArray& shown, std::size_t limit, qsizetype actual, const char* advice) {
    // One pass: a name that itself holds "%2" must not take the place of a number.
    return QString::fromUtf8(what).arg(Shortened(QString::fromUtf8(shown)), QString::number(limit),
                                       QString::number(limit / kBytesPerChineseCharacter), QString::number(actual),
                                       QString::fromUtf8(advice));
}

constexpr const char* kNameTooLong =
    "名稱太長，系統無法使用：\n「%1」\n\n"
    "資料夾或檔案名稱最多 %2 個位元組（約 %3 個中文字），這個名稱有 %4 個位元組。\n%5";
constexpr const char* kPathTooLongForSystem =
    "路徑太長，系統無法使用：\n「%1」\n\n"
    "完整路徑最多 %2 個位元組（約 %3 個中文字），這個路徑有 %4 個位元組。\n%5";
constexpr const char* kPathTooLongForProgram =
    "路徑太長，本程式無法使用：\n「%1」\n\n"
    "本程式接受的路徑最多 %2 個位元組（約 %3 個中文字），這個路徑有 %4 個位元組。\n%5";
constexpr const char* kShorterName = "請改用較短的名稱。";
constexpr const char* kShorterPath = "請選擇較淺的資料夾或較短的名稱。";
}  // namespace

QString ChosenPathProblem(const QByteArray& path, std::size_t bufferBytes) {
    for (const QByteArray& name : path.split('/')) {
        if (name.size() > NAME_MAX) return Explain(kNameTooLong, name, NAME_MAX, name.size(), kShorterName);
    }
    const std::size_t needed = static_cast<std::size_t>(path.size()) + 1;  // with the NUL
    if (needed > PATH_MAX) return Explain(kPathTooLongForSystem, path, PATH_MAX - 1, path.size(), kShorterPath);
    if (needed > bufferBytes) {
        const std::size_t limit = bufferBytes > 0 ? bufferBytes - 1 : 0;
        return Explain(kPathTooLongForProgram, path, limit, path.size(), kShorterPath);
    }
    return {};
}
}  // namespace tarvel::ui
