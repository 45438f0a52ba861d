// Serves the fixture answers on 127.0.0.1 for the fetch benchmarks and the peer script:
// the answer for n songs at the service's path with "uin=<n>". Prints one line of JSON,
// {"port": P, "bytes": {"<n>": size, ...}}, then serves until its standard input closes.
//
//     kavuro_fixture_server --batch-delay-ms MS
// serves a batch instead: every number gets the 100-song answer, MS after its request,
// as a distant service would.
//
//     kavuro_fixture_server --songs COUNT PREFIX
// serves a playlist of songs kept elsewhere instead: the number 88888 gets COUNT songs,
// song i at the address PREFIX<i>.mp3 (bench/run serves them from a static server).
#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "playlist_fixture.h"
#include "support/loopback_http_server.h"
#include "support/playlist_answer.h"

int main(int argc, char** argv) {
    using namespace kavuro;
    test::LoopbackHttpServer server(test::Status(404));
    std::string sizes;
    if (argc == 4 && std::string_view(argv[1]) == "--songs") {
        std::vector<test::Song> songs;
        for (int i = 1; i <= std::stoi(argv[2]); ++i) {
            songs.push_back(
                {"bench", "song " + std::to_string(i), argv[3] + std::to_string(i) + ".mp3"});
        }
        server.SetAnswer(std::string(bench::kFixtureTarget) + "88888",
                         test::Status(200, test::PlaylistAnswer(songs)));
        std::printf("{\"port\": %u, \"bytes\": {}}\n", static_cast<unsigned>(server.Port()));
        std::fflush(stdout);
        for (std::string line; std::getline(std::cin, line);) {
        }
        return 0;
    }
    if (argc == 3 && std::string_view(argv[1]) == "--batch-delay-ms") {
        test::ScriptedAnswer answer = test::Status(200, bench::FixtureAnswer(100));
        answer.replyDelay = std::chrono::milliseconds(std::stoi(argv[2]));
        const std::string_view target = bench::kFixtureTarget;
        server.SetAnswer(std::string(target.substr(0, target.find('?'))), std::move(answer));
        std::printf("{\"port\": %u, \"bytes\": {}}\n", static_cast<unsigned>(server.Port()));
        std::fflush(stdout);
        for (std::string line; std::getline(std::cin, line);) {
        }
        return 0;
    }
    for (const std::int32_t count : bench::kSongCounts) {
        test::ScriptedAnswer answer = test::Status(200, bench::FixtureAnswer(count));
        answer.fields.push_back("Content-Type: text/xml; charset=GB2312");
        sizes.append(sizes.empty() ? "\"" : ", \"")
            .append(std::to_string(count))
            .append("\": ")
            .append(std::to_string(answer.body.size()));
        server.SetAnswer(std::string(bench::kFixtureTarget) + std::to_string(count),
                         std::move(answer));
    }
    std::printf("{\"port\": %u, \"bytes\": {%s}}\n", static_cast<unsigned>(server.Port()),
                sizes.c_str());
    std::fflush(stdout);
    for (std::string line; std::getline(std::cin, line);) {
    }
    return 0;
}
