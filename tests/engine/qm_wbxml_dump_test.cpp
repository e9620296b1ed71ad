#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>

#include "syncml_builder.h"
#include "syncml_test_doc.h"
#include "temp_dir.h"
#include "tool_runner.h"
#include "wbxml_dump.h"
#include "wsync_auth.h"
#include "wsync_debug.h"

using qm::test::syncml_doc;

namespace {

namespace fs = std::filesystem;

std::string contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void write(const fs::path& path, const void* data, std::size_t size) {
  std::ofstream out(path, std::ios::binary);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
}

wsync_builder message_with_cred() {
  wsync_builder b;
  b.server_url = "http://srv/sync";
  b.device_id = "IMEI:1";
  const wsync_cred_out cred{AUTH_BASIC, "c2VjcmV0"};
  EXPECT_EQ(wsync_write_document_start(b), 0);
  EXPECT_EQ(wsync_write_syncml_start(b), 0);
  EXPECT_EQ(wsync_write_sync_hdr(b, "bob", &cred), 0);
  EXPECT_EQ(wsync_write_body_start(b), 0);
  EXPECT_EQ(wsync_write_final(b), 0);
  EXPECT_EQ(wsync_write_message_end(b), 0);
  return b;
}

struct run_result {
  int status;
  std::string out;
  std::string err;
};

class WbxmlDumpToolTest : public testing::Test {
 protected:
  run_result run(const std::vector<std::string>& arguments) {
    const std::string tool = (qm::test::BinDir() / "qm_wbxml_dump").string();
    const int status =
        qm::test::run_program(tool, arguments, (dir_ / "out").string(), (dir_ / "err").string());
    return {status, contents(dir_ / "out"), contents(dir_ / "err")};
  }
  std::string file(const std::string& name, const void* data, std::size_t size) {
    write(dir_ / name, data, size);
    return (dir_ / name).string();
  }
  qm::test::TempDir dir_;
};

TEST_F(WbxmlDumpToolTest, TracesASyncmlMessageWithTheCredentialMasked) {
  const wsync_builder message = message_with_cred();
  const std::string path = file("m.wbxml", message.output.data, message.output.length);
  const run_result masked = run({path});
  EXPECT_EQ(masked.status, 0) << masked.err;
  EXPECT_NE(masked.out.find("      <Data>***</Data>\n"), std::string::npos) << masked.out;
  EXPECT_EQ(masked.out.find("c2VjcmV0"), std::string::npos);
  EXPECT_NE(masked.out.find("    <Final/>\n"), std::string::npos);

  const run_result shown = run({"--show-credentials", path});
  EXPECT_EQ(shown.status, 0);
  EXPECT_NE(shown.out.find("<Data>c2VjcmV0</Data>"), std::string::npos) << shown.out;
}

TEST_F(WbxmlDumpToolTest, TracesADevInfDocument) {
  wsync_builder b;
  syncml_doc d(b);
  d.header(WBXML_PUBLIC_ID_DEVINF_1_1).open(devinf_tag::DevInf).text(devinf_tag::Man, "maker");
  d.empty(devinf_tag::SupportLargeObjs).end();
  const run_result result = run({file("devinf.wbxml", b.output.data, b.output.length)});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "<DevInf>\n  <Man>maker</Man>\n  <SupportLargeObjs/>\n</DevInf>\n");
}

TEST_F(WbxmlDumpToolTest, ReportsTheReaderResultOfBadFiles) {
  struct bad {
    const char* name;
    std::string data;
    const char* report;
  };
  const bad cases[] = {
      {"empty", "", "WBXML result 19 at byte 0\n"},
      {"xml", "<?xml version=\"1.0\"?>", "WBXML result 16 at byte 0\n"},
      {"charset", std::string("\x02\x9F\x53\x04\x00\x6D\x01", 7), "WBXML result 18 at byte 0\n"},
      {"trailing", std::string("\x02\x9F\x53\x6A\x00\x6D\x01\x00", 8),
       "<SyncML></SyncML>\nWBXML result 21 at byte 7\n"},
  };
  for (const bad& c : cases) {
    const run_result result = run({file(c.name, c.data.data(), c.data.size())});
    EXPECT_EQ(result.status, 1) << c.name;
    EXPECT_EQ(result.out, c.report) << c.name;
  }
}

