#pragma once

// The failure of the stand-in service itself: a configuration it refuses, a port it cannot bind,
// a data folder it cannot use. The message is for the person who runs the service.

#include <stdexcept>

namespace standin {

class StandinError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

} // namespace standin
