// CWinThread, AfxBeginThread and waiting on threads.
#pragma once

#include <atomic>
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

// The thread object. m_bAutoDelete is a plain BOOL that the creator may change
// only while the thread is suspended (between AfxBeginThread with
// CREATE_SUSPENDED and ResumeThread): the resume hands it over to the thread,
// which reads it once its procedure has returned. With TRUE the object deletes
// itself then (its handle goes with it); with FALSE it stays, its handle is
// signalled, and the owner deletes it, which waits for the thread to end.
class CWinThread {
public:
    CWinThread(AFX_THREADPROC proc, LPVOID param);
    // Joins the system thread (detaches it when the thread deletes itself). A
    // thread that was never resumed ends without running its procedure.
    virtual ~CWinThread();
    CWinThread(const CWinThread&) = delete;
    CWinThread& operator=(const CWinThread&) = delete;

    // Starts a suspended thread; returns the previous suspend count (1), or
    // 0 when it was already running.
    DWORD ResumeThread();
    DWORD GetExitCode() const { return m_exitCode.load(); }  // the procedure's result once it returned

    BOOL m_bAutoDelete = TRUE;   // delete the object when the thread ends
    HANDLE m_hThread = nullptr;  // waitable with WaitForSingleObject
    DWORD m_nThreadID = 0;

private:
    friend CWinThread* AfxBeginThread(AFX_THREADPROC, LPVOID, int, UINT, DWORD, void*);
    BOOL CreateThread(DWORD createFlags);
    void Run();

    AFX_THREADPROC m_pfnThreadProc;
    LPVOID m_pThreadParams;
    std::shared_ptr<tarvel::Waitable> m_finished;
    std::mutex m_startMutex;  // guards m_started and m_abandoned
    std::condition_variable m_startSignal;
    bool m_started = false;
    bool m_abandoned = false;  // destroyed before it was resumed
    std::atomic<DWORD> m_exitCode{0};
    std::thread m_thread;
};

// Creates a thread running proc(param). With CREATE_SUSPENDED it waits for
// ResumeThread. nullptr on failure, GetLastError telling why.
CWinThread* AfxBeginThread(AFX_THREADPROC proc, LPVOID param, int priority = THREAD_PRIORITY_NORMAL, UINT stackSize = 0,
                           DWORD createFlags = 0, void* security = nullptr);

// Resumes the thread whose m_hThread is `thread`; (DWORD)-1 with
// ERROR_INVALID_HANDLE for anything else.
DWORD ResumeThread(HANDLE thread);
// `handle` is a tarvel::Waitable (a thread's m_hThread). WAIT_FAILED with
// ERROR_INVALID_HANDLE for nullptr.
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);

namespace tarvel {
// Tests make thread creation fail: while set, AfxBeginThread returns nullptr
// with the given error (0 restores normal creation). The first
// `succeedFirst` creations after the call still succeed, so that a test can
// fail a thread that another thread starts.
void SetThreadCreationFailureForTesting(DWORD error, unsigned succeedFirst = 0);
}  // namespace tarvel
