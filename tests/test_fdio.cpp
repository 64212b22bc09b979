// The one write loop, against a reader that takes the bytes slowly and in
// small pieces: a pipe a few kilobytes deep, so that nearly every write is
// short. Whatever the pieces, the reader gets every byte once, in order; a
// write that may only wait so long gives up when the reader stops.
#include "host/host.h"
#include "posix/fdio.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

struct write_case {
    const char *name;
    bool non_blocking;    // the writer's end, as the screen's own descriptor is
    bool leaving;         // the bounded wait: the program is on its way out
    size_t piece;         // how much the reader takes at a time
    int pause_us;         // and how long it pauses between pieces
    bool signals = false; // signals keep interrupting the writer meanwhile
};

// clang-format off
const write_case write_cases[] = {
    {"blocking, read in small pieces",             false, false, 7,    0},
    {"non-blocking, waited for, read slowly",      true,  false, 300,  200},
    {"non-blocking, waited for, read in one-byte", true,  false, 1,    0},
    {"leaving, a reader that keeps up",            true,  true,  4096, 0},
    {"blocking, interrupted by signals",           false, false, 512,  100, true},
};
// clang-format on

class WriteLoop : public ::testing::TestWithParam<write_case> {};

std::string pattern(size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; i++)
        s[i] = (char)(i % 251); // no piece of it repeats at a short distance
    return s;
}

TEST_P(WriteLoop, TheReaderGetsEveryByteOnceInOrder) {
    const write_case &c = GetParam();
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    fcntl(p[1], F_SETPIPE_SZ, 4096);
    if (c.non_blocking) fcntl(p[1], F_SETFL, fcntl(p[1], F_GETFL) | O_NONBLOCK);
    const std::string sent = pattern(c.piece == 1 ? 20000 : 100000);
    std::string got;
    std::thread reader([&] {
        std::string buf(c.piece, '\0');
        ssize_t n;
        while ((n = read(p[0], &buf[0], c.piece)) > 0) {
            got.append(buf, 0, (size_t)n);
            if (c.pause_us) usleep((useconds_t)c.pause_us);
        }
    });
    // A handler without SA_RESTART: a write it interrupts before any byte
    // went returns EINTR.
    struct sigaction sa = {}, was;
    sa.sa_handler = [](int) {};
    sigaction(SIGUSR1, &sa, &was);
    std::atomic<bool> writing{true};
    pthread_t writer = pthread_self();
    std::thread interrupter([&] {
        while (c.signals && writing) {
            pthread_kill(writer, SIGUSR1);
            usleep(300);
        }
    });
    volatile sig_atomic_t hurry = c.leaving ? 1 : 0;
    bool ok = c.non_blocking ? fd_write_waiting(p[1], sent.data(), sent.size(), &hurry, 5000)
                             : fd_write_all(p[1], sent.data(), sent.size());
    writing = false;
    interrupter.join();
    sigaction(SIGUSR1, &was, nullptr);
    close(p[1]);
    reader.join();
    close(p[0]);
    EXPECT_TRUE(ok);
    ASSERT_EQ(got.size(), sent.size());
    EXPECT_TRUE(got == sent) << "the bytes differ from "
                             << std::mismatch(got.begin(), got.end(), sent.begin()).first -
                                    got.begin();
}

INSTANTIATE_TEST_SUITE_P(Cases, WriteLoop, ::testing::ValuesIn(write_cases),
                         [](const ::testing::TestParamInfo<write_case> &i) {
                             std::string n = i.param.name;
                             for (char &ch : n)
                                 if (!isalnum((unsigned char)ch)) ch = '_';
                             return n;
                         });

// On the way out a reader that takes nothing, or that trickles so slowly the
// bytes would take for ever, is given the time allowed and no more: the
// write gives up, saying the descriptor would block.
TEST(WriteLoopLeaving, AReaderThatStopsOrTricklesIsGivenUpOn) {
    signal(SIGPIPE, SIG_IGN);
    for (int trickle_ms : {0, 20}) {
        int p[2];
        ASSERT_EQ(pipe(p), 0);
        fcntl(p[1], F_SETPIPE_SZ, 4096);
        fcntl(p[1], F_SETFL, fcntl(p[1], F_GETFL) | O_NONBLOCK);
        // The reader gives up itself after two seconds: a write still going
        // by then was never going to stop, whether nothing went or a byte now
        // and then. It closes its end, so that such a write ends (EPIPE).
        std::atomic<bool> done{false}, reader_gave_up{false};
        std::thread reader([&] {
            char b;
            for (int waited_ms = 0; !done; waited_ms += trickle_ms ? trickle_ms : 10) {
                if (waited_ms >= 2000) {
                    reader_gave_up = true;
                    close(p[0]);
                    break;
                }
                if (trickle_ms && read(p[0], &b, 1) != 1) break;
                usleep((useconds_t)(trickle_ms ? trickle_ms : 10) * 1000);
            }
        });
        const std::string sent = pattern(200000);
        volatile sig_atomic_t hurry = 1;
        bool ok = fd_write_waiting(p[1], sent.data(), sent.size(), &hurry, 100);
        int err = errno;
        done = true;
        close(p[1]);
        reader.join();
        if (!reader_gave_up) close(p[0]);
        EXPECT_FALSE(ok) << trickle_ms;
        EXPECT_FALSE(reader_gave_up) << "the write went on while bytes trickled";
        EXPECT_EQ(err, EAGAIN) << trickle_ms;
    }
}

} // namespace
