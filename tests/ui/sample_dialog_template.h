// A sample dialog with Chinese texts and every kind of control the layer
// builds; the tests and the sample program show it.
#pragma once

#include "platform/kernel/win_types.h"

namespace tarvel::sample {
constexpr UINT kSampleDialogId = 9101;
constexpr int kIntroText = 1001;
constexpr int kProductList = 1002;
constexpr int kVistaCheck = 1003;
constexpr int kWarningText = 1005;
constexpr int kProgress = 1006;
constexpr int kRateText = 1007;
constexpr int kHiddenStatus = 1008;
constexpr int kDisabledButton = 1009;
constexpr int kProductCount = 4;
}  // namespace tarvel::sample
