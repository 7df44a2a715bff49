/*
 * Takes the program from start to end: console, command line, main window, message loop. System
 * and engine are reached through Os and EngineApi, so the sequence itself does not depend on the
 * platform.
 */
#include "runner/Runner.h"

#include "runner/MainWindow.h"

namespace runner {

Project makeProject(std::vector<std::string> arguments)
{
    Project p;
    p.assetFolder = QStringLiteral("data/assets");
    p.icuDataFile = QStringLiteral("data/icudtl.dat");
    p.appLibrary = QStringLiteral("data/libapp.so");
    p.arguments = std::move(arguments);
    return p;
}

void attachDiagnosticConsole(Os& os, EngineApi& engine)
{
    if (!os.allocConsole())
        return;
    if (!os.reopenOnConsole(1))
        os.duplicateFd(1, 1);
    if (!os.reopenOnConsole(2))
        os.duplicateFd(1, 2);
    // Comes last, when both output streams have been redirected.
    engine.resyncStreams();
}

std::string utf8FromUtf16(const std::u16string& text)
{
    std::string out;
    // Three bytes per unit is the upper bound: a single unit needs at most three, and a surrogate
    // pair needs four for two units.
    out.reserve(text.size() * 3);
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF)
                return {}; // a high surrogate without its pair
            // Each surrogate carries ten bits: D83D DE00 gives 10000 + F400 + 200 = 1F600 (hex),
            // written below as F0 9F 98 80. The low half is then skipped.
            c = 0x10000 + ((c - 0xD800) << 10) + (char32_t(text[i + 1]) - 0xDC00);
            ++i;
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            return {}; // a lone low surrogate
        }
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            // Three bytes hold 4, 6 and 6 bits: U+20AC becomes E2 82 AC.
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::vector<std::string> commandLineArguments(Os& os)
{
    const auto split = os.splitCommandLine(os.commandLine());
    if (!split)
        return {};
    std::vector<std::string> out;
    // Starts at 1 to leave out the program path. An argument that is not valid UTF-16 becomes an
    // empty text, so the later ones keep their positions.
    for (std::size_t i = 1; i < split->size(); ++i)
        out.push_back(utf8FromUtf16((*split)[i]));
    // Only after a successful split, and once the texts have been converted.
    os.releaseSplit();
    return out;
}

int run(Os& os, EngineApi& engine)
{
    // A console of its own is made only under a debugger, and only when there is no parent console
    // to write to.
    if (!os.attachParentConsole() && os.debuggerPresent())
        attachDiagnosticConsole(os, engine);
    os.comInitialize();

    MainWindow window(os, engine, makeProject(commandLineArguments(os)));
    if (!window.create(QStringLiteral("tarnvoxel"), QPoint(kOriginX, kOriginY), QSize(kWidth, kHeight)))
        return 1;
    window.setQuitOnClose(true);

    os.runMessageLoop();
    os.comUninitialize();
    return 0;
}

} // namespace runner
