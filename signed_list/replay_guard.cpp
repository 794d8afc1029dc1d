/*
 * Keeps the highest accepted seq per key and folder in a small text file. ParseReplayState and
 * FormatReplayState turn its lines into an AcceptedSeqs map and back, and Load reads the file
 * within its size cap. Check reads under a shared lock and compares. Record takes the exclusive
 * lock, loads, raises the entry and rewrites the whole file, so each update starts from what the
 * last one wrote.
 */
#include "signed_list/replay_guard.h"

#include <system_error>
#include <utility>
#include <vector>

#include "signed_list/atomic_file.h"
#include "signed_list/bounded_file.h"
#include "signed_list/decimal.h"
#include "signed_list/file_lock.h"
#include "signed_list/key_id.h"
#include "signed_list/lines.h"
#include "signed_list/list_folder.h"

namespace tarvel::signed_list {
namespace {

constexpr char kFieldSeparator = ' ';
constexpr mode_t kStateFileMode = 0600;

// The line's text up to the next separator (all of it when there is none);
// `line` keeps what follows the separator, or nullopt past the last field.
std::string_view NextField(std::optional<std::string_view>& line) {
    // Precondition: line holds a value. TakeStateLine tests it after each call before taking
    // another field.
    const std::string_view text = *line;
    const std::size_t separator = text.find(kFieldSeparator);
    if (separator == std::string_view::npos) {
        line.reset();
        return text;
    }
    line = text.substr(separator + 1);
    return text.substr(0, separator);
}

// "<key id> <seq>" or "<key id> <seq> <folder>".
bool TakeStateLine(std::string_view text, AcceptedSeqs& seqs) {
    std::optional<std::string_view> line = text;
    // The id's result is tested only at the end, so a bad id and a bad seq both give false. A line
    // with one field leaves line empty and stops here.
    const std::optional<KeyId> id = ParseKeyIdText(NextField(line));
    if (!line) return false;
    const std::optional<std::uint64_t> seq = ParseDecimal(NextField(line));
    std::string folder;
    if (line) {
        folder = NextField(line);
        // A third field must be the last and a folder name. A trailing blank, as in "<id> 5 ",
        // yields an empty folder, which IsListFolderName refuses.
        if (line || !IsListFolderName(folder)) return false;
    }
    // emplace's second is false when a key and folder come twice, and that refuses the whole file.
    return id && seq && seqs.emplace(SeqSource{*id, std::move(folder)}, *seq).second;
}

}  // namespace

std::optional<AcceptedSeqs> ParseReplayState(std::string_view text) {
    const std::optional<std::vector<std::string_view>> lines = SplitLines(text);
    if (!lines) return std::nullopt;
    AcceptedSeqs seqs;
    for (const std::string_view line : *lines) {
        if (!TakeStateLine(line, seqs)) return std::nullopt;
    }
    return seqs;
}

std::string FormatReplayState(const AcceptedSeqs& seqs) {
    std::string text;
    for (const auto& [source, seq] : seqs) {
        text += KeyIdText(source.keyId) + kFieldSeparator + std::to_string(seq);
        // An empty folder writes the two-field form, which TakeStateLine reads back with folder
        // "".
        if (!source.folder.empty()) text += kFieldSeparator + source.folder;
        text += '\n';
    }
    return text;
}

ReplayGuard::ReplayGuard(std::filesystem::path folder) : m_folder(std::move(folder)) {}

ReplayGuard::Loaded ReplayGuard::Load() const {
    const BoundedRead read = ReadFileAtMost(StateFile(), kMaxReplayStateBytes);
    // A missing file is no error: it gives an empty map with problem none.
    if (read.outcome == ReadOutcome::missing) return {};
    if (read.outcome != ReadOutcome::ok) return {Problem::replayStateUnreadable, {}};
    std::optional<AcceptedSeqs> seqs = ParseReplayState(read.bytes);
    if (!seqs) return {Problem::replayStateUnreadable, {}};
    return {Problem::none, std::move(*seqs)};
}

Problem ReplayGuard::Check(const KeyId& keyId, std::uint64_t seq, std::string_view folder) const {
    // The file is only ever replaced whole, so a reader never sees a part of
    // one; the shared lock, where a writer has made its lock file, also
    // waits for an update under way to end.
    const FileLock lock(LockFile(), FileLock::Kind::shared);
    const Loaded loaded = Load();
    if (loaded.problem != Problem::none) return loaded.problem;
    const auto known = loaded.seqs.find(SeqSource{keyId, std::string(folder)});
    // An equal seq passes, as when the same list is fetched again. Example: with 7 recorded, seq 7
    // gives none and seq 6 gives olderSeq.
    return known != loaded.seqs.end() && seq < known->second ? Problem::olderSeq : Problem::none;
}

Problem ReplayGuard::Record(const KeyId& keyId, std::uint64_t seq, std::string_view folder) {
    std::error_code error;
    // The folder must exist before the lock file inside it can be made.
    std::filesystem::create_directories(m_folder, error);
    if (error) return Problem::replayStateUnwritable;
    const FileLock lock(LockFile(), FileLock::Kind::exclusive);
    if (!lock.Held()) return Problem::replayStateUnwritable;

    // Loading under the exclusive lock, not before it, keeps any record another process made in
    // the meantime.
    Loaded loaded = Load();
    if (loaded.problem != Problem::none) return loaded.problem;
    const auto [kept, added] = loaded.seqs.try_emplace(SeqSource{keyId, std::string(folder)}, seq);
    if (!added) {
        // A kept seq equal or higher leaves the file untouched, so Record never lowers a count.
        if (kept->second >= seq) return Problem::none;
        kept->second = seq;
    }
    return ReplaceFileAtomically(StateFile(), FormatReplayState(loaded.seqs), kStateFileMode)
               ? Problem::none
               : Problem::replayStateUnwritable;
}

}  // namespace tarvel::signed_list
