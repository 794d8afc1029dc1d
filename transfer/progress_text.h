// The texts the transfer dialog shows while it copies: amounts, time left,
// rate and the caption with the percentage. Each is built from the string
// table entries of the transfer messages.
#pragma once

#include "platform/kernel/cstring.h"
#include "platform/kernel/win_types.h"

namespace tarvel::transfer {

// Bytes as "999 位元組", "1.5 KB" or "1.00 MB" (kBytesText,
// kKilobytesText, kMegabytesText); beyond 4 GiB still in MB ("5120.00 MB").
CString SizeText(ULONGLONG bytes);
// " <total> 之 <copied>" (kCopiedOfTotalText).
CString CopiedText(ULONGLONG bytesSoFar, ULONGLONG totalSize);
// Seconds as seconds, whole minutes, or minutes and seconds (kSecondsText,
// kMinutesText, kMinutesSecondsText).
CString TimeText(DWORD seconds);
// "<time> (<copied> 已複製)" (kTimeLeftText): the text beside the time-left label.
CString TimeLeftText(DWORD secondsLeft, ULONGLONG bytesSoFar, ULONGLONG totalSize);
// A rate in bytes per millisecond as bytes or KB per second (kBytesPerSecondText,
// kKilobytesPerSecondText).
CString RateText(double bytesPerMs);
// The caption "已完成  N%  -  path" (kPercentCaptionText).
CString PercentCaption(int percent, const char* remotePath);

}  // namespace tarvel::transfer
