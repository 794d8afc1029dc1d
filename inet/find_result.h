// The handle FtpFindFirstFileA returns: the lookup is complete when it is
// created, so it only has to be closable.
#pragma once

#include "inet/internet_object.h"

namespace tarvel::inet {

class FindResult final : public InternetObject {
public:
    explicit FindResult(std::shared_ptr<InternetObject> connection)
        : InternetObject(ObjectKind::Find, std::move(connection)) {}
};

}  // namespace tarvel::inet
