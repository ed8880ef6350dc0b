// Files the engine writes (exports, report definitions): written under a
// temporary name beside the destination and renamed over it only when
// every byte reached the disk, so a failed write (a full disk) never leaves
// a half-written file that looks complete.  Files are created with the
// user's permissions (the process's umask), through the platform's file
// interface so tests can make writes fail.
#pragma once
#include "platform/file.h"

#include <memory>
#include <string>
#include <string_view>

namespace zvk::prneng {

// The file system the engine writes through (the host's unless a test
// set another; null restores the host's).
FileSystem& engine_file_system();
void set_engine_file_system(FileSystem* fs);

class OutputFile {
public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();  // abandons a file not committed

    // False with *error when the temporary file cannot be created.
    bool open(const std::string& path, std::string* error);
    // Buffered; false once a write failed (the file is then abandoned).
    bool write(std::string_view bytes);
    // Flushes, syncs, closes and renames over the destination.
    bool commit(std::string* error);
    void abandon();
    const std::string& error() const { return error_; }

private:
    bool flush();
    std::unique_ptr<File> file_;
    std::string path_, temp_, buffer_, error_;
    uint64_t offset_ = 0;
    bool failed_ = false;
};

}  // namespace zvk::prneng
