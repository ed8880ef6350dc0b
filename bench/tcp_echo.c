/* The floor a client/server round trip on loopback stands on: a C client
   sends a message of REQUEST bytes, a C server in a second process reads
   it whole and answers with REPLY bytes, N times, each waiting for its
   answer.  bench/client_server runs it with the sizes of a global get
   beside the client library's figures; run it under taskset to pin both
   ends to one core or to two.
     tcp_echo [REQUEST [REPLY [N]]] */
#define _POSIX_C_SOURCE 200809L
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

static int read_all(int fd, char* p, size_t n) {
    while (n > 0) {
        const ssize_t got = recv(fd, p, n, 0);
        if (got <= 0) return 0;
        p += got;
        n -= (size_t)got;
    }
    return 1;
}

static int write_all(int fd, const char* p, size_t n) {
    while (n > 0) {
        const ssize_t put = send(fd, p, n, MSG_NOSIGNAL);
        if (put <= 0) return 0;
        p += put;
        n -= (size_t)put;
    }
    return 1;
}

static void no_delay(int fd) {
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

int main(int argc, char** argv) {
    const long request = argc > 1 ? atol(argv[1]) : 30;
    const long answer = argc > 2 ? atol(argv[2]) : 36;
    const long n = argc > 3 ? atol(argv[3]) : 20000;
    if (request <= 0 || answer <= 0 || n <= 0 || request > 65536 || answer > 65536) {
        fprintf(stderr, "usage: tcp_echo [REQUEST [REPLY [N]]] (sizes 1 to 65536)\n");
        return 2;
    }
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    struct sockaddr_in a;
    memset(&a, 0, sizeof a);
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (listener < 0 || bind(listener, (struct sockaddr*)&a, sizeof a) != 0 || listen(listener, 1) != 0 ||
        getsockname(listener, (struct sockaddr*)&a, &len) != 0) {
        perror("tcp_echo: listen");
        return 1;
    }
    char* in = calloc(1, 65536);
    char* out = calloc(1, 65536);
    if (!in || !out) return 1;
    const pid_t server = fork();
    if (server < 0) {
        perror("tcp_echo: fork");
        return 1;
    }
    if (server == 0) {
        const int fd = accept(listener, NULL, NULL);
        if (fd < 0) _exit(1);
        no_delay(fd);
        while (read_all(fd, in, (size_t)request))
            if (!write_all(fd, out, (size_t)answer)) break;
        close(fd);
        _exit(0);
    }
    close(listener);
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0 || connect(fd, (struct sockaddr*)&a, sizeof a) != 0) {
        perror("tcp_echo: connect");
        return 1;
    }
    no_delay(fd);
    int status = 0;
    const double start = now();
    for (long i = 0; i < n; ++i)
        if (!write_all(fd, out, (size_t)request) || !read_all(fd, in, (size_t)answer)) {
            fprintf(stderr, "tcp_echo: round trip %ld failed\n", i);
            status = 1;
            break;
        }
    const double seconds = now() - start;
    close(fd);
    waitpid(server, NULL, 0);
    if (status == 0)
        printf("%-13s %6ld in %6.3f s: %8.0f a second, %7.1f us each (%ld bytes out, %ld back)\n", "C echo", n,
               seconds, (double)n / seconds, seconds * 1e6 / (double)n, request, answer);
    return status;
}
