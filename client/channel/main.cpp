// zvkchan: talks to an M job of zvkgui over the local channels.
//   zvkchan api NAME [-t SECONDS] [REQUEST...]
//       sends each request (each line of standard input when none is
//       given) to the job serving the local API channel NAME and writes
//       each reply and a new line
//   zvkchan stop NAME
//       asks the job serving NAME to stop serving
//   zvkchan sql NAME [-t SECONDS] STEP...
//       attaches as the peer of the SQL channel NAME and runs the steps:
//       send TEXT, recv (writes the message and a new line), hold SECONDS
// Exit status: 0 done, 1 usage, 2 a channel call failed (the reason goes to
// standard error).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "client/channel/zvkchan.h"

namespace {

int usage() {
    std::fputs(
        "usage: zvkchan api NAME [-t SECONDS] [REQUEST...]\n"
        "       zvkchan stop NAME\n"
        "       zvkchan sql NAME [-t SECONDS] {send TEXT | recv | hold SECONDS}...\n",
        stderr);
    return 1;
}

int failed(const char* what, int result) {
    std::fprintf(stderr, "zvkchan: %s: %s\n", what, zvkchan_result_text(result));
    return 2;
}

void put(const char* p, size_t n) {
    std::fwrite(p, 1, n, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

int api_one(zvkchan_api* c, const std::string& request, int timeout_ms) {
    char reply[ZVKCHAN_DATA_SIZE];
    size_t n = 0;
    int r = zvkchan_api_request(c, request.data(), request.size(), reply, sizeof reply, &n, timeout_ms);
    if (r) return failed("request", r);
    put(reply, n);
    return 0;
}

int run_api(const char* name, int argc, char** argv, int timeout_ms) {
    zvkchan_api* c = nullptr;
    int r = zvkchan_api_open(name, &c);
    if (r) return failed(name, r);
    int status = 0;
    if (argc == 0) {
        std::string line;
        int ch;
        bool any = false;
        while (status == 0 && (ch = std::fgetc(stdin)) != EOF) {
            any = true;
            if (ch != '\n') {
                line += char(ch);
                continue;
            }
            status = api_one(c, line, timeout_ms);
            line.clear();
            any = false;
        }
        if (status == 0 && any) status = api_one(c, line, timeout_ms);
    } else {
        for (int i = 0; i < argc && status == 0; ++i) status = api_one(c, argv[i], timeout_ms);
    }
    zvkchan_api_close(c);
    return status;
}

int run_sql(const char* name, int argc, char** argv, int timeout_ms) {
    zvkchan_sql* c = nullptr;
    int r = zvkchan_sql_attach(name, &c);
    if (r) return failed(name, r);
    int status = 0;
    for (int i = 0; i < argc && status == 0; ++i) {
        if (!std::strcmp(argv[i], "send") && i + 1 < argc) {
            const char* text = argv[++i];
            r = zvkchan_sql_send(c, text, std::strlen(text), timeout_ms);
            if (r) status = failed("send", r);
        } else if (!std::strcmp(argv[i], "recv")) {
            char buffer[ZVKCHAN_DATA_SIZE];
            size_t n = 0;
            r = zvkchan_sql_receive(c, buffer, sizeof buffer, &n, timeout_ms);
            if (r)
                status = failed("recv", r);
            else
                put(buffer, n);
        } else if (!std::strcmp(argv[i], "hold") && i + 1 < argc) {
            sleep(unsigned(std::atoi(argv[++i])));
        } else {
            status = usage();
        }
    }
    zvkchan_sql_detach(c);
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return usage();
    const char* mode = argv[1];
    const char* name = argv[2];
    int first = 3;
    int timeout_ms = -1;
    if (argc > 4 && !std::strcmp(argv[3], "-t")) {
        timeout_ms = std::atoi(argv[4]) * 1000;
        first = 5;
    }
    if (!std::strcmp(mode, "api")) return run_api(name, argc - first, argv + first, timeout_ms);
    if (!std::strcmp(mode, "sql")) return run_sql(name, argc - first, argv + first, timeout_ms);
    if (!std::strcmp(mode, "stop") && argc == 3) {
        zvkchan_api* c = nullptr;
        int r = zvkchan_api_open(name, &c);
        if (r) return failed(name, r);
        r = zvkchan_api_stop(c);
        zvkchan_api_close(c);
        return r ? failed("stop", r) : 0;
    }
    return usage();
}
