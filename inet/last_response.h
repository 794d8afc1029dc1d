// The calling thread's last server reply, as InternetGetLastResponseInfoA
// hands it out.
#pragma once

#include <string>
#include <string_view>

#include "platform/kernel/win_types.h"

namespace tarvel::inet {

void SetLastResponse(std::string_view text, DWORD error = 0);
const std::string& LastResponseText();
DWORD LastResponseError();

}  // namespace tarvel::inet
