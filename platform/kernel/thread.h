// CWinThread, AfxBeginThread and waiting on threads.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "win_types.h"

using AFX_THREADPROC = UINT (*)(LPVOID);

namespace tarvel {
// A waitable object: signalled once, never reset (a thread's end).
class Waitable {
public:
    void Signal();
    // WAIT_OBJECT_0 once signalled, WAIT_TIMEOUT when `milliseconds` passed
    // first (INFINITE waits without limit).
    DWORD Wait(DWORD milliseconds);

private:
    std::mutex m_mutex;
    std::condition_variable m_signalled;
    bool m_isSignalled = false;
};
}  // namespace tarvel

class CWinThread {
public:
    CWinThread(AFX_THREADPROC proc, LPVOID param);
    virtual ~CWinThread();  // joins or detaches the system thread
    CWinThread(const CWinThread&) = delete;
    CWinThread& operator=(const CWinThread&) = delete;

    // Starts a suspended thread; returns the previous suspend count (1), or
    // 0 when it was already running.
    DWORD ResumeThread();
    DWORD GetExitCode() const { return m_exitCode; }

    BOOL m_bAutoDelete = TRUE;  // delete the object when the thread ends
    HANDLE m_hThread = nullptr;  // waitable with WaitForSingleObject
    DWORD m_nThreadID = 0;

private:
    friend CWinThread* AfxBeginThread(AFX_THREADPROC, LPVOID, int, UINT, DWORD, void*);
    BOOL CreateThread(DWORD createFlags);
    void Run();

    AFX_THREADPROC m_pfnThreadProc;
    LPVOID m_pThreadParams;
    std::shared_ptr<tarvel::Waitable> m_finished;
    std::mutex m_startMutex;
    std::condition_variable m_startSignal;
    bool m_started = false;
    DWORD m_exitCode = 0;
    std::thread m_thread;
};

// Creates a thread running proc(param). With CREATE_SUSPENDED it waits for
// ResumeThread. nullptr on failure, GetLastError telling why.
CWinThread* AfxBeginThread(AFX_THREADPROC proc, LPVOID param, int priority = THREAD_PRIORITY_NORMAL,
                           UINT stackSize = 0, DWORD createFlags = 0, void* security = nullptr);

DWORD ResumeThread(HANDLE thread);
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);

namespace tarvel {
// Tests make thread creation fail: while set, AfxBeginThread returns nullptr
// with the given error (0 restores normal creation).
void SetThreadCreationFailureForTesting(DWORD error);
}  // namespace tarvel
