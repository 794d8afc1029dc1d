// The replay guard: the highest seq accepted from each key, per folder a
// list names, so that an older signed list (still within its expiry) cannot
// be served again in place of a newer one. Kept in one small file,
// `accepted-seq`, in the folder given ($XDG_STATE_HOME/tarvel-download/ for
// the tool): a line "<key id as KeyIdText> <seq>" per key for the lists that
// name no folder, and "<key id> <seq> <folder>" per key and folder for those
// that do (folder= in the trusted comment), readable by the user alone. Each
// folder keeps its own count: one key may sign several folders, each with
// its own seq.
//
// Processes that share the file (two downloads at once) take a lock on
// `accepted-seq.lock` beside it around each read and each update, so that
// neither loses the other's record.
#pragma once

#include <compare>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "signed_list/problem.h"
#include "signed_list/types.h"

namespace tarvel::signed_list {

inline constexpr std::string_view kReplayStateFileName = "accepted-seq";
inline constexpr std::string_view kReplayLockFileName = "accepted-seq.lock";
inline constexpr std::size_t kMaxReplayStateBytes = 64 * 1024;

// Whose seq a record counts: a key, and the folder its lists name ("" for
// the lists that name none).
struct SeqSource {
    KeyId keyId{};
    std::string folder;
    friend auto operator<=>(const SeqSource&, const SeqSource&) = default;
};

using AcceptedSeqs = std::map<SeqSource, std::uint64_t>;

// The state file's text; nullopt when a line is not "<key id> <seq>" or
// "<key id> <seq> <folder>", or a key and folder come twice. An empty text
// has no keys.
std::optional<AcceptedSeqs> ParseReplayState(std::string_view text);
std::string FormatReplayState(const AcceptedSeqs& seqs);

class ReplayGuard {
public:
    explicit ReplayGuard(std::filesystem::path folder);

    // none when `seq` is no lower than the highest recorded for `keyId` and
    // `folder` (the same list again is fine) or none is recorded; olderSeq
    // when it is lower; replayStateUnreadable when the state file is there
    // but cannot be read. `folder` is the list's folder=, "" when it names
    // none. Writes nothing.
    Problem Check(const KeyId& keyId, std::uint64_t seq, std::string_view folder = {}) const;

    // Keeps `seq` as the highest for `keyId` and `folder` unless a higher
    // one is kept already, creating the folder where missing; the file is
    // replaced whole (mode 0600) under the lock. replayStateUnreadable as
    // Check; replayStateUnwritable when the folder, the lock or the file
    // cannot be made or written.
    Problem Record(const KeyId& keyId, std::uint64_t seq, std::string_view folder = {});

    std::filesystem::path StateFile() const { return m_folder / kReplayStateFileName; }
    std::filesystem::path LockFile() const { return m_folder / kReplayLockFileName; }

private:
    struct Loaded {
        Problem problem = Problem::none;
        AcceptedSeqs seqs;
    };
    Loaded Load() const;

    std::filesystem::path m_folder;
};

}  // namespace tarvel::signed_list
