#include "scripted_run.h"

namespace qm::test {

ScriptedRun::ScriptedRun(std::string url, std::vector<std::string> messages)
    : url_(std::move(url)), messages_(std::move(messages)) {}

const wsync_buffer* ScriptedRun::Hand(const std::string& message) {
  buffer_.clear();
  buffer_.append(message.data(), static_cast<std::uint32_t>(message.size()));
  return &buffer_;
}

const wsync_buffer* ScriptedRun::begin() {
  ++begun;
  status_set_before_begin = status_ != nullptr;
  if (status_ != nullptr) status_->init_sent();
  if (begin_error_ != 0) {
    error_ = begin_error_;
    return nullptr;
  }
  return messages_.empty() ? nullptr : Hand(messages_[0]);
}

const wsync_buffer* ScriptedRun::respond(const unsigned char* body, std::uint32_t length) {
  received.emplace_back(reinterpret_cast<const char*>(body), length);
  const std::size_t answered = received.size() - 1;
  if (answered == 0 && status_ != nullptr) status_->send_begin();
  if (auto redirect = redirects_.find(answered); redirect != redirects_.end()) {
    url_ = redirect->second;
    if (status_ != nullptr) status_->url_redirected();
  }
  if (received.size() < messages_.size()) return Hand(messages_[received.size()]);
  error_ = error_at_end_;
  return nullptr;
}

}  // namespace qm::test
