#pragma once

// A system library opened when it is first needed instead of when the program starts.
//
// Every library the program is linked with is mapped, relocated and initialised before main()
// runs, on every start. Some are needed by few users or late, and cost a start much: libheif
// brings the video codec libraries it decodes with, one of which builds large tables as it
// loads. Those are opened here on their first use (a HEIF file, a watermark, a file digest), and
// their functions are looked up by name.
// The library is found by its versioned file name on the system's library path, exactly as the
// dynamic linker would find it for a linked program; it stays open until the program ends.

#include <string>

namespace imaging {

class SharedLibrary {
public:
  // Opens `fileName` (such as "libheif.so.1"); a library that cannot be opened leaves the
  // object empty, with the dynamic linker's reason in `failure()`.
  explicit SharedLibrary(const char* fileName);
  SharedLibrary(const SharedLibrary&) = delete;
  SharedLibrary& operator=(const SharedLibrary&) = delete;

  bool loaded() const { return handle_ != nullptr; }
  // Why the library cannot be used: the dynamic linker's reason, or the first function `find`
  // did not find. Empty while nothing failed.
  const std::string& failure() const { return failure_; }

  // The function called `name`, or nullptr when the library is not loaded or lacks it.
  template <typename Function> Function function(const char* name) const {
    return reinterpret_cast<Function>(symbol(name));
  }

  // Sets `slot` to the function called `name`; a missing one becomes the failure, unless there is
  // one already.
  template <typename Function> void find(Function& slot, const char* name) {
    slot = function<Function>(name);
    if (slot == nullptr && failure_.empty()) {
      failure_ = fileName_ + " lacks " + name;
    }
  }

private:
  void* symbol(const char* name) const;

  std::string fileName_;
  void* handle_ = nullptr;
  std::string failure_;
};

} // namespace imaging
