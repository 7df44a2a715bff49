#include "ui/IconCatalog.h"

#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QGlyphRun>
#include <QHash>
#include <QLabel>
#include <QPainter>
#include <QRawFont>
#include <QStringList>

#include <atomic>
#include <thread>
#include <utility>

namespace icons {
namespace {

const Entry kEntries[] = {
    {0xE098, 0xE5C5, "arrow_drop_down", false},
    {0xE09A, 0xE5C7, "arrow_drop_up", false},
    {0xE158, 0xE835, "check_box_outline_blank", false},
    {0xE16A, 0xE5CD, "close", false},
    {0xE190, 0xE14D, "content_copy", false},
    {0xE1F6, 0xE876, "done", false},
    {0xE238, 0xE001, "error_outline", false},
    {0xE33D, 0xE88F, "info_outline", false},
    {0xE3B3, 0xE9BA, "logout", false},
    {0xE516, 0xE15B, "remove", false},
    {0xF01E0, 0xE8D1, "store", false},
    {0xF02B3, 0xE051, "web", false},
    {0xF02E, 0xE616, "event_note", true},
    {0xF07A8, 0xF8F3, "lock_person", false},
    {0xF13D, 0xE313, "keyboard_arrow_down", false},
    {0xF4C7, 0xE1BD, "widgets", false},
    {0xF537, 0xE145, "add", false},
    {0xF53F, 0xE39E, "adjust", false},
    {0xF580, 0xEF42, "article", false},
    {0xF63A, 0xE5CB, "chevron_left", true},
    {0xF889, 0xE897, "lock", false},
    // The warning alert's own mark: the font's code point, as no screen names one of its own.
    {0xE002, 0xE002, "warning", false},
    // Tile and dialog actions of the key pair, CDN account and site import screens: the font's own code points.
    {0xE3C9, 0xE3C9, "edit", false},
    {0xE5D3, 0xE5D3, "more_horiz", false},
    {0xE8B6, 0xE8B6, "search", false},
    {0xE2C4, 0xE2C4, "file_download", false},
    // The site pages' marks, by the font's own code points as well.
    {0xE037, 0xE037, "play_arrow", false},
    {0xE047, 0xE047, "stop", false},
    {0xE15B, 0xE15B, "remove", false},
    {0xE24D, 0xE24D, "insert_drive_file", false},
    {0xE2C6, 0xE2C6, "file_upload", false},
    {0xE2C7, 0xE2C7, "folder", false},
    {0xE5C4, 0xE5C4, "arrow_back", true},
    {0xE5D5, 0xE5D5, "refresh", false},
    {0xE872, 0xE872, "delete", false},
    {0xE873, 0xE873, "description", false},
    {0xE8B8, 0xE8B8, "settings", false},
    {0xE149, 0xE149, "archive", false},
    {0xE051, 0xE051, "web", false},
    // The site list's card and bulk bar icons, by the font's own code points.
    {0xE2C8, 0xE2C8, "folder_open", false},
    {0xE88A, 0xE88A, "home", false},
    {0xE88D, 0xE88D, "https", false},
    {0xE875, 0xE875, "dns", false},
    {0xE86F, 0xE86F, "code", false},
    {0xE157, 0xE157, "link", false},
    {0xE0B8, 0xE0B8, "clear_all", false},
    {0xE890, 0xE890, "input", false},
    {0xE892, 0xE892, "label", false},
    {0xE1DB, 0xE1DB, "storage", false},
    {0xE061, 0xE061, "fiber_manual_record", false},
    {0xE161, 0xE161, "save", false},
    {0xE43E, 0xE43E, "add_photo_alternate", false},
    {0xE3F4, 0xE3F4, "image", false},
    // The server rows' actions, by the font's own code points.
    {0xE0DA, 0xE0DA, "vpn_key", false},
    {0xE871, 0xE871, "dashboard", false},
    {0xE32A, 0xE32A, "security", false},
    {0xE889, 0xE889, "history", false}, // the script history of the writing dialogs
    {0xE5CC, 0xE5CC, "chevron_right", true},
    {0xE15D, 0xE15D, "remove_circle_outline", false},
    {0xE2C3, 0xE2C3, "cloud_upload", false},
    {0xE22B, 0xE241, "format_list_bulleted", false},
    // The AI site build page's row links.
    {0xE8F4, 0xE8F4, "visibility", false},
    {0xE863, 0xE863, "autorenew", false},
};

// The installed file first, then our copy (for registering, Qt maps a file but copies a resource font into memory,
// twice).
const QStringList kFontFiles = {
    QStringLiteral("/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf"),
    QStringLiteral(":/ui/fonts/MaterialIcons-Regular.ttf"),
};

QString loadFamily()
{
    // The system's own font (Debian's icon font package) when the font configuration lists it: registering a file
    // makes Qt forget every font it has loaded and read the whole font list again, which on the first page's way
    // to the screen cost more than the rest of its text.
    static const QString kFamily = QStringLiteral("Material Icons");
    if (QFontDatabase::hasFamily(kFamily))
        return kFamily;
    for (const QString& path : kFontFiles) {
        if (!QFile::exists(path))
            continue;
        const int id = QFontDatabase::addApplicationFont(path);
        if (id < 0)
            continue;
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        if (!families.isEmpty())
            return families.first();
    }
    return {};
}

} // namespace

const Entry* find(std::uint32_t code)
{
    for (const Entry& e : kEntries)
        if (e.code == code)
            return &e;
    return nullptr;
}

QString glyph(std::uint32_t code)
{
    const Entry* e = find(code);
    if (!e)
        return {};
    const char32_t cp = e->glyph;
    return QString::fromUcs4(&cp, 1);
}

QString fontFamily()
{
    static const QString family = loadFamily();
    return family;
}

QFont font(int pixelSize)
{
    QFont f(fontFamily());
    f.setPixelSize(qMax(1, pixelSize));
    f.setStyleStrategy(QFont::NoFontMerging);
    return f;
}

namespace {

// The icon font at a size, for drawing a glyph by its index: no text shaping (the font's large ligature table made
// the first icon drawn cost milliseconds, and again at every new size), and a new size is a copy of the loaded
// face, not another font match.
struct IconFaces {
    QRawFont base;
    QHash<int, QRawFont> sized;
};

// Released with the application: a font face outliving it would be freed after Qt's font machinery is gone.
IconFaces*& iconFaces()
{
    static IconFaces* faces = nullptr;
    return faces;
}

// The font file's bytes, read by preloadFont()'s thread; taken by the first icon drawn.
struct FontRead {
    std::thread* thread = nullptr;
    QByteArray bytes;
    std::atomic<bool> done{false}; // the bytes are in
};

FontRead& fontRead()
{
    static FontRead read;
    return read;
}

QByteArray readFontFile()
{
    for (const QString& path : kFontFiles) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            continue;
        QByteArray bytes = f.readAll();
        if (!bytes.isEmpty())
            return bytes;
    }
    return {};
}

// The preloaded bytes; empty when no read was started or it has not ended, and the caller reads the file itself
// (a thread kept waiting on a busy machine would hold up the first icon more than the read).
QByteArray takePreloadedFont()
{
    FontRead& read = fontRead();
    if (!read.thread || !read.done.load(std::memory_order_acquire))
        return {};
    if (read.thread->joinable())
        read.thread->join();
    return std::exchange(read.bytes, {});
}

const QRawFont& rawFont(int pixelSize)
{
    IconFaces*& faces = iconFaces();
    if (!faces) {
        faces = new IconFaces;
        const QByteArray preloaded = takePreloadedFont();
        if (!preloaded.isEmpty())
            faces->base = QRawFont(preloaded, 24);
        for (const QString& path : kFontFiles) {
            if (faces->base.isValid())
                break;
            faces->base = QRawFont(path, 24);
        }
        qAddPostRoutine([] {
            delete iconFaces();
            iconFaces() = nullptr;
        });
    }
    auto it = faces->sized.find(pixelSize);
    if (it == faces->sized.end()) {
        QRawFont f = faces->base;
        if (f.isValid())
            f.setPixelSize(pixelSize);
        it = faces->sized.insert(pixelSize, f);
    }
    return *it;
}

} // namespace

