// Handles given out to callers are ids into this table. Looking one up
// yields a shared_ptr that keeps the object alive for the call, whatever
// another thread does with the handle meanwhile. Ids are never reused.
#pragma once

#include <memory>

#include "inet/internet_object.h"

namespace tarvel::inet {

HINTERNET AddHandle(const std::shared_ptr<InternetObject>& object);
std::shared_ptr<InternetObject> FindHandle(HINTERNET handle);
// Takes the handle out of the table; nullptr when it was not there.
std::shared_ptr<InternetObject> RemoveHandle(HINTERNET handle);

}  // namespace tarvel::inet
