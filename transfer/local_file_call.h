// The local file's operations throw CFileException*; the worker wants the
// system error code instead. One place turns the one into the other.
#pragma once

#include <utility>

#include "platform/kernel/file.h"

namespace tarvel::transfer {

// Runs `operation` on the local file: ERROR_SUCCESS, or the system error
// code of the exception it threw (the exception deleted).
template <typename Operation>
DWORD LocalFileCall(Operation&& operation) {
    try {
        std::forward<Operation>(operation)();
    } catch (CFileException* e) {
        const auto error = static_cast<DWORD>(e->m_lOsError);
        e->Delete();
        return error;
    }
    return ERROR_SUCCESS;
}

}  // namespace tarvel::transfer