void preloadFont()
{
    FontRead& read = fontRead();
    if (read.thread || !QCoreApplication::instance())
        return;
    read.thread = new std::thread([&read] {
        read.bytes = readFontFile();
        read.done.store(true, std::memory_order_release);
    });
    // Joined as the application ends, if no icon took the bytes by then (the read is done long before).
    qAddPostRoutine([] {
        FontRead& r = fontRead();
        if (r.thread->joinable())
            r.thread->join();
        delete std::exchange(r.thread, nullptr);
        r.bytes.clear();
    });
}

bool fontPreloadDone()
{
    return fontRead().done.load(std::memory_order_acquire);
}

QPixmap pixmap(std::uint32_t code, int size, const QColor& color, bool rightToLeft)
{
    const qreal dpr = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    QPixmap pm(QSize(size, size) * dpr);
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    const QString text = glyph(code);
    if (text.isEmpty())
        return pm;
    QPainter p(&pm);
    p.setRenderHint(QPainter::TextAntialiasing);
    const Entry* e = find(code);
    if (rightToLeft && e && e->mirrorInRtl) {
        p.translate(size, 0);
        p.scale(-1, 1);
    }
    p.setPen(color);
    const QRawFont& raw = rawFont(qMax(1, size));
    const QList<quint32> glyphs = raw.isValid() ? raw.glyphIndexesForString(text) : QList<quint32>();
    if (glyphs.size() != 1 || glyphs.first() == 0) {
        p.setFont(font(size));
        p.drawText(QRect(0, 0, size, size), Qt::AlignCenter, text);
        return pm;
    }
    // Centred as a line of text would be: the advance across, ascent plus descent down.
    const qreal advance = raw.advancesForGlyphIndexes(glyphs).value(0).x();
    QGlyphRun run;
    run.setRawFont(raw);
    run.setGlyphIndexes(glyphs);
    run.setPositions({QPointF(0, 0)});
    p.drawGlyphRun(QPointF((size - advance) / 2, (size - raw.ascent() - raw.descent()) / 2 + raw.ascent()), run);
    return pm;
}

QIcon qicon(std::uint32_t code, int size, const QColor& color)
{
    return QIcon(pixmap(code, size, color));
}

QString objectNameFor(std::uint32_t code)
{
    return QStringLiteral("icon-0x%1").arg(code, 0, 16).toUpper().replace(QStringLiteral("ICON-0X"), QStringLiteral("icon-0x"));
}

QLabel* label(std::uint32_t code, int size, const QColor& color, QWidget* parent)
{
    auto* l = new QLabel(parent);
    l->setObjectName(objectNameFor(code));
    l->setFixedSize(size, size);
    l->setPixmap(pixmap(code, size, color, l->layoutDirection() == Qt::RightToLeft));
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
    return l;
}

} // namespace icons
