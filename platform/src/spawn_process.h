#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace qm::platform {

// Starts `program` (searched on PATH when `search` is set) with `args`
// (argv[0] included) through posix_spawn, never a shell: in its own process
// group, standard input from /dev/null, no descriptor above 2 inherited, no
// signal blocked, working in `directory` when it is not empty. Returns 0 and
// the child's id in *pid, or the errno of the failure. The caller reaps it.
int SpawnProcess(const std::string& program, bool search, const std::vector<std::string>& args,
                 const std::string& directory, pid_t* pid);

}  // namespace qm::platform
