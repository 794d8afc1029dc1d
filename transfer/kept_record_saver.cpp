/*
 * Runs one background thread, started by the first Post, that writes posted jobs one at a time.
 * Post replaces the single pending job under m_mutex, and Work takes it and writes it outside the
 * lock. Drain waits on the same condition variable until no job is pending or being written.
 * m_lastWritten carries the result of the latest job to Drain.
 */
#include "transfer/kept_record_saver.h"

#include <utility>

#include "transfer/local_file_call.h"

namespace tarvel::transfer {

KeptRecordSaver::~KeptRecordSaver() {
    // A saver that never got a Post has no thread to stop.
    if (!m_thread.joinable()) return;
    m_thread.request_stop();
    m_thread.join();
}

void KeptRecordSaver::Post(const CString& path, PartialDownloadRecord record, const CFile& file) {
    {
        std::lock_guard lock(m_mutex);
        // An unwritten job is overwritten here, so only the latest record posted is written.
        m_pending = Job{path, std::move(record), &file};
        if (!m_thread.joinable()) m_thread = std::jthread([this](const std::stop_token& stop) { Work(stop); });
    }
    m_changed.notify_all();
}

bool KeptRecordSaver::Drain() {
    std::unique_lock lock(m_mutex);
    // Both are needed: a job Work has taken has already left m_pending but keeps m_busy set until
    // it is written.
    m_changed.wait(lock, [this] { return !m_pending && !m_busy; });
    return m_lastWritten;
}

void KeptRecordSaver::Work(const std::stop_token& stop) {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, stop, [this] { return m_pending.has_value(); });
        // A job pending when stop is requested is still written first; the wait returns false only
        // when stopped with none.
        if (!m_pending) return;  // stopped with nothing to write
        Job job = *std::exchange(m_pending, std::nullopt);
        m_busy = true;
        // The lock is released for the disk write so Post and Drain are not held up by it.
        lock.unlock();
        // The bytes first, then the record that claims them.
        bool written = LocalFileCall([&] { job.file->SyncData(); }) == ERROR_SUCCESS &&
                       WritePartialDownloadRecord(job.path, job.record) == ERROR_SUCCESS;
        lock.lock();
        m_busy = false;
        m_lastWritten = written;
        m_changed.notify_all();
    }
}

}  // namespace tarvel::transfer
