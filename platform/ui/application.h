// The Qt application object behind the layer.
#pragma once

class QFont;

namespace tarvel::ui {
// The face every dialog font is mapped to: it renders Traditional Chinese with
// Taiwan's glyph forms.
inline constexpr const char* kDialogFontFamily = "Noto Sans CJK TC";
inline constexpr int kDefaultDialogPointSize = 8;

// Creates the QApplication if none exists (tests; offscreen works), with the
// dialog font as the application font and Qt's Traditional Chinese
// translation installed. Returns at once if one exists.
void EnsureApplication();
// Destroys the application EnsureApplication created (tests' tear-down).
void ShutdownApplication();
// Sets the application font and installs the translator on the running
// application (the program's main does this on its own QApplication).
void ConfigureApplication();
}  // namespace tarvel::ui