TEST_F(WbxmlDumpToolTest, SeveralFilesAndUsageErrors) {
  const wsync_builder message = message_with_cred();
  const std::string good = file("good", message.output.data, message.output.length);
  const std::string empty = file("empty", "", 0);
  const run_result both = run({good, empty});
  EXPECT_EQ(both.status, 1);
  EXPECT_EQ(both.out.find("== " + good + "\n<SyncML>"), 0u) << both.out;
  EXPECT_NE(both.out.find("== " + empty + "\nWBXML result 19"), std::string::npos);

  EXPECT_EQ(run({}).status, 2);
  EXPECT_EQ(run({"--bogus", good}).status, 2);
  const run_result missing = run({(dir_ / "missing").string()});
  EXPECT_EQ(missing.status, 2);
  EXPECT_NE(missing.err.find("cannot read"), std::string::npos);
}

TEST_F(WbxmlDumpToolTest, TracesEveryRecordOfAMessageDump) {
  setenv("QM_SYNC_DEBUG", "1", 1);
  const wsync_builder message = message_with_cred();
  const fs::path dump = dir_ / "debug.wbxml";
  {
    wsync_debug_file debug;
    ASSERT_TRUE(debug.open(dump.c_str()));
    debug.append(message.output.data, message.output.length);
    debug.append(reinterpret_cast<const unsigned char*>("\x02"), 1);
  }
  unsetenv("QM_SYNC_DEBUG");
  const run_result result = run({"--records", dump.string()});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out.find("-- record 0 (" + std::to_string(message.output.length) +
                            " bytes)\n<SyncML>"),
            0u)
      << result.out;
  EXPECT_NE(result.out.find("-- record 1 (1 bytes)\nWBXML result 19 at byte 0\n"),
            std::string::npos)
      << result.out;

  // Read as one document, the dump fails with a hint at --records; a
  // document that does not decode gets no such hint.
  const run_result plain = run({dump.string()});
  EXPECT_EQ(plain.status, 1);
  EXPECT_NE(plain.err.find(dump.string() + " looks like a message dump (debug.wbxml); read it with --records"),
            std::string::npos)
      << plain.err;
  const run_result broken = run({file("broken", "\x02\x9F\x53", 3)});
  EXPECT_EQ(broken.status, 1);
  EXPECT_EQ(broken.err.find("--records"), std::string::npos) << broken.err;
}

TEST(WbxmlDumpTest, AnyBytesAreTracedWithoutHarm) {
  // Every prefix of a real message, and random changes of it, go through the
  // reader, the walker and the trace (the sanitizer build checks the memory).
  const wsync_builder message = message_with_cred();
  const std::string original(reinterpret_cast<const char*>(message.output.data),
                             message.output.length);
  std::FILE* sink = std::fopen("/dev/null", "w");
  ASSERT_NE(sink, nullptr);
  int decoded = 0;
  for (std::size_t length = 0; length <= original.size(); ++length) {
    const int result = wsync_dump_document(reinterpret_cast<const unsigned char*>(original.data()),
                                           length, sink, false);
    EXPECT_TRUE(result == 0 || (result >= 16 && result <= 21)) << result;
    if (result == 0) ++decoded;
  }
  EXPECT_EQ(decoded, 1);  // only the whole message
  std::mt19937 random(7);
  for (int round = 0; round < 2000; ++round) {
    std::string changed = original;
    const int changes = 1 + static_cast<int>(random() % 4);
    for (int i = 0; i < changes; ++i)
      changed[random() % changed.size()] = static_cast<char>(random() % 256);
    const int result = wsync_dump_document(reinterpret_cast<const unsigned char*>(changed.data()),
                                           changed.size(), sink, false);
    EXPECT_TRUE(result == 0 || (result >= 16 && result <= 21)) << result;
  }
  std::fclose(sink);
}

}  // namespace
