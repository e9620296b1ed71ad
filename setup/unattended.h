#pragma once

// Setup without pages, for scripts:
//   Setup --unattended [--target DIR]   installs (default folder unless DIR)
//   Setup --unattended --uninstall      removes the installed product
// The worker is the same; its steps go to standard output, its messages to
// standard error. The status is 0 only when the work succeeded.

#include <string>
#include <vector>

namespace qm::setup {

struct unattended_request {
  bool unattended = false;
  bool uninstall = false;
  std::string target;
  bool valid = true;
};

unattended_request parse_arguments(const std::vector<std::string>& args);

// While the mail client runs, the installation waits up to
// `mail_client_wait_seconds`, then gives up.
int run_unattended(const unattended_request& request, int mail_client_wait_seconds = 30);

}  // namespace qm::setup
