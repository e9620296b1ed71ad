// qm_wbxml_dump: prints the diagnostic trace of WBXML SyncML or DevInf
// documents, and the reader's result when a document cannot be read.
//
//   qm_wbxml_dump [--show-credentials] [--records] FILE...
//
// The Data of a Cred prints as *** unless --show-credentials is given.
// --records reads each FILE as a message dump ("debug.wbxml": records of a
// 6-byte length prefix and the message bytes) and traces every record.
// Exit status: 0 when every document was read, 1 when one could not be
// decoded, 2 on a usage error or a file that cannot be read.

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "wbxml.h"
#include "wbxml_dump.h"

namespace {

bool read_file(const char* path, std::vector<unsigned char>& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// Reads the length of a dump record: a multi-byte integer padded to 6 bytes.
bool record_length(const unsigned char* prefix, std::uint32_t& length) {
  std::uint64_t value = 0;
  for (int i = 0; i < WBXML_MB_U_INT32_MAX_BYTES; ++i) {
    value = (value << 7) | (prefix[i] & 0x7F);
    if ((prefix[i] & 0x80) == 0) {
      if (value > 0xFFFFFFFFu) return false;
      length = static_cast<std::uint32_t>(value);
      return true;
    }
  }
  return false;
}

int dump_records(const std::vector<unsigned char>& bytes, bool show_credentials) {
  int status = 0;
  std::size_t pos = 0;
  int index = 0;
  while (pos < bytes.size()) {
    std::uint32_t length = 0;
    if (bytes.size() - pos < 6 || !record_length(bytes.data() + pos, length) ||
        length > bytes.size() - pos - 6) {
      std::printf("record %d: bad length prefix at byte %zu\n", index, pos);
      return 1;
    }
    pos += 6;
    std::printf("-- record %d (%u bytes)\n", index, length);
    if (wsync_dump_document(bytes.data() + pos, length, stdout, show_credentials) != 0) status = 1;
    pos += length;
    ++index;
  }
  return status;
}

// A message dump starts with a padded length prefix that fits the file,
// followed by a WBXML version byte; a document starts with the version.
bool looks_like_record_dump(const std::vector<unsigned char>& bytes) {
  std::uint32_t length = 0;
  return bytes.size() > 7 && record_length(bytes.data(), length) && length > 0 &&
         length <= bytes.size() - 6 && bytes[6] >= 0x01 && bytes[6] <= 0x03;
}

void usage() {
  std::fprintf(stderr, "usage: qm_wbxml_dump [--show-credentials] [--records] FILE...\n");
}

}  // namespace

int main(int argc, char** argv) {
  bool show_credentials = false;
  bool records = false;
  std::vector<const char*> files;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--show-credentials") == 0) {
      show_credentials = true;
    } else if (std::strcmp(argv[i], "--records") == 0) {
      records = true;
    } else if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      usage();
      return 0;
    } else if (argv[i][0] == '-' && argv[i][1] == '-') {
      usage();
      return 2;
    } else {
      files.push_back(argv[i]);
    }
  }
  if (files.empty()) {
    usage();
    return 2;
  }

  int status = 0;
  for (const char* path : files) {
    std::vector<unsigned char> bytes;
    if (!read_file(path, bytes)) {
      std::fprintf(stderr, "qm_wbxml_dump: cannot read %s\n", path);
      status = 2;
      continue;
    }
    if (files.size() > 1) std::printf("== %s\n", path);
    const int result =
        records ? dump_records(bytes, show_credentials)
                : wsync_dump_document(bytes.data(), bytes.size(), stdout, show_credentials);
    if (result != 0 && !records && looks_like_record_dump(bytes)) {
      std::fprintf(stderr,
                   "qm_wbxml_dump: %s looks like a message dump (debug.wbxml); read it with "
                   "--records\n",
                   path);
    }
    if (result != 0 && status == 0) status = 1;
  }
  std::fflush(stdout);
  return status;
}
