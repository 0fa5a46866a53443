// scopetest: plots three oscillators and their sum, one sample per displayed frame.
#include <cstdio>

#include "gfx/zeb_draw.h"
#include "host/scope.h"

int main()
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    initGL(1024, 768, "scopetest", nullptr);
    resizeWindow(1024, 784, 1);
    SCOPE_TEST scope;
    for (;;)
        scope.frame();
}
