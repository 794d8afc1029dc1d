// The check of a download against the publisher's signed package list: the
// list and its signature are fetched from the remote file's folder right
// after connecting and verified before any byte of the package comes; the
// package is hashed as it is written and compared before it takes the
// target's name. Every refusal is one message with its reason.
//
// A list is bound to its folder when its trusted comment names one
// (folder=): it is taken only from a remote folder of that name, and the
// replay guard counts its seq per key and folder.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "inet/remote_path.h"
#include "platform/kernel/state_folder.h"
#include "signed_list/list_folder.h"
#include "signed_list/replay_guard.h"
#include "signed_list/trusted_keys.h"
#include "signed_list/verify_list.h"
#include "transfer/ftp_transfer_dlg.h"
#include "transfer/local_file_call.h"
#include "transfer/transfer_ids.h"
#include "transfer/worker_handle.h"

namespace sl = tarvel::signed_list;

namespace {
constexpr const char* kListName = "SHA256SUMS";
constexpr const char* kSignatureName = "SHA256SUMS.minisig";
// One byte past each bound: the verifier then refuses the file as too large.
constexpr std::size_t kListFetchBytes = 1024 * 1024 + 1;
constexpr std::size_t kSignatureFetchBytes = 4 * 1024 + 1;
constexpr std::size_t kPrefixChunk = 64 * 1024;
// The tool's folder in the user's state: the lists accepted, beside the last
// transfer's transcript.
constexpr const char* kStateFolderName = "tarvel-download";

// The remote file's folder, with its slash ("" for a bare name).
std::string RemoteFolder(const std::string& path) {
    const std::string::size_type slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The reason shown for a list the verifier refused. A list or trusted
// comment that does not read is malformed only once its signature holds
// (VerifySignedList reads neither before): unsigned garbage is a bad
// signature like any other.
UINT ReasonFor(sl::Problem problem) {
    switch (problem) {
    case sl::Problem::expired: return tarvel::transfer::kReasonListExpired;
    case sl::Problem::olderSeq: return tarvel::transfer::kReasonListOlder;
    case sl::Problem::malformedComment:
    case sl::Problem::malformedList: return tarvel::transfer::kReasonListMalformed;
    default: return tarvel::transfer::kReasonSignatureInvalid;
    }
}
}  // namespace

CString CFTPTransferDlg::DefaultVerifyStateFolder() {
    // Per user: $XDG_STATE_HOME/tarvel-download, else ~/.local/state/tarvel-download.
    std::filesystem::path folder = tarvel::UserStateFolder(kStateFolderName);
    // Without a home it is /.local/state/tarvel-download, as it always was:
    // never a folder relative to wherever the program runs.
    if (const char* home = std::getenv("HOME"); folder.is_relative() && (home == nullptr || *home == '\0')) {
        folder = std::filesystem::path("/") / folder;
    }
    return CString(folder.string());
}

CFTPTransferDlg::RunEnd CFTPTransferDlg::CheckRefused(UINT nReason, const char* pszDetail) const {
    CString strReason;
    if (pszDetail != nullptr) {
        AfxFormatString1(strReason, nReason, pszDetail);
    } else {
        strReason.LoadString(nReason);
    }
    CString strText;
    AfxFormatString1(strText, tarvel::transfer::kMessageSignatureCheck, strReason);
    return FailedWithText{strText, tarvel::transfer::RunOutcome::PackageRefused};
}

CFTPTransferDlg::MaybeEnd CFTPTransferDlg::FetchSmallRemoteFile(const std::string& path, std::size_t limit,
                                                                std::string& content, bool& missing) {
    missing = false;
    const DWORD flags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | FTP_TRANSFER_TYPE_BINARY;
    HINTERNET file = FtpOpenFileA(m_hConnection, path.c_str(), GENERIC_READ, flags, reinterpret_cast<DWORD_PTR>(this));
    if (file == nullptr) {
        const Failed failure = FailureAt(tarvel::transfer::TransferStep::Open, GetLastError());
        // The server's "no such file" (5yz to RETR) is a list that is not there.
        const auto replyClass = tarvel::transfer::ReplyClassOf(failure.failure.reply);
        missing = failure.failure.error == ERROR_INTERNET_EXTENDED_ERROR && replyClass &&
                  tarvel::inet::FirstDigitClass(*replyClass) == tarvel::inet::ReplyClass::PermanentNegative;
        return failure;
    }
    // In the remote file's slot: Cancel can wake a read on a caller's connection.
    m_hRemoteFile = file;
    const tarvel::transfer::ScopedHandleSlot remoteFile(m_hRemoteFile);
    char buffer[4096];
    DWORD dwRead = 0;
    BOOL ok = TRUE;
    while (content.size() < limit && (ok = InternetReadFile(file, buffer, sizeof buffer, &dwRead)) && dwRead != 0) {
        content.append(buffer, std::min<std::size_t>(dwRead, limit - content.size()));
    }
    if (!ok) return FailureAt(tarvel::transfer::TransferStep::Receive, GetLastError());
    return std::nullopt;
}

CFTPTransferDlg::MaybeEnd CFTPTransferDlg::FetchSignedList(const std::string& folder, std::string& list,
                                                           std::string& signature) {
    list.clear();
    signature.clear();
    bool missing = false;
    if (auto end = FetchSmallRemoteFile(folder + kListName, kListFetchBytes, list, missing)) {
        return missing ? CheckRefused(tarvel::transfer::kReasonListMissing) : *end;
    }
    if (auto end = CancelPoint()) return end;
    if (auto end = FetchSmallRemoteFile(folder + kSignatureName, kSignatureFetchBytes, signature, missing)) {
        return missing ? CheckRefused(tarvel::transfer::kReasonListMissing) : *end;
    }
    return CancelPoint();
}

CFTPTransferDlg::MaybeEnd CFTPTransferDlg::CheckSignedList() {
    m_check.reset();
    m_strWarning.Empty();
    if (m_strTrustedKeys.IsEmpty() || !m_bIsDownload) return std::nullopt;
    ShowStatus(tarvel::transfer::kStatusCheckingSignature);

    // The keys first: an unusable one is refused before anything is fetched.
    const sl::TrustedKeysLoad keys = sl::LoadTrustedKeys(m_strTrustedKeys.GetString());
    if (keys.problem == sl::Problem::keysOpenToOthers) {
        return CheckRefused(tarvel::transfer::kReasonKeysOpenToOthers, keys.remedy.c_str());
    }
    if (keys.problem != sl::Problem::none) {
        const std::string bad = keys.badFile.empty() ? m_strTrustedKeys.GetString() : keys.badFile.string();
        return CheckRefused(tarvel::transfer::kReasonUnusableKeys, bad.c_str());
    }

    const std::string remotePath = m_strRemotePath.GetString();
    const std::string folder = RemoteFolder(remotePath);
    std::string list;
    std::string signature;
    if (auto end = FetchSignedList(folder, list, signature)) return *end;
    const auto now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
    sl::Verification verified = sl::VerifySignedList(sl::AsBytes(list), signature, keys.keys, now);
    if (verified.problem == sl::Problem::badSignature) {
        // The signature does not cover the list: the publisher may be
        // between renaming the new list and its signature into place. Both
        // once more, and then the pair is what it is.
        if (auto end = FetchSignedList(folder, list, signature)) return *end;
        verified = sl::VerifySignedList(sl::AsBytes(list), signature, keys.keys, now);
    }
    if (verified.problem != sl::Problem::none) return CheckRefused(ReasonFor(verified.problem));
    const sl::VerifiedList& accepted = *verified.list;

    const sl::Problem placed = sl::CheckListFolder(accepted.folder, sl::RemoteFolderName(remotePath));
    if (placed != sl::Problem::none) {
        return CheckRefused(tarvel::transfer::kReasonOtherFolder, accepted.folder->c_str());
    }

    const std::string seqFolder = accepted.folder.value_or(std::string());
    const sl::ReplayGuard guard(m_strVerifyStateFolder.IsEmpty() ? DefaultVerifyStateFolder().GetString()
                                                                 : m_strVerifyStateFolder.GetString());
    if (const sl::Problem replay = guard.Check(accepted.keyId, accepted.seq, seqFolder); replay != sl::Problem::none) {
        if (replay == sl::Problem::olderSeq) return CheckRefused(tarvel::transfer::kReasonListOlder);
        return CheckRefused(tarvel::transfer::kReasonStateUnusable, guard.StateFile().string().c_str());
    }
    const auto entry = accepted.entries.find(tarvel::inet::BaseName(remotePath));
    if (entry == accepted.entries.end()) return CheckRefused(tarvel::transfer::kReasonNotListed);

    m_check = std::make_unique<tarvel::transfer::PackageCheck>();
    m_check->listed = entry->second;
    m_check->keyId = accepted.keyId;
    m_check->seq = accepted.seq;
    m_check->folder = seqFolder;
    return HashLocalPrefix();
}

CFTPTransferDlg::MaybeEnd CFTPTransferDlg::HashLocalPrefix() {
    // A resumed download's bytes before the offset are part of the package.
    if (m_attempt.localEnd == 0) return std::nullopt;
    CFile prefix;
    CFileException error;
    if (!prefix.Open(m_strLocalPath, CFile::modeRead, &error)) {
        return FailureAt(tarvel::transfer::TransferStep::LocalFile, static_cast<DWORD>(error.m_lOsError));
    }
    std::vector<std::uint8_t> buffer(kPrefixChunk);
    ULONGLONG left = m_attempt.localEnd;
    while (left != 0) {
        const UINT want = static_cast<UINT>(std::min<ULONGLONG>(left, buffer.size()));
        UINT got = 0;
        DWORD failure = tarvel::transfer::LocalFileCall([&] { got = prefix.Read(buffer.data(), want); });
        if (failure == ERROR_SUCCESS && got == 0) failure = ERROR_HANDLE_EOF;
        if (failure != ERROR_SUCCESS) return FailureAt(tarvel::transfer::TransferStep::LocalFile, failure);
        m_check->hasher->Update(std::span(buffer.data(), got));
        left -= got;
    }
    return std::nullopt;
}

void CFTPTransferDlg::HashWritten(const BYTE* data, DWORD count) {
    if (m_check) m_check->hasher->Update(std::span(data, count));
}

void CFTPTransferDlg::RestartHash() {
    if (m_check) m_check->hasher = std::make_unique<sl::Sha256Hasher>();
}

CFTPTransferDlg::MaybeEnd CFTPTransferDlg::CheckPackageDigest() {
    if (!m_check) return std::nullopt;
    const std::optional<sl::Sha256Digest> digest = m_check->hasher->Final();
    if (!digest || !sl::DigestEquals(m_check->listed, *digest)) {
        return CheckRefused(tarvel::transfer::kReasonContentMismatch);
    }
    return std::nullopt;
}

void CFTPTransferDlg::RecordAcceptedList() {
    if (!m_check) return;
    // Only now: a list counts as seen once a package it lists has verified.
    sl::ReplayGuard guard(m_strVerifyStateFolder.IsEmpty() ? DefaultVerifyStateFolder().GetString()
                                                           : m_strVerifyStateFolder.GetString());
    if (guard.Record(m_check->keyId, m_check->seq, m_check->folder) == sl::Problem::none) return;
    // The package is whole and verified, and stays: the user is told that
    // this list's seq is not kept, so an older list would not be refused.
    AfxFormatString1(m_strWarning, tarvel::transfer::kWarningListNotRecorded, guard.StateFile().string().c_str());
}
