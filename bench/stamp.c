/* The document handler of bench_first_document: notes the moment it runs
 * (CLOCK_MONOTONIC, nanoseconds) in the file $LANTORA_BENCH_STAMP, through a
 * rename so that a reader never sees half of it, and exits. */
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

int main(void)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    const char *stamp = getenv("LANTORA_BENCH_STAMP");
    if (!stamp)
        return 1;
    char partial[4096];
    snprintf(partial, sizeof partial, "%s.partial", stamp);
    FILE *file = fopen(partial, "w");
    if (!file)
        return 1;
    fprintf(file, "%lld\n", (long long)now.tv_sec * 1000000000LL + now.tv_nsec);
    if (fclose(file) != 0)
        return 1;
    return rename(partial, stamp) == 0 ? 0 : 1;
}
