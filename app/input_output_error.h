// EInOutError: a directory or file the user named cannot be entered. Its
// message is what the standard error box shows.
#pragma once

#include <stdexcept>
#include <string>

namespace varnex::app {

class EInOutError : public std::runtime_error {
 public:
  EInOutError(const std::string& message, int os_error)
      : std::runtime_error(message), os_error_(os_error) {}
  int OSError() const { return os_error_; }

 private:
  int os_error_;
};

}  // namespace varnex::app
