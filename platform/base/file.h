// Whole files. Reading resolves the name case-insensitively first; saving writes a temporary
// file in the same folder and renames it over the old one only when every write and the close
// succeeded, so a failed save leaves the old file as it was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace plat {

// Reads the whole file; `out` holds exactly the bytes read. False when it cannot be opened or
// read; `error` then takes the system's reason (an errno value: ENOENT for a missing file,
// EACCES for one the user may not read or inside a folder the user may not enter, EISDIR for
// a folder, ENOTDIR when a component of the path is a file).
bool ReadWholeFile(const std::string& path, std::vector<std::uint8_t>& out, int* error = nullptr);
// As ReadWholeFile, but at most `maxBytes` from the start (a format's header).
bool ReadFileStart(const std::string& path, std::size_t maxBytes, std::vector<std::uint8_t>& out,
                   int* error = nullptr);

// The system's text for an errno value, for log lines ("Permission denied").
std::string ErrorText(int error);

// A save in progress. Writes go to a temporary file; Commit() makes them the file.
// Destroyed without a successful Commit(), the temporary file is removed and the old file stays.
class AtomicFile {
public:
    AtomicFile() = default;
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    bool Open(const std::string& path);
    bool Write(const void* data, std::size_t size);
    // Moves the write position (SEEK_SET, SEEK_CUR or SEEK_END) for writers that patch what they
    // wrote earlier; the new position, or -1 (the save then fails).
    std::int64_t Seek(std::int64_t offset, int whence);
    // Flushes, closes and renames; false when anything on the way failed (the old file is kept).
    bool Commit();
    bool Failed() const { return failed_; }

private:
    void Discard();

    std::string path_;
    std::string tempPath_;
    int fd_ = -1;
    bool failed_ = false;
};

// Saves bytes as the whole file through AtomicFile.
bool SaveWholeFile(const std::string& path, const void* data, std::size_t size);

}  // namespace plat
