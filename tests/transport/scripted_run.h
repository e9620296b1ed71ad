#pragma once

// A run for the socket session tests: it hands out scripted messages one
// per response, records the bodies it receives, can move the run to
// another URL after a given response (as a RespURI does) and posts a few
// status events so their order can be checked.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "wsync_buffer.h"
#include "wsync_run.h"
#include "wsync_status_handle.h"

namespace qm::test {

class ScriptedRun final : public wsync_run {
 public:
  ScriptedRun(std::string url, std::vector<std::string> messages);

  // After the response to message `index` (0 based) the URL becomes `url`.
  void RedirectAfter(std::size_t index, std::string url) { redirects_[index] = std::move(url); }
  // The result code the run holds once its last response was taken.
  void EndWithError(std::uint32_t code) { error_at_end_ = code; }
  void FailBegin(std::uint32_t code) { begin_error_ = code; }

  void set_status_handle(wsync_status_handle* status) override { status_ = status; }
  const wsync_buffer* begin() override;
  const wsync_buffer* respond(const unsigned char* body, std::uint32_t length) override;
  void end() override { ++ended; }
  const char* server_url() const override { return url_.c_str(); }
  std::uint32_t last_error() const override { return error_; }
  void set_transport_error(std::uint32_t code) override {
    transport_error = code;
    error_ = code;
  }
  LPARAM final_parameter() override { return reinterpret_cast<LPARAM>(this); }
  void discard() override { discarded = true; }

  int begun = 0;
  int ended = 0;
  bool discarded = false;
  bool status_set_before_begin = false;
  std::uint32_t transport_error = 0;
  std::vector<std::string> received;

 private:
  const wsync_buffer* Hand(const std::string& message);

  std::string url_;
  std::vector<std::string> messages_;
  std::map<std::size_t, std::string> redirects_;
  std::uint32_t error_ = 0;
  std::uint32_t error_at_end_ = 0;
  std::uint32_t begin_error_ = 0;
  wsync_status_handle* status_ = nullptr;
  wsync_buffer buffer_;
};

}  // namespace qm::test
