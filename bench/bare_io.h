#pragma once

// What the bare loops of the comparisons read files with: no more than any program reading a whole file of
// lines cannot do without.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vornik::bench {

// Ends the benchmark: a bare loop that cannot do its job has nothing to compare.
[[noreturn]] inline void Fail(const char* what) {
    std::fprintf(stderr, "%s: %s\n", what, std::strerror(errno));
    std::exit(1);
}

// A buffer that grows without writing anything into its new bytes: a bare loop never pays for a zero-fill.
struct ReadBuffer {
    std::unique_ptr<char[]> bytes;
    std::size_t capacity = 0;
    char* data() noexcept { return bytes.get(); }
};

// A whole-file read: open, size, one read, close. `buffer` may be kept from file to file; gives the file's size.
inline std::size_t ReadWhole(const char* path, ReadBuffer& buffer) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) Fail(path);
    struct stat st {};
    if (::fstat(fd, &st) != 0) Fail("fstat");
    const auto size = static_cast<std::size_t>(st.st_size);
    if (buffer.capacity < size) {
        buffer.bytes.reset(new char[size]);
        buffer.capacity = size;
    }
    for (std::size_t done = 0; done < size;) {
        const ssize_t n = ::read(fd, buffer.data() + done, size - done);
        if (n <= 0) Fail("read");
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return size;
}

// Calls `line` for each line of `bytes` (LF or CR LF ends it; the files here hold no lone CR nor Ctrl-Z).
template <typename Line>
void ForEachLine(const char* bytes, std::size_t size, Line&& line) {
    for (std::size_t pos = 0; pos < size;) {
        const void* lf = std::memchr(bytes + pos, '\n', size - pos);
        const std::size_t end = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - bytes) : size;
        std::size_t last = end;
        if (last > pos && bytes[last - 1] == '\r') --last;
        line(std::string_view(bytes + pos, last - pos));
        pos = end + 1;
    }
}

}  // namespace vornik::bench
