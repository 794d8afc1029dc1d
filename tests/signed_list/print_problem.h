// Problems printed by name in the tests' failure messages.
#pragma once

#include <ostream>

#include "signed_list/problem.h"

namespace tarvel::signed_list {

inline void PrintTo(Problem problem, std::ostream* out) { *out << ProblemName(problem); }

}  // namespace tarvel::signed_list
