// Qt's warnings that tell the program's user nothing are dropped; every other
// message goes on to the handler installed before.
#pragma once

namespace tarvel::ui {

// Installs the filter once; later calls do nothing.
void FilterQtNoise();

}  // namespace tarvel::ui
