// The replay guard: the highest seq accepted from each key, so that an older
// signed list (still within its expiry) cannot be served again in place of a
// newer one. Kept in one small file, `accepted-seq`, in the folder given
// ($XDG_STATE_HOME/tarvel-download/ for the tool): a line
// "<key id as KeyIdText> <seq>" per key, readable by the user alone.
#pragma once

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
inline constexpr std::size_t kMaxReplayStateBytes = 64 * 1024;

using AcceptedSeqs = std::map<KeyId, std::uint64_t>;

// The state file's text; nullopt when a line is not "<key id> <seq>" or a
// key id comes twice. An empty text has no keys.
std::optional<AcceptedSeqs> ParseReplayState(std::string_view text);
std::string FormatReplayState(const AcceptedSeqs& seqs);

class ReplayGuard {
public:
    explicit ReplayGuard(std::filesystem::path folder);

    // none when `seq` is no lower than the highest recorded for `keyId`
    // (the same list again is fine) or none is recorded; olderSeq when it is
    // lower; replayStateUnreadable when the state file is there but cannot be
    // read. Writes nothing.
    Problem Check(const KeyId& keyId, std::uint64_t seq) const;

    // Keeps `seq` as the highest for `keyId` unless a higher one is kept
    // already, creating the folder where missing; the file is replaced whole
    // (mode 0600). replayStateUnreadable as Check; replayStateUnwritable when
    // the folder or the file cannot be written.
    Problem Record(const KeyId& keyId, std::uint64_t seq);

    std::filesystem::path StateFile() const { return m_folder / kReplayStateFileName; }

private:
    struct Loaded {
        Problem problem = Problem::none;
        AcceptedSeqs seqs;
    };
    Loaded Load() const;

    std::filesystem::path m_folder;
};

}  // namespace tarvel::signed_list
