/*
 * Formats sizes, times, rates and the percent caption, picking a unit by thresholds and passing
 * the formatted number to AfxFormatString1 or AfxFormatString2 with a string table id. CopiedText
 * and TimeLeftText nest SizeText and TimeText.
 */
#include "transfer/progress_text.h"

#include "transfer/transfer_ids.h"

namespace tarvel::transfer {
namespace {
CString Fill1(UINT id, const CString& arg1) {
    CString text;
    AfxFormatString1(text, id, arg1);
    return text;
}

CString Fill2(UINT id, const CString& arg1, const CString& arg2) {
    CString text;
    AfxFormatString2(text, id, arg1, arg2);
    return text;
}
}  // namespace

CString SizeText(ULONGLONG bytes) {
    CString number;
    if (bytes < 1024u) {
        // The value is below 1024, so the int cast cannot overflow.
        number.Format("%d", static_cast<int>(bytes));
        return Fill1(kBytesText, number);
    }
    if (bytes < 1048576u) {
        // The factor is 1/1024, so 1536 bytes show as "1.5".
        number.Format("%0.1f", static_cast<double>(bytes) * 0.0009765625);
        return Fill1(kKilobytesText, number);
    }
    // The factor is 1/1048576, so 5 GiB shows as "5120.00".
    number.Format("%0.2f", static_cast<double>(bytes) * 9.5367431640625e-07);
    return Fill1(kMegabytesText, number);
}

CString CopiedText(ULONGLONG bytesSoFar, ULONGLONG totalSize) {
    return Fill2(kCopiedOfTotalText, SizeText(bytesSoFar), SizeText(totalSize));
}

CString TimeText(DWORD seconds) {
    CString minutes;
    CString rest;
    if (seconds < 60u) {
        rest.Format("%d", static_cast<int>(seconds));
        return Fill1(kSecondsText, rest);
    }
    minutes.Format("%d", static_cast<int>(seconds / 60u));
    // 120 s shows as whole minutes "2", while 125 s passes "2" and "5".
    if (seconds % 60u == 0u) return Fill1(kMinutesText, minutes);
    rest.Format("%d", static_cast<int>(seconds % 60u));
    return Fill2(kMinutesSecondsText, minutes, rest);
}

CString TimeLeftText(DWORD secondsLeft, ULONGLONG bytesSoFar, ULONGLONG totalSize) {
    return Fill2(kTimeLeftText, TimeText(secondsLeft), CopiedText(bytesSoFar, totalSize));
}

CString RateText(double bytesPerMs) {
    CString number;
    if (bytesPerMs < 1.0) {
        // Below 1, the value is multiplied by 1024 for the bytes-per-second text, so 0.5 shows as
        // "512".
        number.Format("%0.0f", bytesPerMs * 1024.0);
        return Fill1(kBytesPerSecondText, number);
    }
    if (bytesPerMs < 10.0) {
        number.Format("%0.2f", bytesPerMs);
    } else {
        // From 1 up, the value itself is the number shown, with two decimals below 10 (2.5 gives
        // "2.50") and none from 10 (37.4 gives "37").
        number.Format("%0.0f", bytesPerMs);
    }
    return Fill1(kKilobytesPerSecondText, number);
}

CString PercentCaption(int percent, const char* remotePath) {
    CString number;
    number.Format("%d", percent);
    return Fill2(kPercentCaptionText, number, remotePath);
}

}  // namespace tarvel::transfer
