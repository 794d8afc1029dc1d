// What a long run of transfers must give back: the process's open
// descriptors, its threads and its resident memory, read from /proc/self,
// and the heap in use as the allocator counts it.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <ostream>

namespace tarvel::test {

struct ProcessResources {
    std::size_t descriptors = 0;
    std::size_t threads = 0;
    std::size_t residentBytes = 0;
    // Live allocations only: unlike the resident size it leaves out what the
    // allocator keeps back, freed memory in ASan's quarantine above all.
    std::size_t heapInUseBytes = 0;
};

ProcessResources MeasureProcessResources();

// Measures until the descriptors and threads are back at `baseline` or
// `bound` has passed (a joined thread may leave /proc a moment later);
// `betweenTries` runs between the measurements. Returns the last one.
ProcessResources SettleTo(const ProcessResources& baseline, std::chrono::milliseconds bound,
                          const std::function<void()>& betweenTries);

std::ostream& operator<<(std::ostream& out, const ProcessResources& resources);

}  // namespace tarvel::test
