/* Runs a command on a pseudo-terminal of a given size and types a session into it as a player
 * would: each line only once the program waits for it, that is when its output since the last
 * line typed ends in a prompt (" : ", "continue" or "continue" and a line end). The output is
 * read and dropped. Exit status: the command's, or 1 when it stays silent for a minute.
 *
 * usage: on-terminal ROWS COLUMNS SESSION-FILE COMMAND [ARGUMENT...] */
#define _GNU_SOURCE
#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

static char seen[256]; /* the end of the output since the last line typed */
static size_t seenSize;

static void note(const char* bytes, size_t size)
{
    for (size_t i = 0; i < size; ++i) {
        if (seenSize == sizeof seen) {
            memmove(seen, seen + 1, sizeof seen - 1);
            --seenSize;
        }
        seen[seenSize++] = bytes[i];
    }
}

static int endsWith(const char* ending)
{
    const size_t size = strlen(ending);
    return seenSize >= size && memcmp(seen + seenSize - size, ending, size) == 0;
}

static int waiting(void) { return endsWith(" : ") || endsWith("continue") || endsWith("continue\r\r\n"); }

/* Reads what the program wrote; 0 once it has closed the terminal. */
static int readSome(int controller)
{
    struct pollfd ready = {controller, POLLIN, 0};
    if (poll(&ready, 1, 60000) <= 0) {
        fprintf(stderr, "on-terminal: the program stayed silent\n");
        exit(1);
    }
    char chunk[65536];
    const ssize_t got = read(controller, chunk, sizeof chunk);
    if (got <= 0)
        return 0;
    note(chunk, (size_t)got);
    return 1;
}

int main(int argc, char** argv)
{
    if (argc < 5) {
        fprintf(stderr, "usage: on-terminal ROWS COLUMNS SESSION-FILE COMMAND [ARGUMENT...]\n");
        return 2;
    }
    const struct winsize size = {(unsigned short)atoi(argv[1]), (unsigned short)atoi(argv[2]), 0, 0};
    FILE* session = fopen(argv[3], "r");
    const int controller = posix_openpt(O_RDWR | O_NOCTTY);
    if (session == NULL || controller < 0 || grantpt(controller) != 0 || unlockpt(controller) != 0) {
        perror("on-terminal");
        return 1;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        setsid();
        const int follower = open(ptsname(controller), O_RDWR);
        if (follower < 0 || ioctl(follower, TIOCSWINSZ, &size) != 0 || dup2(follower, 0) < 0 || dup2(follower, 1) < 0)
            _exit(127);
        close(controller);
        execvp(argv[4], argv + 4);
        _exit(127);
    }
    char line[4096 + 1];
    int open = 1;
    while (open && fgets(line, sizeof line - 1, session) != NULL) {
        while (open && !waiting())
            open = readSome(controller);
        seenSize = 0;
        const size_t end = strcspn(line, "\n");
        line[end] = '\r'; /* Enter */
        line[end + 1] = '\0';
        if (open && write(controller, line, strlen(line)) < 0)
            open = 0;
    }
    while (open)
        open = readSome(controller);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
