// gm-devserver: the local GM service for development and tests. Serves HTTPS on 127.0.0.1 until
// interrupted; prints the base URL, the certificate to trust and the admin token file.
#include <CLI/CLI.hpp>

#include <csignal>
#include <cstdio>
#include <iostream>
#include <thread>

#include "app/devserver/GmDevServer.h"

namespace {
// The handler and the main thread share nothing but this flag. The handler may interrupt any
// instruction, so it does no more than store to a volatile sig_atomic_t. The main thread, which
// has nothing to do while the server answers on its own thread, polls the flag and does the actual
// shutdown.
volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }
}  // namespace

int main(int argc, char** argv) {
    CLI::App cli{"gm-devserver: a local GM service over HTTPS on 127.0.0.1."};
    int port = 0;
    std::string dataDir = "gm-devserver-data";
    std::string configPath;
    cli.add_option("--port", port, "port on 127.0.0.1 (0: pick a free one and print it)");
    cli.add_option("--data-dir", dataDir, "folder of the certificate, the admin token and the store");
    cli.add_option("--config", configPath, "JSON file: game id, secret key, replies and faults")->required();
    CLI11_PARSE(cli, argc, argv);

    try {
        DevServer::GmDevServer::Options options;
        options.dataDir = dataDir;
        options.config = DevServer::DevServerConfig::Load(configPath);
        options.port = port;
        DevServer::GmDevServer server(std::move(options));
        // Installed before Start, so an interrupt that arrives during startup is remembered and
        // ends the wait loop on its first check.
        std::signal(SIGINT, OnSignal);
        std::signal(SIGTERM, OnSignal);
        // Without this, writing to a connection the client has already closed could end the whole
        // process; ignored, the write just fails with an error.
        std::signal(SIGPIPE, SIG_IGN);
        int bound = server.Start();
        std::cout << "port " << bound << "\n"
                  << "url " << server.BaseUrl() << "\n"
                  << "certificate " << server.CertificatePath() << "\n"
                  << "admin-token-file " << server.AdminTokenPath() << std::endl;
        while (!g_stop) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        server.Stop();
    } catch (const std::exception& e) {
        std::cerr << "gm-devserver: " << e.what() << std::endl;
        return 1;
    }
    return 0;
}
