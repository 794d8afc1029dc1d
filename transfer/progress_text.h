// The texts the transfer dialog shows while it copies: amounts, time left,
// rate and the caption with the percentage. Each is built from the string
// table entries of the transfer messages.
#pragma once

#include "platform/kernel/cstring.h"
#include "platform/kernel/win_types.h"

namespace tarvel::transfer {

// Bytes as "999 位元組", "1.5 KB" or "1.00 MB" (entries 123, 125, 127);
// beyond 4 GiB still in MB ("5120.00 MB").
CString SizeText(ULONGLONG bytes);
// " <total> 之 <copied>" (entry 119).
CString CopiedText(ULONGLONG bytesSoFar, ULONGLONG totalSize);
// Seconds as seconds, whole minutes, or minutes and seconds (entries 120-122).
CString TimeText(DWORD seconds);
// "<time> (<copied> 已複製)" (entry 129): the text beside the time-left label.
CString TimeLeftText(DWORD secondsLeft, ULONGLONG bytesSoFar, ULONGLONG totalSize);
// A rate in bytes per millisecond as bytes or KB per second (entries 130, 131).
CString RateText(double bytesPerMs);
// The caption "已完成  N%  -  path" (entry 117).
CString PercentCaption(int percent, const char* remotePath);

}  // namespace tarvel::transfer
