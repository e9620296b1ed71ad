#include "fault_plan.h"

#include <array>

namespace qm::service {
namespace {

struct ActionName {
  FaultAction action;
  std::string_view name;
  bool needs_value;
};

constexpr std::array<ActionName, 9> kActions = {{
    {FaultAction::kDrop, "drop", false},
    {FaultAction::kDropReply, "drop-reply", false},
    {FaultAction::kDelay, "delay", true},
    {FaultAction::kHttpStatus, "http", true},
    {FaultAction::kHeaderStatus, "hdr", true},
    {FaultAction::kGarbage, "garbage", false},
    {FaultAction::kNoResp, "noresp", false},
    {FaultAction::kLarge, "large", true},
    {FaultAction::kMaxMsg, "maxmsg", true},
}};

bool parse_number(std::string_view text, uint32_t& value) {
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string_view::npos) return false;
  value = 0;
  for (char c : text) value = value * 10 + static_cast<uint32_t>(c - '0');
  return true;
}

bool applies(const FaultRule& rule, FaultAction action, uint32_t message_number) {
  return rule.action == action && rule.remaining != 0 && (rule.message == 0 || rule.message == message_number);
}

}  // namespace

std::string FaultRule::text() const {
  std::string out;
  for (const ActionName& a : kActions) {
    if (a.action != action) continue;
    out = std::string(a.name);
    if (a.needs_value) out += "=" + std::to_string(value);
  }
  if (message) out += "@" + std::to_string(message);
  if (remaining >= 0) out += "*" + std::to_string(remaining);
  return out;
}

bool FaultPlan::parse_rule(std::string_view text, FaultRule& rule, std::string& error) {
  rule = FaultRule();
  std::string_view rest = text;
  if (size_t star = rest.find('*'); star != std::string_view::npos) {
    uint32_t times;
    if (!parse_number(rest.substr(star + 1), times)) {
      error = "bad count in fault rule '" + std::string(text) + "'";
      return false;
    }
    rule.remaining = static_cast<int>(times);
    rest = rest.substr(0, star);
  }
  if (size_t at = rest.find('@'); at != std::string_view::npos) {
    if (!parse_number(rest.substr(at + 1), rule.message) || rule.message == 0) {
      error = "bad message number in fault rule '" + std::string(text) + "'";
      return false;
    }
    rest = rest.substr(0, at);
  }
  std::string_view name = rest, value;
  bool has_value = false;
  if (size_t eq = rest.find('='); eq != std::string_view::npos) {
    name = rest.substr(0, eq);
    value = rest.substr(eq + 1);
    has_value = true;
  }
  for (const ActionName& a : kActions) {
    if (a.name != name) continue;
    if (a.needs_value != has_value || (has_value && !parse_number(value, rule.value))) {
      error = a.needs_value ? "fault '" + std::string(name) + "' needs a number: " + std::string(name) + "=N"
                            : "fault '" + std::string(name) + "' takes no value";
      return false;
    }
    rule.action = a.action;
    if ((rule.action == FaultAction::kHttpStatus || rule.action == FaultAction::kHeaderStatus) &&
        (rule.value < 100 || rule.value > 599)) {
      error = "status codes run from 100 to 599";
      return false;
    }
    return true;
  }
  error = "unknown fault '" + std::string(name) + "'";
  return false;
}

bool FaultPlan::parse(std::string_view text, std::string& error) {
  std::vector<FaultRule> rules;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find_first_of(" \t\r\n,", pos);
    if (end == std::string_view::npos) end = text.size();
    if (end > pos) {
      FaultRule rule;
      if (!parse_rule(text.substr(pos, end - pos), rule, error)) return false;
      rules.push_back(rule);
    }
    pos = end + 1;
  }
  rules_ = std::move(rules);
  return true;
}

std::optional<FaultRule> FaultPlan::take(FaultAction action, uint32_t message_number) {
  for (FaultRule& rule : rules_) {
    if (!applies(rule, action, message_number)) continue;
    if (rule.remaining > 0) --rule.remaining;
    return rule;
  }
  return std::nullopt;
}

std::optional<FaultRule> FaultPlan::peek(FaultAction action, uint32_t message_number) const {
  for (const FaultRule& rule : rules_) {
    if (applies(rule, action, message_number)) return rule;
  }
  return std::nullopt;
}

std::string FaultPlan::describe() const {
  std::string out;
  for (const FaultRule& rule : rules_) {
    out += rule.text();
    out += '\n';
  }
  return out;
}

}  // namespace qm::service
