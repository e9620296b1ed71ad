// Whole sync runs of our test client against the service: the sync types,
// changes in both directions, slow-sync matching and the conflict rule.

#include <algorithm>
#include <fstream>

#include "fixture.h"
#include "item_match.h"

namespace qm::service::test {
namespace {

class SyncFlowTest : public ServiceFixture {};

std::multiset<std::string> normalised(const std::map<std::string, std::string>& items) {
  std::multiset<std::string> out;
  for (const auto& [luid, data] : items) out.insert(normalise_item(data));
  return out;
}

std::multiset<std::string> normalised(const std::vector<ItemRecord>& items) {
  std::multiset<std::string> out;
  for (const ItemRecord& item : items) out.insert(normalise_item(item.data));
  return out;
}

TEST_F(SyncFlowTest, SlowSyncThenTwoWayCarriesChangesBothWays) {
  TestClient a = client("dev-a");
  ClientDatabase cont("contacts", "cont", "text/x-vcard");
  cont.add(make_contact("Doe", "John", "111"));
  cont.add(make_contact("Roe", "Jane", "222"));
  cont.mode = 201;
  SyncResult r = a.sync({&cont});
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(cont.alert_status, 200);
  EXPECT_EQ(cont.server_mode, 201);
  EXPECT_EQ(server_items("cont").size(), 2u);

  // A second device gets both in its own slow sync.
  TestClient b = client("dev-b");
  ClientDatabase cont_b("contacts", "cont", "text/x-vcard");
  cont_b.mode = 201;
  ASSERT_TRUE(b.sync({&cont_b}).ok);
  EXPECT_EQ(cont_b.received_adds, 2);
  EXPECT_EQ(normalised(cont_b.items), normalised(cont.items));

  // Changes on both devices meet in two-way syncs.
  cont.mode = cont_b.mode = 200;
  std::string luid = cont.items.begin()->first;
  cont.replace(luid, make_contact("Doe", "John", "999"));
  std::string added = cont.add(make_contact("Poe", "Edgar", "333"));
  ASSERT_TRUE(a.sync({&cont}).ok);
  EXPECT_EQ(cont.server_mode, 200);
  EXPECT_EQ(cont.statuses[luid], 200);
  EXPECT_EQ(cont.statuses[added], 201);
  cont_b.remove(std::find_if(cont_b.items.begin(), cont_b.items.end(), [](const auto& p) {
                  return p.second.find("Roe") != std::string::npos;
                })->first);
  ASSERT_TRUE(b.sync({&cont_b}).ok);
  EXPECT_EQ(cont_b.number_of_changes, 2);
  EXPECT_EQ(cont_b.received_adds, 1);
  EXPECT_EQ(cont_b.received_replaces, 1);
  ASSERT_TRUE(a.sync({&cont}).ok);
  EXPECT_EQ(cont.received_deletes, 1);
  EXPECT_EQ(normalised(cont.items), normalised(cont_b.items));
  EXPECT_EQ(normalised(server_items("cont")), normalised(cont.items));
  EXPECT_EQ(cont.items.size(), 2u);
}

TEST_F(SyncFlowTest, RepeatedSlowSyncMatchesItemsWrittenDifferently) {
  TestClient a = client("dev-a");
  ClientDatabase cont("contacts", "cont", "text/x-vcard");
  cont.mode = 201;
  cont.add(make_contact("Doe", "John", "111"));
  cont.add("BEGIN:VCARD\r\nVERSION:2.1\r\nN:Roe;Jane\r\nNOTE;ENCODING=QUOTED-PRINTABLE:line one=0D=0Aline two\r\nEND:VCARD");
  cont.add(make_contact("Twin", "Same", "555"));
  cont.add(make_contact("Twin", "Same", "555"));  // two equal items stay two items
  ASSERT_TRUE(a.sync({&cont}).ok);
  ASSERT_EQ(server_items("cont").size(), 4u);

  // The same contacts written another way: other order, case, folding,
  // encoding, a REV stamp and empty properties.
  ClientDatabase again("contacts", "cont", "text/x-vcard");
  again.mode = 201;
  again.add("begin:vcard\r\nversion:2.1\r\nREV:20240101T000000Z\r\ntel;cell:111\r\nn:Doe;John;;;\r\nTITLE:\r\nend:vcard");
  again.add("BEGIN:VCARD\r\nN:Roe;Jane\r\nNOTE:line one\\nline two\r\nEND:VCARD");
  again.add(make_contact("Twin", "Same", "555"));
  again.add(make_contact("Twin", "Same", "555"));
  TestClient a2 = client("dev-a");
  SyncResult r = a2.sync({&again});
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(server_items("cont").size(), 4u) << "no duplicates after a second slow sync";
  EXPECT_EQ(again.received_adds, 0);
  for (const auto& [luid, code] : again.statuses) EXPECT_EQ(code, 200) << luid << " was matched";

  // A real difference is a new item.
  ClientDatabase third("contacts", "cont", "text/x-vcard");
  third.mode = 201;
  third.add(make_contact("Doe", "John", "112"));
  TestClient a3 = client("dev-c");
  ASSERT_TRUE(a3.sync({&third}).ok);
  EXPECT_EQ(server_items("cont").size(), 5u);
  EXPECT_EQ(third.received_adds, 4);
}

TEST_F(SyncFlowTest, AnchorsDecideBetweenTwoWayAndSlowSync) {
  TestClient a = client("dev-a");
  ClientDatabase cal("events", "cal", "text/x-vcalendar");
  cal.add(make_event("Dentist", "20240105T100000Z"));
  // Never synchronised: a two-way request is answered 508 and runs slow.
  ASSERT_TRUE(a.sync({&cal}).ok);
  EXPECT_EQ(cal.alert_status, 508);
  EXPECT_EQ(cal.server_mode, 201);
  // The anchor the server recorded: two-way.
  ASSERT_TRUE(a.sync({&cal}).ok);
  EXPECT_EQ(cal.alert_status, 200);
  EXPECT_EQ(cal.server_mode, 200);
  // A last anchor the server does not know: 508 and slow sync, no duplicates.
  cal.last_anchor = "not-what-the-server-has";
  ASSERT_TRUE(a.sync({&cal}).ok);
  EXPECT_EQ(cal.alert_status, 508);
  EXPECT_EQ(cal.server_mode, 201);
  EXPECT_EQ(server_items("cal").size(), 1u);
  EXPECT_EQ(cal.items.size(), 1u);
  // One-way requests with a bad anchor also fall back to a slow sync.
  cal.last_anchor.clear();
  cal.mode = 202;
  ASSERT_TRUE(a.sync({&cal}).ok);
  EXPECT_EQ(cal.alert_status, 508);
  EXPECT_EQ(cal.server_mode, 201);
}

TEST_F(SyncFlowTest, RefreshesReplaceOneSideWithTheOther) {
  TestClient a = client("dev-a"), b = client("dev-b");
  ClientDatabase task_a("tasks", "task", "text/x-vcalendar"), task_b("tasks", "task", "text/x-vcalendar");
  task_a.mode = task_b.mode = 201;
  std::string x = task_a.add(make_event("X", "20240101T000000Z"));
  task_a.add(make_event("Y", "20240102T000000Z"));
  ASSERT_TRUE(a.sync({&task_a}).ok);
  ASSERT_TRUE(b.sync({&task_b}).ok);
  ASSERT_EQ(task_b.items.size(), 2u);
  int64_t y_id = 0;
  for (const ItemRecord& item : server_items("task")) {
    if (item.data.find("SUMMARY:Y") != std::string::npos) y_id = item.id;
  }

  // Refresh from the client: the server ends with exactly the client's items.
  task_a.items.erase(x);
  task_a.add(make_event("Z", "20240103T000000Z"));
  task_a.mode = 203;
  ASSERT_TRUE(a.sync({&task_a}).ok);
  EXPECT_EQ(task_a.server_mode, 203);
  EXPECT_EQ(normalised(server_items("task")), normalised(task_a.items));
  bool y_kept = false;
  for (const ItemRecord& item : server_items("task")) y_kept = y_kept || item.id == y_id;
  EXPECT_TRUE(y_kept) << "a matched item keeps its server id";

  // The other device hears of it as a deletion and an addition.
  task_b.mode = 200;
  ASSERT_TRUE(b.sync({&task_b}).ok);
  EXPECT_EQ(task_b.received_deletes, 1);
  EXPECT_EQ(task_b.received_adds, 1);
  EXPECT_EQ(normalised(task_b.items), normalised(task_a.items));

  // Refresh from the server: the client's own items are replaced.
  task_b.add(make_event("only local", "20240104T000000Z"));
  task_b.mode = 205;
  ASSERT_TRUE(b.sync({&task_b}).ok);
  EXPECT_EQ(task_b.server_mode, 205);
  EXPECT_EQ(normalised(task_b.items), normalised(server_items("task")));
  EXPECT_EQ(task_b.items.size(), 2u);
}

TEST_F(SyncFlowTest, OneWaySyncsCarryChangesInOneDirectionOnly) {
  TestClient a = client("dev-a"), b = client("dev-b");
  ClientDatabase ca("contacts", "cont", "text/x-vcard"), cb("contacts", "cont", "text/x-vcard");
  ca.mode = cb.mode = 201;
  ASSERT_TRUE(a.sync({&ca}).ok);
  ASSERT_TRUE(b.sync({&cb}).ok);
  cb.mode = 200;
  cb.add(make_contact("From", "B", "1"));
  ASSERT_TRUE(b.sync({&cb}).ok);

  // One-way from the client: a's addition goes up, b's stays on the server.
  ca.mode = 202;
  ca.add(make_contact("From", "A", "2"));
  ASSERT_TRUE(a.sync({&ca}).ok);
  EXPECT_EQ(ca.server_mode, 202);
  EXPECT_EQ(ca.received_adds, 0);
  EXPECT_EQ(server_items("cont").size(), 2u);

  // One-way from the server: the pending change arrives now, a's new local
  // change does not go up.
  ca.mode = 204;
  ca.add(make_contact("Later", "A", "3"));
  ASSERT_TRUE(a.sync({&ca}).ok);
  EXPECT_EQ(ca.server_mode, 204);
  EXPECT_EQ(ca.received_adds, 1);
  EXPECT_EQ(server_items("cont").size(), 2u);
}

TEST_F(SyncFlowTest, ConflictsKeepBothVersionsAndModificationsBeatDeletions) {
  TestClient a = client("dev-a"), b = client("dev-b");
  ClientDatabase ca("contacts", "cont", "text/x-vcard"), cb("contacts", "cont", "text/x-vcard");
  ca.mode = cb.mode = 201;
  std::string x = ca.add(make_contact("Shared", "X", "1"));
  std::string y = ca.add(make_contact("Shared", "Y", "2"));
  std::string z = ca.add(make_contact("Shared", "Z", "3"));
  ASSERT_TRUE(a.sync({&ca}).ok);
  ASSERT_TRUE(b.sync({&cb}).ok);
  ca.mode = cb.mode = 200;
  auto luid_of = [](ClientDatabase& db, std::string_view name) {
    for (const auto& [luid, data] : db.items) {
      if (data.find(name) != std::string::npos) return luid;
    }
    return std::string();
  };

  // Both modify X; b deletes Y which a modifies; a deletes Z which b modifies.
  ca.replace(x, make_contact("Shared", "X", "1-from-a"));
  ca.replace(y, make_contact("Shared", "Y", "2-from-a"));
  cb.replace(luid_of(cb, "Shared;Z"), make_contact("Shared", "Z", "3-from-b"));
  ASSERT_TRUE(a.sync({&ca}).ok);
  cb.replace(luid_of(cb, "Shared;X"), make_contact("Shared", "X", "1-from-b"));
  cb.remove(luid_of(cb, "Shared;Y"));
  ca.remove(z);
  ASSERT_TRUE(b.sync({&cb}).ok);
  EXPECT_EQ(cb.statuses[luid_of(cb, "1-from-b")], 208) << "both modified: the client's version wins";
  ASSERT_TRUE(a.sync({&ca}).ok);
  ASSERT_TRUE(b.sync({&cb}).ok);
  ASSERT_TRUE(a.sync({&ca}).ok);

  // Nothing was lost and both devices agree with the server.
  std::multiset<std::string> server = normalised(server_items("cont"));
  EXPECT_EQ(normalised(ca.items), server);
  EXPECT_EQ(normalised(cb.items), server);
  for (const char* version : {"1-from-a", "1-from-b", "2-from-a", "3-from-b"}) {
    EXPECT_FALSE(luid_of(ca, version).empty()) << version;
  }
  EXPECT_EQ(server.size(), 4u);
}

TEST_F(SyncFlowTest, ASessionThatOverlapsAnotherKeepsBothVersions) {
  TestClient a = client("dev-a", AuthScheme::kBasic), b = client("dev-b");
  ClientDatabase ca("contacts", "cont", "text/x-vcard"), cb("contacts", "cont", "text/x-vcard");
  ca.mode = cb.mode = 201;
  std::string x = ca.add(make_contact("Shared", "X", "0"));
  ASSERT_TRUE(a.sync({&ca}).ok);
  ASSERT_TRUE(b.sync({&cb}).ok);

  // a opens a two-way session by hand and waits after its first package.
  a.new_session();
  Element init = a.start_message(true);
  Element alert(tags::kAlert);
  alert.add(tags::kCmdID, "1");
  alert.add(tags::kData, "200");
  Element& item = alert.add(tags::kItem);
  item.add(loc_element(tags::kTarget, "cont"));
  item.add(loc_element(tags::kSource, "contacts"));
  Element& anchor = item.add(tags::kMeta).add(tags::kMetAnchor);
  anchor.add(tags::kMetLast, ca.last_anchor);
  anchor.add(tags::kMetNext, "overlap");
  TestClient::body_of(init).add(std::move(alert));
  TestClient::body_of(init).add(tags::kFinal);
  std::optional<Element> reply = a.send(init);
  ASSERT_TRUE(reply);
  ASSERT_EQ(statuses_for(*reply, "Alert")[0]->text_at({tags::kData}), "200");

  // Meanwhile b changes the same contact and finishes.
  cb.mode = 200;
  cb.replace(cb.items.begin()->first, make_contact("Shared", "X", "from-b"));
  ASSERT_TRUE(b.sync({&cb}).ok);

  // a sends its own change of it and ends its session.
  Element changes = a.start_message(false);
  Element sync(tags::kSync);
  sync.add(tags::kCmdID, "1");
  sync.add(loc_element(tags::kTarget, "cont"));
  sync.add(loc_element(tags::kSource, "contacts"));
  Element& replace = sync.add(tags::kReplace);
  replace.add(tags::kCmdID, "2");
  Element& replaced = replace.add(tags::kItem);
  replaced.add(loc_element(tags::kSource, x));
  replaced.add_opaque(tags::kData, make_contact("Shared", "X", "from-a"));
  TestClient::body_of(changes).add(std::move(sync));
  TestClient::body_of(changes).add(tags::kFinal);
  reply = a.send(changes);
  ASSERT_TRUE(reply);
  ASSERT_TRUE(has_final(*reply));
  Element end = a.start_message(false);
  TestClient::body_of(end).add(tags::kFinal);
  reply = a.send(end);
  ASSERT_TRUE(reply);
  ASSERT_TRUE(has_final(*reply));

  // Neither version was lost.
  std::multiset<std::string> server = normalised(server_items("cont"));
  ASSERT_EQ(server.size(), 2u);
  EXPECT_NE(server.begin()->find("from-"), std::string::npos);
  EXPECT_NE(std::next(server.begin())->find("from-"), std::string::npos);
  EXPECT_NE(*server.begin(), *std::next(server.begin()));
  ASSERT_TRUE(b.sync({&cb}).ok);
  EXPECT_EQ(normalised(cb.items), server);
}

TEST_F(SyncFlowTest, ServerChangesSpanSeveralMessagesWithinTheClientsLimit) {
  TestClient a = client("dev-a");
  ClientDatabase cont("contacts", "cont", "text/x-vcard");
  cont.mode = 201;
  for (int i = 0; i < 60; ++i) cont.add(make_contact("Person" + std::to_string(i), "Some", std::to_string(1000 + i)));
  SyncOptions small;
  small.max_msg_size = 2048;
  SyncResult r = a.sync({&cont}, small);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_GT(r.messages_sent, 5);
  EXPECT_LE(cont.largest_message, 2048);
  EXPECT_EQ(server_items("cont").size(), 60u);

  TestClient b = client("dev-b");
  ClientDatabase fresh("contacts", "cont", "text/x-vcard");
  fresh.mode = 201;
  r = b.sync({&fresh}, small);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(fresh.number_of_changes, 60);
  EXPECT_EQ(fresh.received_adds, 60);
  EXPECT_LE(b.largest_answer(), 2048u);
  EXPECT_EQ(normalised(fresh.items), normalised(cont.items));
}

TEST_F(SyncFlowTest, LargeObjectsTravelInChunksBothWays) {
  std::string note(100000, 'n');
  for (size_t i = 0; i < note.size(); i += 61) note[i] = static_cast<char>('a' + i % 26);
  std::string big = "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Large;Lucy\r\nNOTE:" + note + "\r\nEND:VCARD";
  SyncOptions small;
  small.max_msg_size = 8192;

  TestClient a = client("dev-a");
  ClientDatabase up("contacts", "cont", "text/x-vcard");
  up.mode = 201;
  std::string luid = up.add(big);
  up.add(make_contact("Small", "Sam", "1"));
  SyncResult r = a.sync({&up}, small);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_GE(r.messages_sent, 12);
  EXPECT_EQ(up.statuses[luid], 201);
  std::vector<ItemRecord> stored = server_items("cont");
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_TRUE(stored[0].data == big || stored[1].data == big) << "stored whole";

  TestClient b = client("dev-b");
  ClientDatabase down("contacts", "cont", "text/x-vcard");
  down.mode = 201;
  r = b.sync({&down}, small);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_LE(b.largest_answer(), 8192u);
  EXPECT_EQ(normalised(down.items), normalised(up.items));
  bool whole = false;
  for (const auto& [id, data] : down.items) whole = whole || data == big;
  EXPECT_TRUE(whole) << "reassembled byte for byte";
}

TEST_F(SyncFlowTest, ObjectSizeLimitsAreKeptBothWays) {
  start({"--max-object", "50000"});
  // Larger than the service takes: refused, whether whole or in chunks.
  TestClient a = client("dev-a");
  ClientDatabase up("contacts", "cont", "text/x-vcard");
  up.mode = 201;
  std::string huge = up.add("BEGIN:VCARD\r\nN:Huge;Harry\r\nNOTE:" + std::string(60000, 'h') + "\r\nEND:VCARD");
  std::string small = up.add(make_contact("Small", "Sue", "1"));
  SyncOptions chunked;
  chunked.max_msg_size = 16384;
  ASSERT_TRUE(a.sync({&up}, chunked).ok);
  EXPECT_EQ(up.statuses[huge], 413);
  EXPECT_EQ(up.statuses[small], 201);
  ASSERT_EQ(server_items("cont").size(), 1u);

  // Larger than the client takes: not sent to it; the rest is.
  std::filesystem::path file = dir_.path() / "big.vcf";
  std::ofstream(file) << "BEGIN:VCARD\r\nN:Big;Bert\r\nNOTE:" << std::string(5000, 'b') << "\r\nEND:VCARD\r\n";
  ASSERT_EQ(run_service_command(dir_.path(), {"items", "import", kAccount, "cont", file.string()}), 0);
  TestClient b = client("dev-b");
  ClientDatabase down("contacts", "cont", "text/x-vcard");
  down.mode = 201;
  SyncOptions limited;
  limited.max_obj_size = 3000;
  ASSERT_TRUE(b.sync({&down}, limited).ok);
  ASSERT_EQ(down.items.size(), 1u);
  EXPECT_NE(down.items.begin()->second.find("Small;Sue"), std::string::npos);
}

TEST_F(SyncFlowTest, TheXmlFormWorksLikeWbxml) {
  TestClient a = client("dev-x", AuthScheme::kMd5, WireFormat::kXml);
  ClientDatabase cal("events", "cal", "text/x-vcalendar");
  cal.mode = 201;
  cal.add(make_event("In XML & <escaped>", "20240105T100000Z"));
  SyncOptions opts;
  opts.send_devinf = true;
  SyncResult r = a.sync({&cal}, opts);
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_EQ(server_items("cal").size(), 1u);
  EXPECT_EQ(server_items("cal")[0].data, cal.items.begin()->second);
  EXPECT_EQ(a.last_answer()->header("Content-Type"), "application/vnd.syncml+xml");
}

}  // namespace
}  // namespace qm::service::test
