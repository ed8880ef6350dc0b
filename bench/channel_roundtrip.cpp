// Round trips per second through the local API channel: sends one request
// text N times to the job serving NAME and prints the rate.
//   channel_roundtrip NAME N REQUEST
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "client/channel/zvkchan.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fputs("usage: channel_roundtrip NAME N REQUEST\n", stderr);
        return 1;
    }
    zvkchan_api* c = nullptr;
    int r = zvkchan_api_open(argv[1], &c);
    if (r) {
        std::fprintf(stderr, "channel_roundtrip: %s\n", zvkchan_result_text(r));
        return 2;
    }
    const long n = std::atol(argv[2]);
    const char* request = argv[3];
    char reply[ZVKCHAN_DATA_SIZE];
    size_t len = 0;
    auto start = std::chrono::steady_clock::now();
    for (long i = 0; i < n; ++i) {
        r = zvkchan_api_request(c, request, std::strlen(request), reply, sizeof reply, &len, 10000);
        if (r) {
            std::fprintf(stderr, "channel_roundtrip: request %ld: %s\n", i, zvkchan_result_text(r));
            zvkchan_api_close(c);
            return 2;
        }
    }
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("bench: %-24s %8ld round trips %8.0f per second (last reply %.*s)\n", request, n, n / s,
                int(len < 20 ? len : 20), reply);
    zvkchan_api_close(c);
    return 0;
}
