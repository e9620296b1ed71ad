// The command line of qm_mailstore.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mailstore_options.h"

namespace {

TEST(MailstoreOptions, AcceptsEachCommandWithItsArguments) {
  struct Case {
    std::vector<std::string> args;
    std::string command, kind, profile;
    size_t arguments;
  };
  const Case cases[] = {
      {{"list", "contacts"}, "list", "contacts", "", 0},
      {{"--profile", "/tmp/p.db", "list", "outbox"}, "list", "outbox", "/tmp/p.db", 0},
      {{"show", "00AB"}, "show", "", "", 1},
      {{"import", "calendar", "a.vcs", "b.ics"}, "import", "calendar", "", 2},
      {{"export", "tasks", "out"}, "export", "tasks", "", 1},
      {{"edit", "00AB", "Subject=Hello", "Body=a=b"}, "edit", "", "", 3},
      {{"delete", "00AB", "00CD"}, "delete", "", "", 2},
      {{"clear", "tasks"}, "clear", "tasks", "", 0},
  };
  for (const Case& c : cases) {
    mailstore_options options;
    std::string error;
    ASSERT_TRUE(parse_mailstore_options(c.args, &options, &error)) << c.args[0] << ": " << error;
    EXPECT_EQ(options.command, c.command);
    EXPECT_EQ(options.kind, c.kind);
    EXPECT_EQ(options.profile, c.profile);
    EXPECT_EQ(options.arguments.size(), c.arguments) << c.args[0];
  }
}

TEST(MailstoreOptions, RefusesWhatItCannotDo) {
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"--profile"},
      {"--verbose", "list", "contacts"},
      {"list"},
      {"list", "notes"},
      {"import", "outbox", "a.vcf"},
      {"import", "contacts"},
      {"export", "contacts"},
      {"clear", "contacts", "extra"},
      {"show"},
      {"show", "a", "b"},
      {"edit", "00AB"},
      {"edit", "00AB", "NoEquals"},
      {"edit", "00AB", "=value"},
      {"delete"},
      {"frobnicate"},
  };
  for (const auto& args : cases) {
    mailstore_options options;
    std::string error;
    EXPECT_FALSE(parse_mailstore_options(args, &options, &error)) << (args.empty() ? "(none)" : args[0]);
    EXPECT_FALSE(error.empty());
  }
}

}  // namespace
