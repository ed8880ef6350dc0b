// The process-wide custom storage of MWAPI: one open storage file (or one
// in memory for the empty name) of named elements, streams and storages,
// with one enumeration of the names at its top.  Hosted controls keep their
// state in such files; M code opens, lists, copies and deletes elements.
//
// The file, little-endian:
//   offset  size  meaning
//   0       8     "ZVKSTG1" and a zero byte
//   8       4     element count
//   12      ...   the elements, each:
//                   1  kind: 1 a stream, 2 a storage
//                   2  name length, 1..255
//                   n  the name
//                   4  data length
//                   d  a stream's bytes, or a storage's own count and
//                      elements (without the first 8 bytes)
// A file whose lengths do not fit it, or that has another beginning, is not
// a storage (11).  Names compare byte for byte.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace zvk {

// 0, or the host error number of the file, or 11 for a file that is not a
// storage, or 1.  Each closes the storage open before.
//   create: a new, empty storage (an existing file is replaced), read and
//   write; open: an existing one for reading and writing; open_read: for
//   reading only.  The file is locked against other processes while open.
int custom_storage_create(std::string_view file);
int custom_storage_open(std::string_view file, bool read_only);
void custom_storage_close();
// 0 done, 1 failed (no storage, no such element, read only, not written).
int custom_storage_delete(std::string_view element);
// 0 when the element is a stream, else 1.
int custom_storage_is_stream(std::string_view element);
// Copies the element into another storage file (made when missing) under a
// new name, replacing one of that name: 0, or 1.
int custom_storage_copy_to(std::string_view element, std::string_view file, std::string_view new_name);
// -1 when an enumeration of the top's names started (a storage is open),
// else 0; then each name, and the empty text at the end.
int custom_storage_enum_start();
std::string custom_storage_enum_next();

// The image of a storage holding the given streams (tests, and the
// storages made by copying).
std::string custom_storage_image(const std::string* names, const std::string* bytes, int count);

}  // namespace zvk
