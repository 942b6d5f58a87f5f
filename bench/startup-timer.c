/* Start-up to exit of several programs, side by side: runs each in turn with standard input from a
 * file and output to /dev/null, and prints per program the median and the lowest wall time from
 * fork to exit and the peak resident memory. The runs alternate, so that every program meets the
 * same state of the machine.
 *
 * usage: startup-timer INPUT RUNS YARDSTICKS SUMMARY PROGRAM...
 * where a PROGRAM may be written NAME=PATH to be shown as NAME. Each median is shown against the
 * median of each of the last YARDSTICKS programs, in a column headed "vs NAME". SUMMARY names a
 * file that gets one line per program, NAME, median µs and peak KiB separated by tabs, for a
 * script to check goals on; "-" writes none.
 *
 * Each run forks and executes the program, as /usr/bin/time does. The peak that the kernel reports
 * for a child counts the pages it had before it executed the program; with a fork these are only
 * this small program's own data, a few hundred KiB, below any program measured here. */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

enum { maxPrograms = 8, maxRuns = 100000 };

static double times[maxPrograms][maxRuns]; /* microseconds, per program and run */
static long peaks[maxPrograms];            /* KiB, the highest of all runs, per program */

static double microsecondsSince(const struct timespec* start)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (double)(now.tv_sec - start->tv_sec) * 1e6 + (double)(now.tv_nsec - start->tv_nsec) / 1e3;
}

/* One run: its wall time and peak into the tables; returns the exit status. */
static int runOnce(int p, int run, const char* program, const char* input)
{
    struct timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    const pid_t pid = fork();
    if (pid == 0) {
        const int in = open(input, O_RDONLY), out = open("/dev/null", O_WRONLY);
        if (in < 0 || out < 0 || dup2(in, STDIN_FILENO) < 0 || dup2(out, STDOUT_FILENO) < 0)
            _exit(126);
        execl(program, program, (char*)NULL);
        _exit(127);
    }
    int status;
    struct rusage usage;
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid)
        return -1;
    times[p][run] = microsecondsSince(&start);
    if (usage.ru_maxrss > peaks[p])
        peaks[p] = usage.ru_maxrss;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

/* The path of a program argument, and the name to show for it. */
static const char* pathOf(const char* argument)
{
    const char* equals = strchr(argument, '=');
    return equals ? equals + 1 : argument;
}

static int nameLength(const char* argument)
{
    const char* equals = strchr(argument, '=');
    return (int)(equals ? (size_t)(equals - argument) : strlen(argument));
}

static int byValue(const void* a, const void* b)
{
    const double x = *(const double*)a, y = *(const double*)b;
    return (x > y) - (x < y);
}

int main(int argc, char** argv)
{
    const int runs = argc > 2 ? atoi(argv[2]) : 0, yardsticks = argc > 3 ? atoi(argv[3]) : -1, programs = argc - 5;
    if (programs < 1 || programs > maxPrograms || runs < 1 || runs > maxRuns || yardsticks < 0 ||
        yardsticks > programs) {
        fprintf(stderr,
                "usage: startup-timer INPUT RUNS YARDSTICKS SUMMARY PROGRAM... (1 to %d runs, 1 to %d programs)\n",
                maxRuns, maxPrograms);
        return 2;
    }
    char** const program = argv + 5;
    for (int run = 0; run < runs; ++run)
        for (int p = 0; p < programs; ++p) {
            const int status = runOnce(p, run, pathOf(program[p]), argv[1]);
            if (status != 0) {
                fprintf(stderr, "startup-timer: %s ended with status %d\n", pathOf(program[p]), status);
                return 1;
            }
        }
    for (int p = 0; p < programs; ++p)
        qsort(times[p], (size_t)runs, sizeof times[p][0], byValue);
    int width = (int)strlen("program");
    for (int p = 0; p < programs; ++p)
        width = nameLength(program[p]) > width ? nameLength(program[p]) : width;
    const int first = programs - yardsticks;
    printf("%-*s %11s %11s", width, "program", "median", "lowest");
    for (int y = first; y < programs; ++y)
        printf("  vs %.*s", nameLength(program[y]), program[y]);
    printf(" %23s\n", "peak resident");
    for (int p = 0; p < programs; ++p) {
        printf("%-*.*s %8.0f µs %8.0f µs", width, nameLength(program[p]), program[p], times[p][runs / 2], times[p][0]);
        for (int y = first; y < programs; ++y)
            printf("  %*.2fx", nameLength(program[y]) + 2, times[p][runs / 2] / times[y][runs / 2]);
        printf(" %8ld KiB (%.2f MiB)\n", peaks[p], (double)peaks[p] / 1024);
    }
    if (strcmp(argv[4], "-") != 0) {
        FILE* summary = fopen(argv[4], "w");
        if (summary == NULL) {
            perror(argv[4]);
            return 1;
        }
        for (int p = 0; p < programs; ++p)
            fprintf(summary, "%.*s\t%.1f\t%ld\n", nameLength(program[p]), program[p], times[p][runs / 2], peaks[p]);
        if (fclose(summary) != 0) {
            perror(argv[4]);
            return 1;
        }
    }
    return 0;
}
