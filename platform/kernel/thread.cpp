/*
 * Runs CWinThread objects on std::thread while keeping the suspend, resume and wait model of the
 * Windows API. CreateThread always starts the system thread blocked on m_startSignal. It registers
 * the thread's Waitable as m_hThread so that the free ResumeThread(HANDLE) can find the object,
 * and it opens the gate itself unless CREATE_SUSPENDED was passed. Run waits for the gate, calls
 * the procedure, signals the shared Waitable and may then delete its own object. The destructor
 * detaches when the thread deletes itself, opens the gate with m_abandoned set for a thread that
 * was never resumed, and joins otherwise.
 */
#include "platform/kernel/thread.h"

#include <cerrno>
#include <chrono>
#include <map>
#include <system_error>

#include "platform/kernel/last_error.h"

namespace {
// While this is nonzero, creations report it as their error; 0 lets creation go ahead.
std::atomic<DWORD> g_creationFailure{0};
// The number of creations still allowed to succeed while a failure is set; each of them takes one.
std::atomic<unsigned> g_creationsBeforeFailure{0};
// Thread IDs come from incrementing this, so the first ID is 1.
std::atomic<DWORD> g_lastThreadId{0};

// Thread handles known to ResumeThread(HANDLE), with their thread objects.
struct ThreadRegistry {
    std::mutex mutex;
    std::map<HANDLE, CWinThread*> threads;
};

ThreadRegistry& Registry() {
    // Never destroyed: threads still running at exit may use it.
    static ThreadRegistry& registry = *new ThreadRegistry;
    return registry;
}

void Unregister(HANDLE handle) {
    if (handle == nullptr) return;
    ThreadRegistry& registry = Registry();
    const std::lock_guard lock(registry.mutex);
    registry.threads.erase(handle);
}

DWORD CreationError(const std::system_error& failure) {
    const int err = failure.code().value();
    // std::thread reports that the system can't make another thread as EAGAIN, which is shown as
    // out of memory; other errno values go through SystemErrorFromErrno.
    return err == EAGAIN ? ERROR_NOT_ENOUGH_MEMORY : tarvel::SystemErrorFromErrno(err);
}
}  // namespace

namespace tarvel {
void Waitable::Signal() {
    const std::lock_guard lock(m_mutex);
    m_isSignalled = true;
    m_signalled.notify_all();
}

DWORD Waitable::Wait(DWORD milliseconds) {
    std::unique_lock lock(m_mutex);
    if (milliseconds == INFINITE) {
        // The predicate covers spurious wakeups and a Signal that came before the wait began.
        m_signalled.wait(lock, [this] { return m_isSignalled; });
        return WAIT_OBJECT_0;
    }
    const bool signalled =
        m_signalled.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return m_isSignalled; });
    return signalled ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
}

void SetThreadCreationFailureForTesting(DWORD error, unsigned succeedFirst) {
    g_creationsBeforeFailure.store(succeedFirst);
    g_creationFailure.store(error);
}
}  // namespace tarvel

CWinThread::CWinThread(AFX_THREADPROC proc, LPVOID param) : m_pfnThreadProc(proc), m_pThreadParams(param) {}

CWinThread::~CWinThread() {
    // Unregister goes first, so a ResumeThread(HANDLE) that runs after it can no longer find this
    // object.
    Unregister(m_hThread);
    if (!m_thread.joinable()) return;
    if (m_thread.get_id() == std::this_thread::get_id()) {
        m_thread.detach();  // the thread is deleting its own object
        return;
    }
    {
        const std::lock_guard lock(m_startMutex);
        // Without a resume Run would never wake and the join would block forever; m_abandoned
        // makes Run return without calling the procedure.
        if (!m_started) {
            m_abandoned = true;
            m_started = true;
            m_startSignal.notify_one();
        }
    }
    m_thread.join();
}

DWORD CWinThread::ResumeThread() {
    // Notified under the lock: once the lock is released the thread may run
    // to its end and delete this object.
    const std::lock_guard lock(m_startMutex);
    if (m_started) return 0;
    m_started = true;
    m_startSignal.notify_one();
    return 1;
}

BOOL CWinThread::CreateThread(DWORD createFlags) {
    if (const DWORD failure = g_creationFailure.load()) {
        unsigned spared = g_creationsBeforeFailure.load();
        // Takes one spared success atomically; compare_exchange_weak reloads spared when it fails,
        // so two concurrent creations never take the same one. spared ends at 0 only when none
        // were left.
        while (spared > 0 && !g_creationsBeforeFailure.compare_exchange_weak(spared, spared - 1)) {}
        if (spared == 0) {
            SetLastError(failure);
            return FALSE;
        }
    }
    m_finished = std::make_shared<tarvel::Waitable>();
    m_nThreadID = ++g_lastThreadId;
    // The system thread always starts gated, so that it sees this object
    // complete; an unsuspended thread is let through at once below.
    try {
        // The lambda captures this, and Run reads nothing else until m_started is set.
        m_thread = std::thread([this] { Run(); });
    } catch (const std::system_error& failure) {
        // No Waitable survives a failed start, so m_hThread stays nullptr and the destructor's
        // Unregister does nothing.
        m_finished.reset();
        SetLastError(CreationError(failure));
        return FALSE;
    }
    // The handle is the Waitable's address, and it stays valid while this object holds m_finished.
    m_hThread = m_finished.get();
    {
        ThreadRegistry& registry = Registry();
        const std::lock_guard lock(registry.mutex);
        registry.threads[m_hThread] = this;
    }
    if ((createFlags & CREATE_SUSPENDED) == 0) ResumeThread();
    return TRUE;
}

void CWinThread::Run() {
    {
        std::unique_lock lock(m_startMutex);
        m_startSignal.wait(lock, [this] { return m_started; });
        // The destructor is waiting in join at this point, so the thread only returns.
        if (m_abandoned) return;
    }
    m_exitCode = m_pfnThreadProc(m_pThreadParams);
    // After the signal (without auto-delete) the owner may delete this object
    // at any moment: everything needed afterwards is taken before.
    const bool autoDelete = m_bAutoDelete != FALSE;
    const std::shared_ptr<tarvel::Waitable> finished = m_finished;
    finished->Signal();
    if (autoDelete) delete this;
}

CWinThread* AfxBeginThread(AFX_THREADPROC proc, LPVOID param, int priority, UINT stackSize, DWORD createFlags,
                           void* security) {
    (void)priority;
    (void)stackSize;
    (void)security;
    auto thread = std::make_unique<CWinThread>(proc, param);
    // On failure the unique_ptr deletes the object; m_thread isn't joinable then, so the
    // destructor only unregisters.
    if (!thread->CreateThread(createFlags)) return nullptr;
    return thread.release();
}

DWORD ResumeThread(HANDLE thread) {
    ThreadRegistry& registry = Registry();
    const std::lock_guard lock(registry.mutex);
    const auto found = registry.threads.find(thread);
    if (thread == nullptr || found == registry.threads.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return static_cast<DWORD>(-1);
    }
    // Called under the registry lock, which the destructor's Unregister also takes, so the object
    // outlives the call.
    return found->second->ResumeThread();
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
    if (handle == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
    }
    return static_cast<tarvel::Waitable*>(handle)->Wait(milliseconds);
}
