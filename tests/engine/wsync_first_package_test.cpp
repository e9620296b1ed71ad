// The first package of a run: stores escalated by their change files, the
// header with its credentials, the Alerts with their anchors, and the
// package built again after a challenge.

#include <gtest/gtest.h>

#include "base64.h"
#include "devinf.h"
#include "md5.h"
#include "scripted_server.h"
#include "win32/thread.h"
#include "wsync_result_codes.h"

namespace {

using namespace qm::test;

constexpr std::uint32_t kNow = 1700000000;

// The device information document for these stores, as the device
// information writer builds it.
std::string devinf_for(std::uint32_t type_bits) {
  wsync_buffer document;
  EXPECT_EQ(wsync_build_devinf(document, type_bits, kDeviceId), 0);
  return std::string(reinterpret_cast<const char*>(document.data), document.length);
}

std::string base64(const std::uint8_t* bytes, std::size_t length) {
  char text[64];
  const std::size_t n = ws_base64_encode(bytes, length, WS_BASE64_UNFOLDED, text, sizeof text);
  return std::string(text, n);
}

class FirstPackageTest : public ::testing::Test {
 protected:
  qm::platform::ManualClock clock_{kNow * 1000LL + 250};
  qm::platform::ScopedClock installed_{clock_};
  scripted_run run_;
};

TEST_F(FirstPackageTest, HeaderCredentialsAlertsAndFinal) {
  run_.write_change_file(1, 1600000000, {{"k1", 1}});
  run_.store(1, 200, "cont");
  run_.store(2, 201, "cal");
  ASSERT_TRUE(run_.configure());
  const sml_message first = run_.begin();

  const sml_node& hdr = first.header();
  EXPECT_EQ(hdr.at("VerDTD"), "1.1");
  EXPECT_EQ(hdr.at("VerProto"), "SyncML/1.1");
  EXPECT_EQ(hdr.at("SessionID"), "1");
  EXPECT_EQ(hdr.at("MsgID"), "1");
  EXPECT_EQ(hdr.at("Target/LocURI"), kServerUrl);
  EXPECT_EQ(hdr.at("Source/LocURI"), kDeviceId);
  EXPECT_EQ(hdr.at("Source/LocName"), "bob");
  EXPECT_EQ(hdr.at("Cred/Meta/Type"), "syncml:auth-basic");
  EXPECT_EQ(hdr.at("Cred/Meta/Format"), "b64");
  EXPECT_EQ(hdr.at("Cred/Data"), "Ym9iOnNlY3JldA==");  // bob:secret
  EXPECT_EQ(hdr.at("Meta/MaxMsgSize"), "8192");
  EXPECT_EQ(hdr.at("Meta/MaxObjSize"), "32768");

  // A slow store under basic authentication: the client's device
  // information for both stores, and a request for the server's.
  EXPECT_EQ(first.outline(), (std::vector<std::string>{"Put", "Get", "Alert", "Alert", "Final"}));
  const sml_node& put = first.commands()[0];
  EXPECT_EQ(put.at("CmdID"), "1");
  EXPECT_EQ(put.at("Meta/Type"), "application/vnd.syncml-devinf+wbxml");
  EXPECT_EQ(put.at("Item/Source/LocURI"), "./devinf11");
  EXPECT_EQ(put.at("Item/Data"), devinf_for(1 | 2));
  const sml_node& get = first.commands()[1];
  EXPECT_EQ(get.at("CmdID"), "2");
  EXPECT_EQ(get.at("Item/Target/LocURI"), "./devinf11");
  const sml_node& contacts = first.commands()[2];
  EXPECT_EQ(contacts.at("CmdID"), "3");
  EXPECT_EQ(contacts.at("Data"), "200");
  EXPECT_EQ(contacts.at("Item/Target/LocURI"), "cont");
  EXPECT_EQ(contacts.at("Item/Source/LocURI"), "contacts");
  EXPECT_EQ(contacts.at("Item/Meta/Anchor/Last"), "1600000000");
  EXPECT_EQ(contacts.at("Item/Meta/Anchor/Next"), "1700000000");
  EXPECT_EQ(contacts.at("Item/Meta/MaxObjSize"), "32768");
  const sml_node& calendar = first.commands()[3];
  EXPECT_EQ(calendar.at("CmdID"), "4");
  EXPECT_EQ(calendar.at("Data"), "201");
  EXPECT_EQ(calendar.at("Item/Target/LocURI"), "cal");
  EXPECT_EQ(calendar.at("Item/Source/LocURI"), "events");
  EXPECT_FALSE(calendar.has("Item/Meta/Anchor/Last"));

  EXPECT_EQ(run_.status.calls, (std::vector<std::string>{"init_sent"}));
  EXPECT_EQ(run_.handle.state(), wsync_state::INIT_SENT);
}

TEST_F(FirstPackageTest, StoresWithoutAValidChangeFileAreEscalatedBeforeAnyByte) {
  // contacts: no file; calendar: incomplete; tasks: anchor 0; all asked for
  // the modes that depend on the file.
  run_.write_change_file(2, 1600000000, {}, 200, 1);
  run_.write_change_file(64, 0, {});
  run_.store(1, 200, "cont");
  run_.store(2, 202, "cal");
  run_.store(64, 204, "task");
  ASSERT_TRUE(run_.configure());
  const sml_message first = run_.begin();
  std::vector<std::string> modes;
  for (const sml_node* alert : first.all("Alert")) modes.push_back(alert->at("Data"));
  EXPECT_EQ(modes, (std::vector<std::string>{"201", "203", "205"}));
  EXPECT_EQ(run_.status.calls,
            (std::vector<std::string>{"slow_sync 1", "slow_sync 2", "slow_sync 64", "init_sent"}));
}

TEST_F(FirstPackageTest, ResumeIgnoresTheIncompleteMarkOnlyAfterAOneWayFromClientRun) {
  struct Case {
    std::uint8_t stored_mode;
    const char* sent_mode;
    std::uint8_t resume_after;
  };
  for (const Case& c : {Case{202, "202", 1}, Case{203, "202", 1}, Case{200, "203", 0}}) {
    SCOPED_TRACE(c.stored_mode);
    scripted_run run;
    run.write_change_file(1, 1600000000, {}, c.stored_mode, 1);
    run.store(1, 202, "cont");
    run.config(0).resume = 1;
    ASSERT_TRUE(run.configure());
    const sml_message first = run.begin();
    EXPECT_EQ(first.commands()[0].at("Data"), c.sent_mode);
    EXPECT_EQ(run.handle.database(0)->resume, c.resume_after);
  }
}

TEST_F(FirstPackageTest, TheFirstPackageLeavesTheFilesAsTheyWere) {
  run_.write_change_file(1, 1600000000, {{"k1", 1}});
  run_.write_change_file(2, 1600000000, {{"e1", 1}});
  run_.store(1, 200, "cont");
  run_.store(2, 201, "cal");
  ASSERT_TRUE(run_.configure());
  run_.begin();
  EXPECT_EQ(read_bytes(run_.change_file(1)), change_file_bytes(1, 200, 0, 1600000000, {{"k1", 1}}));
  EXPECT_EQ(read_bytes(run_.change_file(2)), change_file_bytes(2, 200, 0, 1600000000, {{"e1", 1}}));
}

TEST_F(FirstPackageTest, Md5IsRetriedWithTheNonceOnce) {
  run_.account.auth_kind = AUTH_MD5;
  run_.store(1, 201, "cont");
  ASSERT_TRUE(run_.configure());
  const sml_message first = run_.begin();
  // Without a nonce the credentials are sent in the basic form, and the
  // device information waits for the retry.
  EXPECT_EQ(first.outline(), (std::vector<std::string>{"Alert", "Final"}));
  EXPECT_EQ(first.header().at("Cred/Meta/Type"), "syncml:auth-md5");
  EXPECT_EQ(first.header().at("Cred/Data"), "Ym9iOnNlY3JldA==");

  const sml_message retry = run_.reply(server_message(1)
                                           .challenge(401, "syncml:auth-md5", "b64", "Tm9uY2U=")
                                           .status("Alert", "1", 401, "contacts", "cont")
                                           .final());
  EXPECT_EQ(run_.handle.state(), wsync_state::AUTH_RETRY);
  EXPECT_EQ(retry.header().at("MsgID"), "2");
  EXPECT_EQ(retry.header().at("Cred/Meta/Type"), "syncml:auth-md5");
  // b64(md5(b64(md5("bob:secret")) ":" nonce)) with nonce "Nonce".
  std::uint8_t digest[16];
  ws_md5("bob:secret", 10, digest);
  std::string inner = base64(digest, 16) + ":Nonce";
  ws_md5(inner.data(), inner.size(), digest);
  EXPECT_EQ(retry.header().at("Cred/Data"), base64(digest, 16));
  EXPECT_EQ(retry.outline(),
            (std::vector<std::string>{"Status SyncHdr", "Put", "Get", "Alert", "Final"}));
  EXPECT_EQ(retry.commands()[1].at("Item/Data"), devinf_for(1));
  EXPECT_EQ(retry.commands()[0].at("MsgRef"), "1");
  EXPECT_EQ(retry.commands()[0].at("TargetRef"), kDeviceId);
  EXPECT_EQ(retry.commands()[0].at("SourceRef"), kServerUrl);
  EXPECT_EQ(retry.commands()[3].at("Data"), "201");

  // A second refusal ends the run.
  EXPECT_FALSE(run_.respond(server_message(2).challenge(401, "syncml:auth-md5", "b64", "TjI=")));
  EXPECT_EQ(run_.handle.last_error(), WSYNC_ERROR_AUTH_REFUSED);
  EXPECT_TRUE(run_.status.has("auth_refused"));
  EXPECT_FALSE(run_.status.has("auth_accepted"));
}

TEST_F(FirstPackageTest, BasicSwitchesToMd5WhenTheChallengeNamesIt) {
  run_.store(1, 200, "cont");
  ASSERT_TRUE(run_.configure());
  run_.begin();
  const sml_message retry =
      run_.reply(server_message(1).challenge(407, "syncml:auth-md5", "", "abc").final());
  EXPECT_EQ(retry.header().at("Cred/Meta/Type"), "syncml:auth-md5");
  EXPECT_EQ(run_.handle.context().credentials.auth_kind, AUTH_MD5);
  // Accepted on the retry: the run goes on to send.
  const sml_message next = run_.reply(server_message(2)
                                          .header_status(200)
                                          .alert_status(2, 200, "cont", "contacts")
                                          .alert(201, "contacts", "cont")
                                          .final());
  EXPECT_EQ(run_.handle.state(), wsync_state::SENT);
  EXPECT_TRUE(run_.status.has("auth_accepted"));
  EXPECT_TRUE(next.has_final());
}

TEST_F(FirstPackageTest, RefusedCredentialsEndTheRun) {
  struct Case {
    std::uint32_t code;
    const char* challenge_type;
    std::uint32_t error;
  };
  for (const Case& c : {Case{401, "syncml:auth-basic", WSYNC_ERROR_AUTH_REFUSED},
                        Case{402, nullptr, WSYNC_ERROR_ACCOUNT_REFUSED},
                        Case{403, nullptr, WSYNC_ERROR_AUTH_REFUSED}}) {
    SCOPED_TRACE(c.code);
    scripted_run run;
    run.store(1, 201, "cont");
    ASSERT_TRUE(run.configure());
    run.begin();
    server_message refusal(1);
    if (c.challenge_type != nullptr) {
      refusal.challenge(c.code, c.challenge_type, "b64", "");
    } else {
      refusal.header_status(c.code);
    }
    EXPECT_FALSE(run.respond(refusal.final()));
    EXPECT_EQ(run.handle.state(), wsync_state::FAILED);
    EXPECT_EQ(run.handle.last_error(), c.error);
    EXPECT_EQ(run.status.count("auth_refused"), 1u);
  }
}

}  // namespace
