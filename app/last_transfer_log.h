// The transcript of the tool's last transfer, for the user or a support
// person to read after a failure: the FTP dialogue as the protocol trace
// writes it, the password masked and whatever the server sent made safe to
// show (inet/text_safety.h), so that reading the file in a terminal cannot
// drive it. The file is made anew for each transfer, readable and writable
// by its owner alone.
#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>

#include "inet/protocol_trace.h"

namespace tarvel::app {

inline constexpr const char* kLastTransferLogName = "last-transfer.log";

class LastTransferLog {
public:
    // Replaces `file` (its folder made, for its owner alone, where missing)
    // and records the dialogue into it until destroyed. A file that cannot be
    // made means no transcript; the transfer goes on all the same.
    explicit LastTransferLog(const std::filesystem::path& file);
    LastTransferLog(const LastTransferLog&) = delete;
    LastTransferLog& operator=(const LastTransferLog&) = delete;

    bool Recording() const { return m_sink.has_value(); }

private:
    struct CloseFile {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    std::unique_ptr<std::FILE, CloseFile> m_file;
    std::optional<inet::ScopedTraceSink> m_sink;  // after m_file: removed before the file closes
};

}  // namespace tarvel::app
