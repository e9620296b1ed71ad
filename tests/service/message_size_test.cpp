// Answers stay within the MaxMsgSize the client declared even when the
// statuses for one of its messages alone would not fit: they are spread
// over the next answers, which the client asks for with Alert 222.

#include <set>

#include "fixture.h"

namespace qm::service::test {
namespace {

class MessageSizeTest : public ServiceFixture {};

TEST_F(MessageSizeTest, StatusesThatDoNotFitFollowInTheNextAnswers) {
  constexpr uint32_t kLimit = 1000;
  constexpr int kDeletes = 150;
  TestClient c = client("small-phone", AuthScheme::kBasic);
  std::optional<Element> reply = c.send(c.slow_sync_message(true, kLimit));
  ASSERT_TRUE(reply);
  ASSERT_EQ(header_status(*reply), 212);

  // One message with many small commands: their statuses are larger than
  // the commands and than the client's limit.
  Element msg = c.start_message(false, kLimit);
  Element& sync = TestClient::body_of(msg).add(tags::kSync);
  sync.add(tags::kCmdID, "1");
  sync.add(loc_element(tags::kTarget, "cont"));
  sync.add(loc_element(tags::kSource, "contacts"));
  for (int i = 0; i < kDeletes; ++i) {
    Element& del = sync.add(tags::kDelete);
    del.add(tags::kCmdID, std::to_string(i + 2));
    del.add(tags::kItem).add(loc_element(tags::kSource, "d" + std::to_string(i)));
  }
  TestClient::body_of(msg).add(tags::kFinal);
  reply = c.send(msg);

  std::set<std::string> answered;
  int answers = 0;
  while (reply && !has_final(*reply) && answers < 100) {
    ++answers;
    EXPECT_LE(c.last_answer()->body.size(), kLimit);
    std::set<std::string> cmd_ids;
    for (const Element& e : reply->find(tags::kSyncBody)->children) {
      EXPECT_TRUE(cmd_ids.insert(std::string(e.text_at({tags::kCmdID}))).second) << "a CmdID twice in one message";
    }
    for (const Element* st : statuses_for(*reply, "Delete")) {
      EXPECT_EQ(st->text_at({tags::kMsgRef}), "2");
      EXPECT_TRUE(answered.insert(std::string(st->text_at({tags::kCmdRef}))).second);
    }
    Element next = c.start_message(false, kLimit);
    Element& more = TestClient::body_of(next).add(tags::kAlert);
    more.add(tags::kCmdID, "1");
    more.add(tags::kData, "222");
    reply = c.send(next);
  }
  ASSERT_TRUE(reply);
  EXPECT_GT(answers, 2);
  EXPECT_LE(c.last_answer()->body.size(), kLimit);
  for (const Element* st : statuses_for(*reply, "Delete")) answered.insert(std::string(st->text_at({tags::kCmdRef})));
  EXPECT_EQ(answered.size(), static_cast<size_t>(kDeletes));
  // The client's Final took effect once its statuses were out: the server's
  // package follows, and the session ends.
  EXPECT_EQ(commands(*reply, tags::kSync).size(), 1u);
  Element last = c.start_message(false, kLimit);
  TestClient::body_of(last).add(tags::kFinal);
  reply = c.send(last);
  ASSERT_TRUE(reply);
  EXPECT_TRUE(has_final(*reply));
  std::string sessions;
  ASSERT_EQ(run_service_command(dir_.path(), {"sessions", kAccount}, &sessions), 0);
  EXPECT_NE(sessions.find("small-phone"), std::string::npos) << sessions;
}

}  // namespace
}  // namespace qm::service::test
