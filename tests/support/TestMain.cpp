// The main of a folder's test program: `tests_<folder> <file name> [QtTest options]`.
#include "support/TestMain.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {
std::map<std::string, tvtest::Entry>& registry()
{
    static std::map<std::string, tvtest::Entry> entries;
    return entries;
}
} // namespace

int tvtest::add(const char* file, Entry entry)
{
    std::string name(file);
    if (const auto slash = name.find_last_of('/'); slash != std::string::npos)
        name.erase(0, slash + 1);
    if (const auto dot = name.find('.'); dot != std::string::npos)
        name.erase(dot);
    registry()[name] = entry;
    return 0;
}

int main(int argc, char** argv)
{
    const auto& entries = registry();
    const auto it = argc > 1 ? entries.find(argv[1]) : entries.end();
    if (it == entries.end()) {
        std::fprintf(stderr, "usage: %s <test> [options]\ntests:", argc > 0 ? argv[0] : "tests");
        for (const auto& [name, entry] : entries)
            std::fprintf(stderr, " %s", name.c_str());
        std::fprintf(stderr, "\n");
        return 2;
    }
    // The test sees the program name and its own options, as a program of its own would.
    std::vector<char*> args{argv[0]};
    for (int i = 2; i < argc; ++i)
        args.push_back(argv[i]);
    args.push_back(nullptr);
    return it->second(argc - 1, args.data());
}
