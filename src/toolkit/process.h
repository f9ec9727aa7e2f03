#pragma once

namespace toolkit {

// Ending the program: no further event is served once End has been called.
class Process {
 public:
  virtual ~Process() = default;
  virtual void End(int status) = 0;
};

}  // namespace toolkit
