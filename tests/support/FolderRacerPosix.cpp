// folder_racer WATCHED REPLACEMENT [SECONDS]: the second user of a site who, the moment a
// walk opens the folder WATCHED or anything in it, exchanges the folder with REPLACEMENT (a
// link to a folder outside the walk) in one step, renameat2(RENAME_EXCHANGE). It says "ready" once it watches, and
// "exchanged" or what failed once it acted; after SECONDS (default 30) without an open it
// gives up with exit code 2, so that a walk that never comes cannot hang a test.
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: folder_racer WATCHED REPLACEMENT [SECONDS]\n");
        return 64;
    }
    const char* watched = argv[1];
    const char* replacement = argv[2];
    const int seconds = argc > 3 ? std::atoi(argv[3]) : 30;

    int events = inotify_init1(IN_CLOEXEC);
    if (events < 0 || inotify_add_watch(events, watched, IN_OPEN | IN_ONLYDIR | IN_DONT_FOLLOW) < 0) {
        std::printf("cannot watch %s: %s\n", watched, std::strerror(errno));
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);

    alignas(struct inotify_event) char buffer[4096];
    for (;;) {
        struct pollfd wait = {events, POLLIN, 0};
        int ready = poll(&wait, 1, seconds * 1000);
        if (ready == 0) {
            std::printf("timeout\n");
            return 2;
        }
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            std::printf("poll: %s\n", std::strerror(errno));
            return 1;
        }
        ssize_t size = read(events, buffer, sizeof buffer);
        if (size <= 0)
            continue;
        // The folder's own open, or that of an object in it: the walk is inside.
        bool opened = false;
        for (char* at = buffer; at < buffer + size;) {
            const struct inotify_event* event = reinterpret_cast<const struct inotify_event*>(at);
            opened = opened || (event->mask & IN_OPEN);
            at += sizeof(struct inotify_event) + event->len;
        }
        if (!opened)
            continue;
        if (renameat2(AT_FDCWD, watched, AT_FDCWD, replacement, RENAME_EXCHANGE) != 0) {
            std::printf("exchange failed: %s\n", std::strerror(errno));
            return 1;
        }
        std::printf("exchanged\n");
        return 0;
    }
}
