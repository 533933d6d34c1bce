/*
 * Fixture for dispatch tests. SetUp builds on the start-directory fixture, makes an outbox folder
 * holding its outbox.$$$ marker, points the settings at it as station PC01, and fixes the clock
 * and the locale formats.
 */
#pragma once

#include "dispatch/outbox.h"
#include "platform/clock.h"
#include "support/start_dir.h"

#include <filesystem>

namespace vornik::dispatch {

// A start directory with a ready outbox "out", a fixed clock (15 March 2024, 9:05:07) and fixed formats.
class DispatchTest : public test::StartDirTest {
protected:
    void SetUp() override {
        StartDirTest::SetUp();
        std::filesystem::create_directory("out");
        WriteBytes("out/outbox.$$$", "");
        settings_.OutboxDir = "out\\";
        settings_.StationName = "PC01";
        settings_.StartDir = dir_;
        // The clock reads now_ on each call, so a test may move time by changing now_.
        platform::SetClockForTesting([this] { return now_; });
        platform::SetLocaleFormatsForTesting(platform::LocaleFormats{"yyyy.MM.dd.", "h:mm:ss", "de.", "du."});
    }

    std::vector<std::string> OutboxFiles() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator("out")) {
            std::string name = entry.path().filename().string();
            // Only .txt names count, which leaves the marker out; they are sorted so whole lists
            // can be compared.
            if (name.size() > 4 && name.substr(name.size() - 4) == ".txt") names.push_back(name);
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    DispatchSettings settings_;
    platform::DateTime now_{2024, 3, 15, 9, 5, 7};
    static constexpr const char* kLog = "sent20240315.txt";
};

}  // namespace vornik::dispatch
