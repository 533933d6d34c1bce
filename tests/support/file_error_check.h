#pragma once

#include "platform/file_error.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

namespace vornik::test {

// Whether `step` fails with the FileError of `kind`, naming `fileName` when one is given. When it does not,
// the result says what happened instead, so that one line checks what a try/catch block would:
//   EXPECT_TRUE(FailsWith([] { EraseFile("missing.txt"); }, FileErrorKind::MissingFile));
inline ::testing::AssertionResult FailsWith(const std::function<void()>& step, platform::FileErrorKind kind,
                                            const std::optional<std::string>& fileName = std::nullopt) {
    try {
        step();
    } catch (const platform::FileError& error) {
        if (error.kind() != kind) {
            return ::testing::AssertionFailure() << "failed with kind " << static_cast<int>(error.kind())
                                                 << " instead of " << static_cast<int>(kind) << ": " << error.what();
        }
        if (fileName && error.fileName() != *fileName) {
            return ::testing::AssertionFailure() << "the failure names '" << error.fileName() << "', not '"
                                                 << *fileName << "'";
        }
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "the step did not fail";
}

}  // namespace vornik::test
