// The packages behind the product list: list position -> remote file name.
#pragma once

namespace tarvel::app {
// First and last list positions that name a package; position 0 is the prompt.
inline constexpr int kFirstPackagePosition = 1;
inline constexpr int kLastPackagePosition = 10;

// The bare remote file name (no directory) of the package at a list
// position, or nullptr for a position without one.
const char* PackageFileAt(int position);
}  // namespace tarvel::app
