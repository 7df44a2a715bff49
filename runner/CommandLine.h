#pragma once
// The Windows command-line conventions, so the runner's argument handling is the same on every system: argv is
// joined into one line with Windows quoting and split again with the system splitter's rules.
#include <string>
#include <vector>

namespace runner::cmdline {

// Strict UTF-8 to UTF-16; each byte that is not part of valid UTF-8 becomes a lone surrogate (U+DC80..U+DCFF),
// so a later conversion back refuses the text instead of guessing.
std::u16string widenUtf8(const std::string& bytes);
// One argument quoted so that split() gives it back unchanged.
std::u16string quote(const std::u16string& arg);
std::u16string join(const std::vector<std::u16string>& args);
// The splitter's rules: the program path ends at the first blank or its closing quote; the other arguments
// follow the backslash-and-quote rules.
std::vector<std::u16string> split(const std::u16string& line);

} // namespace runner::cmdline
