#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "fault_plan.h"
#include "http_server.h"
#include "store.h"
#include "syncml_server.h"
#include "web_host.h"

namespace qm::service {

struct ServiceOptions {
  std::string listen = "127.0.0.1:8080";
  std::filesystem::path data_dir;
  std::string faults;    // fault rules in force from the start
  bool control = false;  // the /control requests are served
  AuthPolicy auth = AuthPolicy::kAny;
  SyncmlLimits limits;
};

// Routes the requests of the one listening port: the synchronisation URL
// "/sync", the web host's registration, error-report and page requests, and
// (when enabled) the control requests of tests:
//   GET    /control/faults   the fault rules in force, one per line
//   POST   /control/faults   replaces them by the rules in the body
//   DELETE /control/faults   removes them all
//   GET    /control/status   open sessions
class ServiceApp {
 public:
  ServiceApp(Store& store, const ServiceOptions& options);

  HttpReply handle(const HttpRequest& request, const ConnectionInfo& connection);
  void housekeeping() { syncml_.expire_sessions(); }
  FaultPlan& faults() { return faults_; }
  // "http://host:port" as the client addressed us.
  std::string base_url(const HttpRequest& request) const;
  void set_listen_address(std::string address) { listen_address_ = std::move(address); }

 private:
  HttpReply control(const HttpRequest& request);

  Store& store_;
  FaultPlan faults_;
  SyncmlServer syncml_;
  WebHost web_;
  std::string listen_address_;
  bool control_;
};

}  // namespace qm::service
