// Where a download that starts from byte 0 is written: a new file beside the
// target, which takes the target's name only once the download is whole and
// checked. Until then whatever is at the target (a file, a link) is left
// exactly as it was; a download that fails or is cancelled removes only its
// own new file.
#pragma once

#include "platform/kernel/file.h"

namespace tarvel::transfer {

class ReplacementFile {
public:
    ReplacementFile() = default;
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    // Creates the new file in the folder of `target`, opened into `file`,
    // readable by its owner alone while it fills. ERROR_SUCCESS, or the
    // system error code of the failed create.
    DWORD Create(const CString& target, CFile& file);
    // Created, and neither committed nor discarded yet.
    bool IsPending() const { return !m_strPath.IsEmpty(); }
    const CString& Path() const { return m_strPath; }

    // Closes `file` and gives it the target's name, with the permissions of
    // the file it replaces (or those the umask gives a new one). Where
    // something is at the target, the data reaches the disk first, so that
    // a power cut leaves one of the two whole. ERROR_SUCCESS, or the code of the step that failed
    // (the new file is then removed).
    DWORD Commit(CFile& file);
    // Closes `file` and removes it, if its name still names it.
    void Discard(CFile& file);

private:
    CString m_strPath;           // the new file's, while pending
    CString m_strTarget;         // the name it takes at the end
    UINT m_nNewPermissions = 0;  // what the umask gives a new file
};

// The name of a new file for `target`, with `tag` in it: "<dir>/<name>.<tag>.partial-download".
CString ReplacementName(const CString& target, const CString& tag);

}  // namespace tarvel::transfer
