/*
 * Reads files into memory and replaces files through a temporary one. Both read functions share
 * one loop and differ only in the byte limit. A save runs Open, then Write and Seek as needed,
 * then Commit; a failure in one of them sets a flag that makes the later steps fail too, so a
 * writer may check just the result of Commit. The descriptor and temporary name held by the object
 * tell Discard what is left to clean up.
 */
#include "platform/base/file.h"

#include "platform/base/path.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {

namespace {

// `error` is written only on failure, so a caller's value stays untouched after success. A failed
// read leaves `out` empty, even when part of the file had arrived.
bool ReadUpTo(const std::string& path, std::size_t maxBytes, std::vector<std::uint8_t>& out, int* error) {
    out.clear();
    auto fail = [&](int code) {
        if (error) *error = code;
        out.clear();
        return false;
    };
    if (path.empty()) return fail(ENOENT);
    std::string resolved = ResolvePath(path);
    int fd = open(resolved.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fail(errno);
    struct stat st;
    // Opening a folder read-only succeeds, so the type is checked here to report EISDIR. The code
    // is kept in a variable because close() may change errno.
    const int code = fstat(fd, &st) != 0 ? errno : S_ISDIR(st.st_mode) ? EISDIR : 0;
    if (code != 0) {
        close(fd);
        return fail(code);
    }
    if (st.st_size > 0) out.reserve(std::min(static_cast<std::size_t>(st.st_size), maxBytes));
    // Read to the end rather than trusting the size: the file may change under us.
    std::uint8_t buffer[65536];
    while (out.size() < maxBytes) {
        // The smaller of buffer and remaining room keeps the limit exact: with maxBytes 100000, a
        // full first read takes 65536 bytes and the next asks for 34464.
        ssize_t n = read(fd, buffer, std::min(sizeof(buffer), maxBytes - out.size()));
        if (n < 0) {
            if (errno == EINTR) continue;
            const int code = errno;
            close(fd);
            return fail(code);
        }
        if (n == 0) break;
        out.insert(out.end(), buffer, buffer + n);
    }
    close(fd);
    return true;
}

}  // namespace

bool ReadWholeFile(const std::string& path, std::vector<std::uint8_t>& out, int* error) {
    return ReadUpTo(path, static_cast<std::size_t>(-1), out, error);
}

bool ReadFileStart(const std::string& path, std::size_t maxBytes, std::vector<std::uint8_t>& out, int* error) {
    return ReadUpTo(path, maxBytes, out, error);
}

std::string ErrorText(int error) {
    char buffer[256];
    // The GNU form returns the text, which need not be in the buffer.
    return strerror_r(error, buffer, sizeof buffer);
}

AtomicFile::~AtomicFile() {
    Discard();
}

// Works in any state and may be repeated. After a successful Commit() both members are already
// reset, so the destructor removes nothing.
void AtomicFile::Discard() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    if (!tempPath_.empty()) unlink(tempPath_.c_str());
    tempPath_.clear();
}

bool AtomicFile::Open(const std::string& path) {
    Discard();
    failed_ = false;
    path_ = ResolvePath(path);
    std::string folder = PathFolder(path_);
    std::string name = PathFileName(path_);
    // The temporary file sits beside the target because rename() cannot cross file systems:
    // "a/b.txt" gives the pattern "a/.b.txt.save-XXXXXX".
    std::string pattern = (folder.empty() ? std::string() : folder + "/") + "." + name + ".save-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back(0);
    fd_ = mkstemp(buffer.data());
    if (fd_ < 0) {
        failed_ = true;
        return false;
    }
    tempPath_ = buffer.data();
    // Keep the old file's permissions; a new file gets the usual ones.
    struct stat st;
    mode_t mode;
    if (stat(path_.c_str(), &st) == 0) {
        mode = st.st_mode & 07777;
    } else {
        // The mask can only be read by setting it, so the second call puts it back. A mask of 022
        // gives 0666 & ~022 = 0644.
        mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    // mkstemp() creates the file for its owner only; without this the saved file would keep those
    // narrow permissions.
    fchmod(fd_, mode);
    return true;
}

bool AtomicFile::Write(const void* data, std::size_t size) {
    if (fd_ < 0 || failed_) {
        failed_ = true;
        return false;
    }
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        // write() may take fewer bytes than asked, so the loop moves on by what was taken.
        ssize_t n = write(fd_, p, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            failed_ = true;
            return false;
        }
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

std::int64_t AtomicFile::Seek(std::int64_t offset, int whence) {
    if (fd_ < 0 || failed_) {
        failed_ = true;
        return -1;
    }
    off_t at = lseek(fd_, static_cast<off_t>(offset), whence);
    if (at < 0) {
        failed_ = true;
        return -1;
    }
    return static_cast<std::int64_t>(at);
}

bool AtomicFile::Commit() {
    if (fd_ < 0 || failed_) {
        Discard();
        return false;
    }
    bool ok = fsync(fd_) == 0;
    // close() stands first so that it runs even when fsync() failed.
    ok = (close(fd_) == 0) && ok;
    // Reset before a possible Discard(), which would otherwise close the same number twice.
    fd_ = -1;
    if (ok) ok = rename(tempPath_.c_str(), path_.c_str()) == 0;
    if (ok) {
        tempPath_.clear();
    } else {
        failed_ = true;
        Discard();
    }
    return ok;
}

bool SaveWholeFile(const std::string& path, const void* data, std::size_t size) {
    AtomicFile file;
    return file.Open(path) && file.Write(data, size) && file.Commit();
}

}  // namespace plat
