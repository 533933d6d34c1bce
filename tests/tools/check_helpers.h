#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

namespace vornik::test {

// The problems a check found, kept a few at a time: one broken run can break thousands of files alike.
class Problems {
public:
    void Add(std::string what);
    bool Empty() const { return count_ == 0; }
    friend std::ostream& operator<<(std::ostream& out, const Problems& problems);

private:
    std::vector<std::string> items_;
    std::size_t count_ = 0;
};

// Bytes shown in a failure message, at most `limit` of them: quoted, with line ends and bytes beyond
// printable ASCII visible, and how many there are.
std::string Shown(const std::string& bytes, std::size_t limit = 120);

}  // namespace vornik::test
