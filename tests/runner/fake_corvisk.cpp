// A stand-in backend library: "start" leaves a mark so the test sees it ran.
#include <cstdio>
#include <cstdlib>

extern "C" __attribute__((visibility("default"))) void start()
{
    if (const char* mark = std::getenv("TV_FAKE_BACKEND_MARK")) {
        if (FILE* f = std::fopen(mark, "w")) {
            std::fputs("library", f);
            std::fclose(f);
        }
    }
}
