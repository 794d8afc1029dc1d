#include "app/package_table.h"

namespace tarvel::app {
namespace {
// Positions 1 to 10; 8 and 9 are two editions of one product and share a package.
constexpr const char* kPackageFiles[] = {
    "wordmaster2008_std.zip",
    "wordmaster2008_pro.zip",
    "wordmaster2008_ent.zip",
    "imageworks5_basic.zip",
    "imageworks5_adv.zip",
    "imageworks5_ultimate.zip",
    "antivirus2008.zip",
    "fontbox.zip",
    "fontbox.zip",
    "discburner7.zip",
};
static_assert(sizeof kPackageFiles / sizeof kPackageFiles[0] == kLastPackagePosition - kFirstPackagePosition + 1);
}  // namespace

const char* PackageFileAt(int position) {
    if (position < kFirstPackagePosition || position > kLastPackagePosition) return nullptr;
    return kPackageFiles[position - kFirstPackagePosition];
}
}  // namespace tarvel::app
