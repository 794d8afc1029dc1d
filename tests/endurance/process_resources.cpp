/*
 * Measures the process from /proc/self: descriptors and threads as entries of its fd and task
 * directories, and resident memory as the resident pages in statm times the page size. The heap
 * count comes from mallinfo2, or from the sanitizer runtime when one is built in. SettleTo repeats
 * the measurement until descriptors and threads match a baseline.
 */
#include "tests/endurance/process_resources.h"

#include <dirent.h>
#include <malloc.h>
#include <unistd.h>

#include <fstream>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The sanitizers' allocator replaces glibc's; their runtime exports this.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace tarvel::test {
namespace {

std::size_t HeapInUse() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return __sanitizer_get_current_allocated_bytes();
#else
    // uordblks counts the bytes in chunks currently allocated.
    return ::mallinfo2().uordblks;
#endif
}

// Entries of a /proc directory, "." and ".." left out.
std::size_t CountEntries(const char* path) {
    DIR* dir = ::opendir(path);
    // An unreadable directory counts as 0 entries.
    if (dir == nullptr) return 0;
    std::size_t count = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") ++count;
    }
    ::closedir(dir);
    return count;
}

}  // namespace

ProcessResources MeasureProcessResources() {
    ProcessResources resources;
    // The listing's own descriptor is among the entries it lists.
    const std::size_t descriptorEntries = CountEntries("/proc/self/fd");
    // With 12 entries the result is 11. The guard keeps a failed opendir, which gives 0, from
    // wrapping around.
    resources.descriptors = descriptorEntries > 0 ? descriptorEntries - 1 : 0;
    resources.threads = CountEntries("/proc/self/task");
    std::ifstream statm("/proc/self/statm");
    std::size_t totalPages = 0;
    std::size_t residentPages = 0;
    // statm lists total pages first and resident pages second; if the file cannot be read, both
    // stay 0.
    statm >> totalPages >> residentPages;
    resources.residentBytes = residentPages * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    resources.heapInUseBytes = HeapInUse();
    return resources;
}

ProcessResources SettleTo(const ProcessResources& baseline, std::chrono::milliseconds bound,
                          const std::function<void()>& betweenTries) {
    const auto end = std::chrono::steady_clock::now() + bound;
    for (;;) {
        const ProcessResources now = MeasureProcessResources();
        const bool settled = now.descriptors == baseline.descriptors && now.threads == baseline.threads;
        // The measurement comes before the time check, so even a timed-out call returns a fresh
        // measurement. A zero bound measures once, and betweenTries never runs after the last
        // measurement.
        if (settled || std::chrono::steady_clock::now() >= end) return now;
        betweenTries();
    }
}

std::ostream& operator<<(std::ostream& out, const ProcessResources& resources) {
    // The divisions by 1024 truncate, so 2047 bytes print as 1 KiB.
    return out << resources.descriptors << " descriptors, " << resources.threads << " threads, "
               << resources.residentBytes / 1024 << " KiB resident, " << resources.heapInUseBytes / 1024
               << " KiB heap in use";
}

}  // namespace tarvel::test
