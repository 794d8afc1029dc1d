// The kernel part of the platform layer in one include.
#pragma once

#include "platform/kernel/cstring.h"
#include "platform/kernel/file.h"
#include "platform/kernel/last_error.h"
#include "platform/kernel/module.h"
#include "platform/kernel/string_table.h"
#include "platform/kernel/thread.h"
#include "platform/kernel/tick.h"
#include "platform/kernel/win_types.h"
