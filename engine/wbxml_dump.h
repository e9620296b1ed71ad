#pragma once

// Prints the diagnostic trace of a whole WBXML document: a DevInf document
// (chosen by its public id) through the reader, anything else through the
// SyncML walker. A failure is reported with the reader's result.

#include <cstddef>
#include <cstdio>

// Returns the reader's result (0 on success).
int wsync_dump_document(const unsigned char* data, std::size_t size, std::FILE* out,
                        bool show_credentials);
