// Benchmarks: work that prints (loaders' messages) done with standard output sent nowhere,
// so the benchmark's own report stays readable.
#pragma once

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

template <class WORK>
void quietly(WORK work)
{
    std::fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    const int nowhere = open("/dev/null", O_WRONLY);
    dup2(nowhere, STDOUT_FILENO);
    work();
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(nowhere);
    close(saved);
}
