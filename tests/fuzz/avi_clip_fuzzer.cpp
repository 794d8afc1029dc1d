// libFuzzer entry for the clip decoder (built by tests/ui_anim with clang):
//   avi_clip_fuzzer -max_len=65536 <corpus dir with res/avi/140.avi>
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/ui/anim/avi_clip.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto clip = tarvel::ui::ParseAviClip(std::as_bytes(std::span(data, size)));
  if (clip) {
    volatile std::uint8_t sink = clip->frames.back().back();
    (void)sink;
  }
  return 0;
}
