// Holds a download folder for the lock's test across processes: says "held" (or "busy",
// or why not) on standard error, then keeps the folder until its standard input closes.
// Exit code 0 once released, 3 when busy, 1 for any other failure, 2 for a bad call.
#include <filesystem>
#include <iostream>
#include <string>

#include "songs/download_folder.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: download_folder_holder FOLDER\n";
        return 2;
    }
    kavuro::DownloadFolder folder;
    if (const std::error_code error = folder.Open(std::filesystem::path(argv[1]))) {
        if (error == kavuro::FolderRefusal::Busy) {
            std::cerr << "busy" << std::endl;
            return 3;
        }
        std::cerr << error.message() << std::endl;
        return 1;
    }
    std::cerr << "held" << std::endl;
    for (std::string line; std::getline(std::cin, line);) {
    }
    return 0;
}
