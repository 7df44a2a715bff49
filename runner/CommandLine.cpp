/*
 * Turns an argument list into the single command line string that Windows programs receive, and
 * back. join() copies the program path almost as it is and passes each later argument through
 * quote(); split() reads the line by the matching rules, so such an argument comes back unchanged.
 * widenUtf8() stands apart and turns UTF-8 bytes into the UTF-16 text the others work on. Nothing
 * is kept between calls.
 */
#include "runner/CommandLine.h"

namespace runner::cmdline {

// Decodes strictly but never fails: a byte that starts no valid sequence is kept as a lone low
// surrogate, and decoding resumes at the very next byte.
std::u16string widenUtf8(const std::string& s)
{
    std::u16string out;
    const auto* b = reinterpret_cast<const unsigned char*>(s.data());
    const std::size_t n = s.size();
    std::size_t i = 0;
    // The byte 0xFF becomes 0xDCFF. ASCII never gets here, so the results lie in 0xDC80 to 0xDCFF,
    // which valid input cannot produce on their own.
    auto bad = [&] { out += char16_t(0xDC00 | b[i]); ++i; };
    while (i < n) {
        const unsigned char c = b[i];
        int len = 0;
        char32_t cp = 0;
        if (c < 0x80) {
            out += char16_t(c);
            ++i;
            // Lead bytes 0xC0 and 0xC1 are left out, as they could only encode ASCII in two bytes;
            // two-byte forms therefore need no overlong check later.
            continue;
        } else if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            cp = c & 0x07;
        } else {
            bad();
            continue;
        }
        // Guards the reads of b[i + k] below when the input ends inside a sequence.
        if (i + len > n) {
            bad();
            continue;
        }
        bool ok = true;
        for (int k = 1; k < len; ++k) {
            if ((b[i + k] & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (b[i + k] & 0x3F);
        }
        const bool overlong = (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000);
        if (!ok || overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            bad();
            continue;
        }
        if (cp >= 0x10000) {
            // Splits into a surrogate pair: 0x1F600 leaves 0xF600, giving 0xD83D and 0xDE00.
            cp -= 0x10000;
            out += char16_t(0xD800 + (cp >> 10));
            out += char16_t(0xDC00 + (cp & 0x3FF));
        } else {
            out += char16_t(cp);
        }
        i += len;
    }
    return out;
}

std::u16string quote(const std::u16string& arg)
{
    // An empty argument must be quoted or it would vanish from the line. Backslashes alone need no
    // quotes.
    if (!arg.empty() && arg.find_first_of(u" \t\n\v\"") == std::u16string::npos)
        return arg;
    std::u16string out = u"\"";
    std::size_t slashes = 0;
    for (char16_t c : arg) {
        if (c == u'\\') {
            ++slashes;
            continue;
        }
        if (c == u'"') {
            // Backslashes before a quote are doubled and one more escapes the quote itself, so one
            // backslash and a quote become three and a quote.
            out.append(slashes * 2 + 1, u'\\');
            out += c;
        } else {
            out.append(slashes, u'\\');
            out += c;
        }
        slashes = 0;
    }
    // Trailing backslashes are doubled, or the last would escape the closing quote.
    out.append(slashes * 2, u'\\');
    out += u'"';
    return out;
}

std::u16string join(const std::vector<std::u16string>& args)
{
    std::u16string line;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (i)
            line += u' ';
        // The program path takes no backslash escapes: it is only wrapped in quotes.
        line += i == 0 ? (args[0].find_first_of(u" \t") == std::u16string::npos && !args[0].empty()
                              ? args[0]
                              : u"\"" + args[0] + u"\"")
                       : quote(args[i]);
    }
    return line;
}

// The result has at least one entry: an empty line gives an empty program path.
std::vector<std::u16string> split(const std::u16string& line)
{
    std::vector<std::u16string> out;
    std::size_t i = 0;
    const std::size_t n = line.size();
    // Program path.
    std::u16string prog;
    if (i < n && line[i] == u'"') {
        ++i;
        while (i < n && line[i] != u'"')
            prog += line[i++];
        if (i < n)
            ++i;
    } else {
        while (i < n && line[i] != u' ' && line[i] != u'\t')
            prog += line[i++];
    }
    out.push_back(prog);
    for (;;) {
        while (i < n && (line[i] == u' ' || line[i] == u'\t'))
            ++i;
        if (i >= n)
            break;
        std::u16string arg;
        bool quoted = false;
        while (i < n) {
            const char16_t c = line[i];
            if (!quoted && (c == u' ' || c == u'\t'))
                break;
            if (c == u'\\') {
                std::size_t slashes = 0;
                while (i < n && line[i] == u'\\') {
                    ++slashes;
                    ++i;
                }
                if (i < n && line[i] == u'"') {
                    // Half of the backslashes before a quote are literal. An odd one left over
                    // makes the quote literal too; otherwise the quote is handled on the next pass
                    // as a delimiter.
                    arg.append(slashes / 2, u'\\');
                    if (slashes % 2) {
                        arg += u'"';
                        ++i;
                    }
                } else {
                    arg.append(slashes, u'\\');
                }
                continue;
            }
            if (c == u'"') {
                if (quoted && i + 1 < n && line[i + 1] == u'"') {
                    arg += u'"'; // "" inside quotes is one quote
                    i += 2;
                    continue;
                }
                // Quotes may open and close inside an argument: a"b c"d reads as ab cd.
                quoted = !quoted;
                ++i;
                continue;
            }
            arg += c;
            ++i;
        }
        // Stored even when empty, so a pair of quotes yields an empty argument.
        out.push_back(arg);
    }
    return out;
}

} // namespace runner::cmdline
