// Where a download that starts from byte 0 is written: a new file that takes
// the target's place only once the download is whole and checked. Until then
// whatever is at the target (a file, a link) is left exactly as it was; a
// download that fails or is cancelled removes only its own new file, and only
// while its name still names the file this run created.
//
// The new file is made beside the target, so that the end is one rename. When
// that folder takes no new file (its permissions, a read-only mount) but the
// target itself may be written, the new file waits in the user's private cache
// folder instead, and at the end its checked bytes are copied over the target
// (or renamed there, where the two share a file system and the folder allows).
#pragma once

#include "platform/kernel/file.h"

namespace tarvel::transfer {

class ReplacementFile {
public:
    ReplacementFile() = default;
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    // Creates the new file for `target`, opened into `file`, 0600 from the
    // create call on. ERROR_SUCCESS, or the system error code of the failed
    // create; where the target's folder took no new file and the cache folder
    // could not stand in, that folder's refusal (RefusesNewFile tells it).
    DWORD Create(const CString& target, CFile& file);
    // Created, and neither committed nor discarded yet.
    bool IsPending() const { return !m_strPath.IsEmpty(); }
    const CString& Path() const { return m_strPath; }
    // The new file waits in the cache folder, not beside the target.
    bool IsAway() const { return m_bAway; }

    // Puts the new file's bytes at the target and closes `file`. A new file
    // beside the target takes its name with the permissions of the file it
    // replaces (or those the umask gives a new one); where something is at
    // the target, the data reaches the disk first, so that a power cut leaves
    // one of the two whole. One in the cache folder is copied into the target
    // (cut only now), which keeps its own permissions. The name is given up
    // only while it still names this run's file. ERROR_SUCCESS, or the code of
    // the step that failed (the new file is then removed).
    DWORD Commit(CFile& file);
    // Closes `file` and removes it, if its name still names it.
    void Discard(CFile& file);
    // Closes `file` and leaves the new file where it is, for a later run to
    // Adopt: neither committed nor removed.
    void Keep(CFile& file);
    // Takes over the new file an earlier run made for `target` and kept:
    // `name` in the target's folder, of the form Create gives, opened into
    // `file` (others held off as Create does) only when it is a plain file
    // of this user's and not a link. ERROR_SUCCESS or why not.
    DWORD Adopt(const CString& target, const CString& name, CFile& file);
    // The new file's name within its folder.
    CString Name() const;

private:
    DWORD CreateNamed(const CString& folder, const CString& name, CFile& file);
    DWORD CreateAway(const CString& target, CFile& file);
    DWORD RenameOverTarget(CFile& file);
    DWORD CopyIntoTarget(CFile& file);
    bool IsStillOurs(const CFile& file) const;

    CString m_strPath;    // the new file's, while pending
    CString m_strTarget;  // the name it takes at the end
    bool m_bAway = false;
};

// The name of a new file for `target`, with `tag` in it: "<dir>/<name>.<tag>.partial-download".
CString ReplacementName(const CString& target, const CString& tag);

// TRUE for the codes of a folder that takes no new file: the user may not
// write there (ERROR_ACCESS_DENIED) or it is on a read-only mount
// (ERROR_WRITE_PROTECT).
bool RefusesNewFile(DWORD code);

}  // namespace tarvel::transfer
