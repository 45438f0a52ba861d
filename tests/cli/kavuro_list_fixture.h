// kavuro-list run in the test's process (or, where signals, terminals and the locale of a
// process matter, as a child process) against the loopback playlist service, with a
// folder of its own for the files it writes: the fixture of the CLI's tests.
#pragma once

#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "in_process_run.h"
#include "support/child_process.h"
#include "support/environment.h"
#include "support/loopback_http_server.h"
#include "support/playlist_answer.h"
#include "support/temp_folder.h"

namespace kavuro {

inline constexpr std::string_view kPlaylistTarget = "/fcg-bin/cgi_playlist_xml.fcg?uin=";
// The window's closing status text of a listed number, as json's "status" keeps it.
inline const std::string kDone = "获取完成!!空间音乐总数:";
// The same on an English locale's status line.
inline const std::string kListed = " listed, songs in all: ";

using test::ChildProcess;
using test::ChildResult;

class KavuroListTest : public testing::Test {
protected:
    void SetUp() override {
        test::KeepProxiesAway();
        // kavuro-list speaks the user's language: these tests read its English.
        test::SetEnvironment("LC_ALL", "C.UTF-8");
        test::UnsetEnvironment("LANGUAGE");
        server.SetAnswer(std::string(kPlaylistTarget) + "11111",
                         test::Status(200, test::PlaylistAnswer(test::ThreeSongs())));
        server.SetAnswer(std::string(kPlaylistTarget) + "22222",
                         test::Status(200, test::PlaylistAnswer({{"s", "n", "http://x/4"}})));
        server.SetAnswer(std::string(kPlaylistTarget) + "40404", test::Status(404, "gone"));
        server.SetAnswer(std::string(kPlaylistTarget) + "00000",
                         test::Status(200, test::PlaylistAnswer({})));
    }

    std::string Host() const { return "127.0.0.1:" + std::to_string(server.Port()); }

    // Makes the runs after it speak Chinese; false where the system has no Chinese
    // locale (the caller skips).
    static bool SpeakChinese() {
        const char* const chinese = "zh_CN.UTF-8";
#ifndef _WIN32
        if (std::setlocale(LC_MESSAGES, chinese) == nullptr) {
            return false;
        }
        std::setlocale(LC_MESSAGES, "C");
#endif
        test::SetEnvironment("LC_ALL", chinese);
        test::SetEnvironment("LANGUAGE", "zh_CN");
        return true;
    }

    // kavuro-list against the service, in this process.
    ChildResult Run(std::vector<std::string> arguments, std::string input = {}) {
        arguments.insert(arguments.begin(), {"--host", Host()});
        return test::InProcessRun(std::move(arguments), std::move(input)).Wait();
    }
    // The same run as a process of its own.
    ChildResult RunProgram(std::vector<std::string> arguments, std::string input = {}) {
        arguments.insert(arguments.begin(), {"--host", Host()});
        ChildProcess child(KAVURO_LIST, arguments, std::move(input));
        EXPECT_TRUE(child.Started());
        return child.Wait();
    }

    static std::string Read(const std::filesystem::path& path) {
        return test::ReadWholeFile(path);
    }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    }

    test::LoopbackHttpServer server;
    test::TempFolder tempFolder;
    const std::filesystem::path folder = tempFolder.Path();
};

}  // namespace kavuro
