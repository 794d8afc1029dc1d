#include "signed_list/replay_guard.h"

#include <system_error>
#include <utility>
#include <vector>

#include "signed_list/atomic_file.h"
#include "signed_list/bounded_file.h"
#include "signed_list/decimal.h"
#include "signed_list/key_id.h"
#include "signed_list/lines.h"

namespace tarvel::signed_list {
namespace {

constexpr char kFieldSeparator = ' ';
constexpr mode_t kStateFileMode = 0600;

bool TakeStateLine(std::string_view line, AcceptedSeqs& seqs) {
    const std::size_t separator = line.find(kFieldSeparator);
    if (separator == std::string_view::npos) return false;
    const std::optional<KeyId> id = ParseKeyIdText(line.substr(0, separator));
    const std::optional<std::uint64_t> seq = ParseDecimal(line.substr(separator + 1));
    return id && seq && seqs.emplace(*id, *seq).second;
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
    for (const auto& [id, seq] : seqs) text += KeyIdText(id) + kFieldSeparator + std::to_string(seq) + '\n';
    return text;
}

ReplayGuard::ReplayGuard(std::filesystem::path folder) : m_folder(std::move(folder)) {}

ReplayGuard::Loaded ReplayGuard::Load() const {
    const BoundedRead read = ReadFileAtMost(StateFile(), kMaxReplayStateBytes);
    if (read.outcome == ReadOutcome::missing) return {};
    if (read.outcome != ReadOutcome::ok) return {Problem::replayStateUnreadable, {}};
    std::optional<AcceptedSeqs> seqs = ParseReplayState(read.bytes);
    if (!seqs) return {Problem::replayStateUnreadable, {}};
    return {Problem::none, std::move(*seqs)};
}

Problem ReplayGuard::Check(const KeyId& keyId, std::uint64_t seq) const {
    const Loaded loaded = Load();
    if (loaded.problem != Problem::none) return loaded.problem;
    const auto known = loaded.seqs.find(keyId);
    return known != loaded.seqs.end() && seq < known->second ? Problem::olderSeq : Problem::none;
}

Problem ReplayGuard::Record(const KeyId& keyId, std::uint64_t seq) {
    Loaded loaded = Load();
    if (loaded.problem != Problem::none) return loaded.problem;
    const auto [kept, added] = loaded.seqs.try_emplace(keyId, seq);
    if (!added) {
        if (kept->second >= seq) return Problem::none;
        kept->second = seq;
    }
    std::error_code error;
    std::filesystem::create_directories(m_folder, error);
    if (error) return Problem::replayStateUnwritable;
    return ReplaceFileAtomically(StateFile(), FormatReplayState(loaded.seqs), kStateFileMode)
               ? Problem::none
               : Problem::replayStateUnwritable;
}

}  // namespace tarvel::signed_list
