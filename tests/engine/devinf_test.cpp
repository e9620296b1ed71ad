#include "devinf.h"

#include <gtest/gtest.h>
#include <stdio.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "devinf_fixture.h"
#include "wbxml.h"
#include "wbxml_dump.h"
#include "wbxml_test_util.h"

using qm::test::bytes;
using qm::test::cat;
using qm::test::hex;
using qm::test::to_hex;
namespace fixture = qm::test::devinf;

namespace {

constexpr char kDevice[] = "IMEI:356938035643809";

struct document_case {
  const char* name;
  std::uint32_t type_bits;
  bytes expected;
};

std::vector<document_case> document_cases() {
  return {
      {"contacts", 1, fixture::contacts_document(kDevice)},
      {"calendar", 2, fixture::events_document(kDevice)},
      {"tasks", 64, fixture::events_document(kDevice)},
      {"calendar and tasks", 2 | 64, fixture::events_document(kDevice)},
      {"contacts, events and messages", 7, fixture::full_document(kDevice)},
      {"messages", 4,
       fixture::document(kDevice, fixture::sms_store(), fixture::vmessage_capabilities())},
      {"contacts and tasks", 1 | 64,
       fixture::document(kDevice, cat({fixture::contacts_store(), fixture::events_store()}),
                         cat({fixture::vcard_capabilities(), fixture::vcalendar_capabilities()}))},
      {"bits that select nothing are ignored", 1 | 8 | 16 | 32 | 128 | 0x80000000u,
       fixture::contacts_document(kDevice)},
  };
}

TEST(DevinfDocumentTest, IsWrittenByteForByte) {
  for (const document_case& c : document_cases()) {
    wsync_buffer document;
    ASSERT_EQ(wsync_build_devinf(document, c.type_bits, kDevice), WSYNC_WRITE_OK) << c.name;
    EXPECT_EQ(to_hex(document), to_hex(c.expected)) << c.name;
  }
}

// The trace of a document, one element a line.
std::string trace_of(const wsync_buffer& document) {
  char* text = nullptr;
  std::size_t size = 0;
  std::FILE* out = open_memstream(&text, &size);
  EXPECT_EQ(wsync_dump_document(document.data, document.length, out, false), WBXML_OK);
  std::fclose(out);
  std::string trace(text, size);
  std::free(text);
  return trace;
}

std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

TEST(DevinfDocumentTest, CalendarAndTasksYieldOneEventsDataStore) {
  struct selection {
    std::uint32_t type_bits;
    std::size_t stores;
    std::size_t events;
    std::size_t vcalendar_types;  // CTType text/x-vcalendar: in Rx-Pref, Tx-Pref and CTCap
  };
  const selection selections[] = {{2, 1, 1, 3}, {64, 1, 1, 3},         {2 | 64, 1, 1, 3},
                                  {7, 3, 1, 3}, {1 | 2 | 64, 2, 1, 3}, {1, 1, 0, 0}};
  for (const selection& s : selections) {
    wsync_buffer document;
    ASSERT_EQ(wsync_build_devinf(document, s.type_bits, kDevice), WSYNC_WRITE_OK);
    const std::string trace = trace_of(document);
    EXPECT_EQ(count_of(trace, "<DataStore>"), s.stores) << s.type_bits;
    EXPECT_EQ(count_of(trace, "<SourceRef>events</SourceRef>"), s.events) << s.type_bits;
    EXPECT_EQ(count_of(trace, "<CTType>text/x-vcalendar</CTType>"), s.vcalendar_types)
        << s.type_bits;
    EXPECT_EQ(count_of(trace, "<CTCap>"), 1u) << s.type_bits;
  }
}

TEST(DevinfDocumentTest, DeviceIdIsTheRunsOwn) {
  wsync_buffer document;
  ASSERT_EQ(wsync_build_devinf(document, 1, "dev-7"), WSYNC_WRITE_OK);
  EXPECT_EQ(to_hex(document), to_hex(fixture::contacts_document("dev-7")));
}

TEST(DevinfDocumentTest, StartsInA2048ByteBufferAndGrowsWhenNeeded) {
  wsync_buffer full;
  ASSERT_EQ(wsync_build_devinf(full, 7, kDevice), WSYNC_WRITE_OK);
  EXPECT_EQ(full.length, fixture::full_document(kDevice).size());
  EXPECT_LT(full.length, WSYNC_DEVINF_DOCUMENT_CAPACITY);
  EXPECT_EQ(full.capacity, WSYNC_DEVINF_DOCUMENT_CAPACITY);

  // A long device id takes the document past the first 2048 bytes.
  const std::string long_id(3000, 'd');
  wsync_buffer grown;
  ASSERT_EQ(wsync_build_devinf(grown, 7, long_id), WSYNC_WRITE_OK);
  EXPECT_GT(grown.capacity, WSYNC_DEVINF_DOCUMENT_CAPACITY);
  EXPECT_EQ(to_hex(grown), to_hex(fixture::full_document(long_id)));
}

TEST(DevinfDocumentTest, MemoryExhaustionIsResult6AndReleasesTheBuffer) {
  // No room for the 2048 bytes to start with.
  wsync_buffer none;
  none.max_capacity = WSYNC_DEVINF_DOCUMENT_CAPACITY - 1;
  EXPECT_EQ(wsync_build_devinf(none, 1, kDevice), WSYNC_WRITE_NO_MEMORY);
  EXPECT_EQ(none.data, nullptr);
  EXPECT_EQ(none.length, 0u);

  // Room to start, none to grow past it.
  wsync_buffer fixed;
  fixed.max_capacity = WSYNC_DEVINF_DOCUMENT_CAPACITY;
  EXPECT_EQ(wsync_build_devinf(fixed, 7, std::string(3000, 'd')), WSYNC_WRITE_NO_MEMORY);
  EXPECT_EQ(fixed.data, nullptr);
  EXPECT_EQ(fixed.length, 0u);
  EXPECT_EQ(fixed.capacity, 0u);
}

wsync_builder builder_with(std::uint32_t capacity, std::uint32_t used) {
  wsync_builder builder;
  builder.device_id = kDevice;
  EXPECT_EQ(builder.output.create(capacity), WSYNC_WRITE_OK);
  builder.output.length = used;
  return builder;
}

TEST(DevinfDataTest, WritesTheDocumentAsOpaqueData) {
  wsync_builder builder = builder_with(WSYNC_MESSAGE_INITIAL_CAPACITY, 3);
  ASSERT_EQ(wsync_write_devinf(builder, 2 | 64), WSYNC_WRITE_OK);
  const bytes document = fixture::events_document(kDevice);
  ASSERT_LT(document.size(), 0x4000u);  // a two-byte length
  const bytes expected = cat({hex("4F C3"),
                              bytes{static_cast<unsigned char>(0x80 | document.size() >> 7),
                                    static_cast<unsigned char>(document.size() & 0x7F)},
                              document, hex("01")});
  EXPECT_EQ(to_hex(builder.output.data + 3, builder.output.length - 3), to_hex(expected));
}

TEST(DevinfDataTest, GrowsTheMessageIn2000ByteStepsBeforeCopying) {
  // The full document fits in the 2000 bytes kept free; one with a long
  // device id needs its own length and 7 bytes.
  const std::string long_id(2500, 'd');
  wsync_buffer large;
  ASSERT_EQ(wsync_build_devinf(large, 1, long_id), WSYNC_WRITE_OK);
  const std::uint32_t needed = large.length + WSYNC_DEVINF_DATA_OVERHEAD;
  ASSERT_GT(needed, WSYNC_RESERVE_DEVINF);
  ASSERT_LT(needed, 2 * WSYNC_RESERVE_DEVINF);
  ASSERT_LT(fixture::full_document(kDevice).size() + WSYNC_DEVINF_DATA_OVERHEAD,
            WSYNC_RESERVE_DEVINF);

  struct growth {
    const char* name;
    std::string device_id;
    std::uint32_t free;
    std::uint32_t grown_by;
  };
  const growth cases[] = {
      {"2000 bytes free", kDevice, WSYNC_RESERVE_DEVINF, 0},
      {"1999 bytes free", kDevice, WSYNC_RESERVE_DEVINF - 1, WSYNC_RESERVE_DEVINF},
      {"nothing free", kDevice, 0, WSYNC_RESERVE_DEVINF},
      {"room for a large document and 7 bytes", long_id, needed, 0},
      {"one byte short", long_id, needed - 1, WSYNC_RESERVE_DEVINF},
      {"nothing free for a large document", long_id, 0, 2 * WSYNC_RESERVE_DEVINF},
  };
  for (const growth& c : cases) {
    const std::uint32_t capacity = 9000;
    wsync_builder builder = builder_with(capacity, capacity - c.free);
    builder.device_id = c.device_id;
    const std::uint8_t* before = builder.output.data;
    ASSERT_EQ(wsync_write_devinf(builder, c.device_id == kDevice ? 7 : 1), WSYNC_WRITE_OK)
        << c.name;
    EXPECT_EQ(builder.output.capacity, capacity + c.grown_by) << c.name;
    if (c.grown_by == 0) {
      EXPECT_EQ(builder.output.data, before) << c.name;
    }
  }
}

TEST(DevinfDataTest, MemoryExhaustionLeavesTheMessageAsItWas) {
  const std::uint32_t limits[] = {64, 100, 2063};  // 2000 more bytes would be 2064
  for (std::uint32_t limit : limits) {
    wsync_builder builder = builder_with(64, 10);
    builder.output.max_capacity = limit;
    EXPECT_EQ(wsync_write_devinf(builder, 7), WSYNC_WRITE_NO_MEMORY) << limit;
    EXPECT_EQ(builder.output.length, 10u) << limit;
  }
}

}  // namespace
