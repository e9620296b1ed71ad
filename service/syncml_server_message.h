#pragma once

// The context of one client message inside the SyncML server; shared by the
// server's source files only.

#include <string>
#include <vector>

#include "syncml_server.h"

namespace qm::service {

// One client message and the reply being built for it.
struct SyncmlServer::Message {
  explicit Message(SyncSession& s) : session(s), reply(tags::kSyncML) {}

  SyncSession& session;
  uint32_t number = 0;  // of the client's message within its session
  std::string peer_address;
  std::string client_msg_id;
  std::string client_target;  // the URL the client addressed
  bool header_noresp = false;
  bool final = false;
  Element reply;
  Element* body = nullptr;
  uint32_t msg_id = 0;
  uint32_t next_cmd = 1;
  uint32_t size_limit = 0;
  bool commit_failed = false;
  bool store_busy = false;  // a write the message needed failed
  int refuse_code = 407;
  std::vector<std::string> lost_objects;  // databases whose incoming object was abandoned
};

}  // namespace qm::service
