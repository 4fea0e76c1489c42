/*
 * The constructor opens the library and keeps the handle that later lookups use.
 */
#include "imaging/system/SharedLibrary.hpp"

#include <dlfcn.h>

namespace imaging {

SharedLibrary::SharedLibrary(const char* fileName)
    : fileName_(fileName), handle_(::dlopen(fileName, RTLD_NOW | RTLD_LOCAL)) {
  if (handle_ == nullptr) {
    // Reading dlerror() clears it, so one call's result is kept.
    const char* reason = ::dlerror();
    failure_ = reason != nullptr ? reason : fileName;
  }
}

void* SharedLibrary::symbol(const char* name) const {
  return handle_ != nullptr ? ::dlsym(handle_, name) : nullptr;
}

} // namespace imaging
