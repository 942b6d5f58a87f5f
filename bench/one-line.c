/* The yardstick for the game's start-up: a minimal C program that reads one line and exits. */
#include <stdio.h>

int main(void)
{
    char line[256];
    return fgets(line, sizeof line, stdin) == NULL && ferror(stdin) ? 1 : 0;
}
