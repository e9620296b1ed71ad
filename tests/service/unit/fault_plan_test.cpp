#include "fault_plan.h"

#include <gtest/gtest.h>

namespace qm::service {
namespace {

TEST(FaultPlanTest, ParsesRulesAndRefusesBadOnes) {
  struct Case {
    const char* text;
    bool ok;
    const char* canonical;
  };
  const Case cases[] = {
      {"drop@3", true, "drop@3"},
      {"delay=500@2*1", true, "delay=500@2*1"},
      {"http=503", true, "http=503"},
      {"hdr=401@1", true, "hdr=401@1"},
      {"garbage", true, "garbage"},
      {"noresp@4", true, "noresp@4"},
      {"drop-reply@2", true, "drop-reply@2"},
      {"large=40000", true, "large=40000"},
      {"maxmsg=2000", true, "maxmsg=2000"},
      {"drop=1", false, ""},
      {"delay", false, ""},
      {"http=99", false, ""},
      {"explode", false, ""},
      {"drop@0", false, ""},
      {"drop@x", false, ""},
      {"drop*y", false, ""},
  };
  for (const Case& c : cases) {
    FaultRule rule;
    std::string error;
    EXPECT_EQ(FaultPlan::parse_rule(c.text, rule, error), c.ok) << c.text;
    if (c.ok) EXPECT_EQ(rule.text(), c.canonical);
    else EXPECT_FALSE(error.empty()) << c.text;
  }
}

TEST(FaultPlanTest, RulesFireForTheirMessageAndAsOftenAsAllowed) {
  FaultPlan plan;
  std::string error;
  ASSERT_TRUE(plan.parse("drop@2*1, delay=10\nhttp=500@3", error)) << error;
  EXPECT_FALSE(plan.take(FaultAction::kDrop, 1));
  EXPECT_TRUE(plan.take(FaultAction::kDrop, 2));
  EXPECT_FALSE(plan.take(FaultAction::kDrop, 2)) << "used up";
  EXPECT_TRUE(plan.take(FaultAction::kDelay, 1));
  EXPECT_TRUE(plan.take(FaultAction::kDelay, 7)) << "no message number: every message";
  EXPECT_TRUE(plan.peek(FaultAction::kHttpStatus, 3));
  EXPECT_TRUE(plan.take(FaultAction::kHttpStatus, 3));
  EXPECT_TRUE(plan.take(FaultAction::kHttpStatus, 3)) << "no count: without limit";

  // A bad rule leaves the plan as it was.
  EXPECT_FALSE(plan.parse("drop@1 bogus", error));
  EXPECT_TRUE(plan.peek(FaultAction::kDelay, 1));
  ASSERT_TRUE(plan.parse("", error));
  EXPECT_TRUE(plan.empty());
}

}  // namespace
}  // namespace qm::service
