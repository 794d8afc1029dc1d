// The platform layer in one include: kernel and windowing.
#pragma once

#include "platform/kernel/kernel.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/dialog_template.h"
#include "platform/ui/file_dialog.h"
#include "platform/ui/geometry.h"
#include "platform/ui/message_box.h"
#include "platform/ui/message_map.h"
#include "platform/ui/win_app.h"
#include "platform/ui/win_messages.h"
#include "platform/ui/window_api.h"
#include "platform/ui/wnd.h"
