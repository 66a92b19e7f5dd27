// FileDescriptor: an open POSIX file descriptor, closed when it goes; and
// writeAll(), which writes every byte of a text to one.
//
//   FileDescriptor out(::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
//   if (out.get() < 0 || !writeAll(out.get(), bytes) || ::fsync(out.get()) != 0 || !out.close())
//       return std::strerror(errno);
#pragma once

#include <string_view>
#include <utility>

namespace scourlet {

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor();

    int get() const { return fd_; }
    // Closes now and reports whether the close succeeded (a failed close can
    // mean lost data on some file systems); errno says why when it did not.
    bool close();

private:
    int fd_;
};

// Writes all of `bytes` to `fd`, going on after interrupted and short
// writes. False on the first failing write, with errno saying why.
bool writeAll(int fd, std::string_view bytes);

}  // namespace scourlet
