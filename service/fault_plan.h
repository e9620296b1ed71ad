#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm::service {

// Faults the service injects into its SyncML exchanges on purpose, for
// reliability tests of clients. A rule reads ACTION[=VALUE][@MESSAGE][*TIMES]:
//
//   drop          close the connection without answering (the message is not processed)
//   drop-reply    process the message, then close the connection instead of answering
//   delay=MS      answer after MS milliseconds (without MESSAGE, registration answers too)
//   http=CODE     answer with HTTP status CODE and no SyncML (the message is not processed)
//   hdr=CODE      answer normally but with CODE in the Status for the SyncHdr
//   garbage       answer HTTP 200 with a body that is not SyncML (not processed)
//   noresp        answer normally with NoResp in the SyncHdr
//   large=BYTES   add a contact of BYTES bytes to the server's changes of the session
//   maxmsg=BYTES  write server messages of at most BYTES bytes and announce that limit
//
// MESSAGE is the number of the client's message within its session (1 for
// the first); without it the rule applies to every message. TIMES limits how
// often the rule fires (default: without limit). Rules are separated by
// blanks, commas or line breaks.
enum class FaultAction { kDrop, kDropReply, kDelay, kHttpStatus, kHeaderStatus, kGarbage, kNoResp, kLarge, kMaxMsg };

struct FaultRule {
  FaultAction action = FaultAction::kDrop;
  uint32_t value = 0;
  uint32_t message = 0;  // 0: every message
  int remaining = -1;    // -1: without limit

  std::string text() const;
};

class FaultPlan {
 public:
  static bool parse_rule(std::string_view text, FaultRule& rule, std::string& error);
  // Replaces the plan by the rules of `text` (all or nothing).
  bool parse(std::string_view text, std::string& error);
  void add(const FaultRule& rule) { rules_.push_back(rule); }
  void clear() { rules_.clear(); }
  bool empty() const { return rules_.empty(); }

  // The first rule of that action that applies to the message, using up one
  // of its times.
  std::optional<FaultRule> take(FaultAction action, uint32_t message_number);
  // Same, without using it up.
  std::optional<FaultRule> peek(FaultAction action, uint32_t message_number) const;

  std::string describe() const;

 private:
  std::vector<FaultRule> rules_;
};

}  // namespace qm::service
