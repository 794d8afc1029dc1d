// Writes the record of a kept partial download off the worker's thread: the
// partial file's bytes to the disk first (fdatasync), then the record that
// claims them, so that the download itself never waits for the disk. Only
// the latest record posted is written; one still being written is finished
// before the next begins.
#pragma once

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/kernel/file.h"
#include "transfer/partial_download_record.h"

namespace tarvel::transfer {

class KeptRecordSaver {
public:
    KeptRecordSaver() = default;
    ~KeptRecordSaver();
    KeptRecordSaver(const KeptRecordSaver&) = delete;
    KeptRecordSaver& operator=(const KeptRecordSaver&) = delete;

    // Writes `record` as `path` once the bytes `file` holds now are on the
    // disk. The caller has flushed what `file` gathered, and keeps it open
    // until Drain.
    void Post(const CString& path, PartialDownloadRecord record, const CFile& file);
    // Waits until nothing is being written: TRUE when the last record posted
    // (if any) was written.
    bool Drain();

private:
    struct Job {
        CString path;
        PartialDownloadRecord record;
        const CFile* file = nullptr;
    };
    void Work(const std::stop_token& stop);

    std::mutex m_mutex;
    std::condition_variable_any m_changed;
    std::optional<Job> m_pending;
    bool m_busy = false;
    bool m_lastWritten = true;
    std::jthread m_thread;  // started with the first record
};

}  // namespace tarvel::transfer
