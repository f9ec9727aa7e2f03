#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace testing_support {

// Starts a server the test needs, `arguments[0]` being its full path, with standard input
// from /dev/null and both outputs into `log`; in `environment` ("NAME=value" each), or this
// process's own when it is empty. The server dies with the test, also when the test crashes.
// -1 when it could not be started.
pid_t StartServer(std::vector<std::string> arguments, const std::filesystem::path& log,
                  std::vector<std::string> environment = {});

// Stops a server started so: SIGTERM, and SIGKILL when it has not ended within 5 s.
void StopServer(pid_t pid);

}  // namespace testing_support
