/*
 * Answers requests by what the Call's row says: collection, filter, id field, fields to set and
 * reply key, so one handler serves many methods. RecordFilter reads the request and the rule once
 * and then tests records; doList and selection() run it over the stored rows, and pagedRows cuts
 * and presents the page. Search texts and sorted lists are kept per thread with pointers into the
 * store's rows, and are good just as long as the collection's revision stays the same. A task is a
 * msg on the record plus a job in the store, set by startTasks and taken away by doTaskStop.
 */
#include "methods/Generic.h"

#include "FormDecode.h"

#include "core/Crypto.h"

#include <QDateTime>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <deque>
#include <tuple>

namespace standin {

// Fills a template from the request: a text "@gid" becomes the request's gid with its own type, so
// {"gid":"@gid"} with gid 5 gives {"gid":5}. A field the request lacks becomes null. A lone "@"
// stays a text, and objects are walked to any depth, but lists are returned as they are, without
// looking inside.
Json substitute(const Json& tpl, const Json& form)
{
    if (tpl.is_string()) {
        const std::string& s = tpl.get_ref<const std::string&>();
        if (s.size() > 1 && s[0] == '@') {
            const Json* v = json::find(form, s.substr(1));
            return v ? *v : Json(nullptr);
        }
        return tpl;
    }
    if (tpl.is_object()) {
        Json out = Json::object();
        for (auto it = tpl.begin(); it != tpl.end(); ++it)
            out[it.key()] = substitute(it.value(), form);
        return out;
    }
    return tpl;
}


// A list becomes its items with a space after each, so ["a","b"] reads as "a b " with the space at
// the end.
std::string recordText(const Json& v)
{
    if (v.is_array()) {
        std::string out;
        for (const Json& i : v)
            out += recordText(i) + " ";
        return out;
    }
    return scalarText(v);
}

// scalarText(v) == text, without a copy of a text value.
static bool textIs(const Json& v, const std::string& text)
{
    return v.is_string() ? v.get_ref<const std::string&>() == text : scalarText(v) == text;
}

// Compares by text, so a number and its written form are equal. A list field matches when one of
// its items does, and a missing field matches nothing, not even an empty text.
static bool fieldIs(const Json& rec, std::string_view f, const std::string& want)
{
    const Json* have = json::find(rec, f);
    if (!have)
        return false;
    if (have->is_array()) {
        for (const Json& i : *have)
            if (textIs(i, want))
                return true;
        return false;
    }
    return textIs(*have, want);
}

bool fieldEquals(const Json& rec, std::string_view f, const Json& want) { return fieldIs(rec, f, scalarText(want)); }

// recordText(v) appended to out.
static void appendRecordText(std::string& out, const Json& v)
{
    if (v.is_array()) {
        // The space after each item keeps neighbours apart: in ["ab","cd"] a search for "bc" finds
        // nothing.
        for (const Json& i : v) {
            appendRecordText(out, i);
            out += ' ';
        }
    } else if (v.is_string()) {
        out += v.get_ref<const std::string&>();
    } else {
        out += scalarText(v);
    }
}

// Empty, unreadable or non-object text gives an empty object, so callers can loop over the result
// without a check.
Json rowJson(std::string_view text)
{
    if (text.empty())
        return Json::object();
    auto j = json::parse(text);
    return j && j->is_object() ? *j : Json::object();
}

// What counts as not asked: missing, null, an empty text or the number 0. The text "0" and the
// flag false do count as asked, which is why flags are kept out of the number test.
static bool noFilter(const Json* v)
{
    if (!v || v->is_null())
        return true;
    if (v->is_string())
        return v->get<std::string>().empty();
    if (auto n = json::toInt(*v); n && !v->is_boolean())
        return *n == 0;
    return false;
}

// When the request has "keywords", even an empty list, "keyword" is not looked at. Empty words are
// dropped, as they would match every record.
static QStringList searchWords(const Json& form)
{
    QStringList words = textList(form, "keywords");
    if (!json::find(form, "keywords"))
        words = QStringList{qtextOf(form, "keyword")};
    words.removeAll(QString());
    return words;
}

// A search word, matched as QString::contains(word, Qt::CaseInsensitive) on the record's text would match it, but
// on the UTF-8 bytes where that gives the same answer: a word that folds to ASCII in a text that is all ASCII,
// and a word of characters that have no case and are no other character's folded form (digits, punctuation,
// CJK), which only match themselves.
SearchWord::SearchWord(const QString& w) : text(w)
{
    const QString folded = w.toCaseFolded();
    // Tested on the folded word, not the typed one: the Kelvin sign folds to a plain k and so
    // belongs to the ASCII case.
    const bool ascii = std::all_of(folded.begin(), folded.end(), [](QChar ch) { return ch.unicode() < 0x80; });
    auto caseless = [](QChar ch) {
        const char16_t u = ch.unicode();
        if (u < 0x80)
            return !((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z'));
        // The gaps between the last three ranges are the full-width Latin letters, which do have
        // case and must not be matched byte by byte.
        return (u >= 0x3000 && u <= 0x30FF) || (u >= 0x3400 && u <= 0x4DBF) || (u >= 0x4E00 && u <= 0x9FFF)
            || (u >= 0xFF01 && u <= 0xFF20) || (u >= 0xFF3B && u <= 0xFF40) || (u >= 0xFF5B && u <= 0xFF65);
    };
    // A word that fits neither case, such as one mixing Latin letters with Chinese, keeps the
    // default mode, and in() then lets QString compare it.
    if (ascii) {
        mode = Mode::Ascii;
        bytes = folded.toStdString();
    } else if (std::all_of(w.begin(), w.end(), caseless)) {
        mode = Mode::Bytes;
        bytes = w.toStdString();
    }
}

bool SearchWord::in(std::string_view hay) const
{
    if (mode == Mode::Bytes)
        return hay.find(bytes) != std::string_view::npos;
    // The text must be ASCII as well: a character outside it may fold to an ASCII letter, which a
    // byte search would miss. Only the text is lowered here, since the word was folded when it was
    // read.
    if (mode == Mode::Ascii && std::all_of(hay.begin(), hay.end(), [](char ch) { return uchar(ch) < 0x80; })) {
        auto lower = [](char ch) { return ch >= 'A' && ch <= 'Z' ? char(ch - 'A' + 'a') : ch; };
        return std::search(hay.begin(), hay.end(), bytes.begin(), bytes.end(),
                           [&](char a, char b) { return lower(a) == b; }) != hay.end();
    }
    return QString::fromUtf8(hay.data(), qsizetype(hay.size())).contains(text, Qt::CaseInsensitive);
}

// Finds a field by trying the place where it was last found, since records of one collection tend
// to hold their fields in the same order. The hint is checked by name before use, so a record laid
// out differently costs a walk but gives no wrong field.
const Json* FieldRef::in(const Json& rec) const
{
    if (!rec.is_object())
        return nullptr;
    const Json::object_t& fields = rec.get_ref<const Json::object_t&>();
    const auto first = fields.begin();
    if (hint_ < fields.size() && first[std::ptrdiff_t(hint_)].first == name_)
        return &first[std::ptrdiff_t(hint_)].second;
    for (auto it = first; it != fields.end(); ++it)
        if (it->first == name_) {
            // Changes the object although the method is const, so a FieldRef must not be used by
            // two threads at once.
            hint_ = size_t(it - first);
            return &it->second;
        }
    return nullptr;
}

// Whether v is there and reads as a text (what a non-empty textOf tells, without the copy).
static bool hasText(const Json* v)
{
    if (!v)
        return false;
    // A 0 and a false count as text here, unlike in noFilter; lists, objects and null do not.
    return v->is_string() ? !v->get_ref<const std::string&>().empty() : v->is_number() || v->is_boolean();
}

// Whether the value (a list: one of its items) reads as one of the texts.
static bool valueIsOneOf(const Json* have, const std::vector<std::string>& wants,
                         const std::unordered_set<std::string>& many)
{
    if (!have)
        return false;
    auto is = [&](const Json& v) {
        // The set is filled by the constructor for more than four wanted texts; with fewer it
        // stays empty and the short list is walked instead.
        if (!many.empty())
            return v.is_string() ? many.count(v.get_ref<const std::string&>()) > 0 : many.count(scalarText(v)) > 0;
        if (v.is_string())
            return std::find(wants.begin(), wants.end(), v.get_ref<const std::string&>()) != wants.end();
        const std::string text = scalarText(v); // a number's text made once, not once per wanted value
        return std::find(wants.begin(), wants.end(), text) != wants.end();
    };
    return have->is_array() ? std::any_of(have->begin(), have->end(), is) : is(*have);
}

// Filter tokens, separated by spaces:
//   f        record f equals request f (no filter when the request leaves it empty or 0)
//   p:f      record f equals request p
//   f[] p[]:f  record f is one of the request's list (no filter when the list is empty)
//   ~f1|f2   every search word ("keywords" list or one "keyword" text) is in one of the fields
//   f!       record f is set (not empty, not 0, not false)
//   p^f      an item of record f (a text or a list) starts with the request's text p (none: no filter)
//   tap      the site list tabs: "task" (msg set), "tip" (tip set), "installed" (every site: one stays
//            there while a task runs on it, so the list's refresh can follow the task)
// What the request asks is read once; a token the request leaves empty is no test at all.
// The text a keyword search reads in a record: the fields' texts, each followed by a line break.
static void searchText(std::string& out, const Json& rec, const std::vector<FieldRef>& fields)
{
    out.clear();
    for (const FieldRef& f : fields)
        if (const Json* v = f.in(rec)) {
            appendRecordText(out, *v);
            // The line break keeps a word from matching across the end of one field and the start
            // of the next.
            out += '\n';
        }
}

// Those texts for every record of coll, kept while the collection does not change: a search typed into a
// list asks again for each page and each refresh.
static const RecordFilter::Texts& storedSearchTexts(const Store& store, const QString& coll, std::string_view rule,
                                                    const std::vector<FieldRef>& fields)
{
    struct Kept {
        const Store* store;
        QString coll;
        std::string rule;
        std::uint64_t revision;
        RecordFilter::Texts texts;
    };
    // One set per thread, so no lock is needed. A deque is used because adding at the end and
    // dropping the front leave the other entries where they are, and filters hold pointers to the
    // texts of theirs.
    thread_local std::deque<Kept> kept;
    const std::uint64_t revision = store.revision(coll);
    auto it = std::find_if(kept.begin(), kept.end(),
                           [&](const Kept& k) { return k.store == &store && k.coll == coll && k.rule == rule; });
    if (it != kept.end() && it->revision == revision)
        return it->texts;
    if (it == kept.end()) {
        // At most four searches are kept, and the one entered first goes, however recently it was
        // used. An entry that is merely out of date is refilled in place and not counted again.
        if (kept.size() >= 4)
            kept.pop_front();
        it = kept.insert(kept.end(), Kept{&store, coll, std::string(rule), 0, {}});
    }
    it->texts.clear();
    const std::map<qint64, Json>& recs = store.rows(coll);
    it->texts.reserve(recs.size());
    std::string text;
    for (const auto& [id, r] : recs) {
        searchText(text, r, fields);
        // The key is the record's address in the store. A copy of the record is therefore not
        // found here, and the filter reads its text afresh.
        it->texts.emplace(&r, text);
    }
    it->revision = revision;
    return it->texts;
}

// Turns the rule into tests, all of which a record must pass. With the rule "gid ~name|alias" and
// a request of gid 3 and keyword "ab", it makes one test for gid equal to "3" and one that looks
// for "ab" in name and alias. Without a store, search texts are made record by record.
RecordFilter::RecordFilter(const Json& form, std::string_view rule, const Store* store, const QString& coll)
{
    while (!rule.empty()) {
        size_t end = rule.find(' ');
        std::string_view tok = rule.substr(0, end);
        rule = end == std::string_view::npos ? std::string_view() : rule.substr(end + 1);
        if (tok.empty())
            continue;
        Test t;
        if (tok == "tap") {
            const std::string tap = textOf(form, "tap");
            // Another value, "installed" among them, adds no test, so all sites stay in the list.
            if (tap != "task" && tap != "tip")
                continue;
            t.kind = Test::Kind::HasText;
            t.field = FieldRef(tap == "task" ? "msg" : "tip");
        } else if (tok[0] == '~') {
            const QStringList words = searchWords(form);
            if (words.isEmpty())
                continue;
            t.kind = Test::Kind::Words;
            for (const QString& w : words)
                t.words.emplace_back(w);
            std::string_view fs = tok.substr(1);
            while (!fs.empty()) {
                size_t bar = fs.find('|');
                t.fields.emplace_back(fs.substr(0, bar));
                fs = bar == std::string_view::npos ? std::string_view() : fs.substr(bar + 1);
            }
            // The token goes along as part of the key, since the same collection searched over
            // other fields has other texts.
            if (store)
                t.texts = &storedSearchTexts(*store, coll, tok, t.fields);
        } else if (tok.back() == '!') {
            t.kind = Test::Kind::Set;
            t.field = FieldRef(tok.substr(0, tok.size() - 1));
        } else if (size_t caret = tok.find('^'); caret != std::string_view::npos) {
            const std::string head = textOf(form, tok.substr(0, caret));
            if (head.empty())
                continue;
            t.kind = Test::Kind::Prefix;
            t.field = FieldRef(tok.substr(caret + 1));
            t.wants.push_back(head);
        } else {
            std::string_view p = tok, f = tok;
            // Without a colon, request and record use the same name, so both start as the whole
            // token.
            if (size_t colon = tok.find(':'); colon != std::string_view::npos) {
                p = tok.substr(0, colon);
                f = tok.substr(colon + 1);
            }
            const bool isList = p.size() > 2 && p.substr(p.size() - 2) == "[]";
            if (isList) {
                p.remove_suffix(2);
                // In "gid[]" both names still carry the brackets, and the record's field has to
                // lose them too.
                if (f.size() > 2 && f.substr(f.size() - 2) == "[]")
                    f.remove_suffix(2);
                const Json want = listField(form, p);
                if (want.empty())
                    continue;
                for (const Json& w : want)
                    t.wants.push_back(scalarText(w));
            } else {
                const Json* want = json::find(form, p);
                if (noFilter(want))
                    continue;
                t.wants.push_back(scalarText(*want));
            }
            t.kind = Test::Kind::Equals;
            t.field = FieldRef(f);
            // From five wanted texts on a hash set takes over from the walk, which matters for
            // long id lists tested against many records.
            if (t.wants.size() > 4)
                t.many.insert(t.wants.begin(), t.wants.end());
        }
        tests_.push_back(std::move(t));
    }
}

// Stops at the first test that fails; with no tests everything passes. The shared buffer hay_ and
// the field hints change during the call, so one filter belongs to one thread.
bool RecordFilter::operator()(const Json& rec) const
{
    for (const Test& t : tests_) {
        switch (t.kind) {
        case Test::Kind::HasText:
            if (!hasText(t.field.in(rec)))
                return false;
            break;
        case Test::Kind::Set: {
            const Json* v = t.field.in(rec);
            // noFilter takes false for a given value, so the flag is tested on its own.
            if (!v || noFilter(v) || (v->is_boolean() && !v->get<bool>()))
                return false;
            break;
        }
        case Test::Kind::Prefix: {
            // The items of listField(rec, field), read in place.
            const Json* v = t.field.in(rec);
            // An empty field is turned down before the comparison, and an empty list fails below
            // because none of its items starts with the text.
            if (!v || v->is_null() || (v->is_string() && v->get_ref<const std::string&>().empty()))
                return false;
            auto starts = [&](const Json& item) {
                return item.is_string() ? item.get_ref<const std::string&>().starts_with(t.wants[0])
                                        : scalarText(item).starts_with(t.wants[0]);
            };
            if (v->is_array() ? std::none_of(v->begin(), v->end(), starts) : !starts(*v))
                return false;
            break;
        }
        case Test::Kind::Equals:
            if (!valueIsOneOf(t.field.in(rec), t.wants, t.many))
                return false;
            break;
        case Test::Kind::Words: {
            std::string_view text;
            // The iterator means something just when texts are kept, so t.texts is tested again
            // before kept is used. Otherwise the text is built into hay_, whose memory is reused
            // from record to record.
            if (auto kept = t.texts ? t.texts->find(&rec) : Texts::const_iterator(); t.texts && kept != t.texts->end()) {
                text = kept->second;
            } else {
                searchText(hay_, rec, t.fields);
                text = hay_;
            }
            // All fields form one text, so two words may be found in two different fields.
            for (const SearchWord& w : t.words)
                if (!w.in(text))
                    return false;
            break;
        }
        }
    }
    return true;
}

// Reads request and rule anew at each call and keeps no search texts, which suits records that are
// not in the store.
bool matches(const Json& rec, const Json& form, std::string_view rule) { return RecordFilter(form, rule)(rec); }

// Checks how a rule is written and returns its first bad token, or an empty text when all are well
// formed. The branches stand in the same order as in the RecordFilter constructor, so a token is
// judged as the kind it would be read as; a new kind of token has to be added in both.
QString badFilterToken(std::string_view rule)
{
    auto name = [](std::string_view n) {
        return !n.empty() && std::all_of(n.begin(), n.end(), [](char ch) {
            return (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '_';
        });
    };
    // The flag may says whether a plain name without brackets is allowed as well.
    auto listName = [&](std::string_view n, bool may) {
        if (n.size() > 2 && n.substr(n.size() - 2) == "[]")
            n.remove_suffix(2);
        else if (!may)
            return false;
        return name(n);
    };
    while (!rule.empty()) {
        const size_t end = rule.find(' ');
        const std::string_view tok = rule.substr(0, end);
        rule = end == std::string_view::npos ? std::string_view() : rule.substr(end + 1);
        bool good = false;
        if (tok == "tap") {
            good = true;
        } else if (!tok.empty() && tok[0] == '~') {
            good = tok.size() > 1;
            for (std::string_view fs = tok.substr(1); good && !fs.empty();) {
                const size_t bar = fs.find('|');
                good = name(fs.substr(0, bar));
                fs = bar == std::string_view::npos ? std::string_view() : fs.substr(bar + 1);
                // A bar at the end, as in "~name|", is refused here; a doubled bar fails as an
                // empty name.
                good = good && !(bar != std::string_view::npos && fs.empty());
            }
        } else if (!tok.empty() && tok.back() == '!') {
            good = name(tok.substr(0, tok.size() - 1));
        } else if (const size_t caret = tok.find('^'); caret != std::string_view::npos) {
            good = name(tok.substr(0, caret)) && name(tok.substr(caret + 1));
        } else if (const size_t colon = tok.find(':'); colon != std::string_view::npos) {
            const std::string_view p = tok.substr(0, colon), f = tok.substr(colon + 1);
            const bool list = p.size() > 2 && p.substr(p.size() - 2) == "[]";
            // With brackets on the request's side the record's side may have them or not; without
            // them neither side may.
            good = list ? listName(p, false) && listName(f, true) : name(p) && name(f);
        } else {
            good = listName(tok, true);
        }
        // Two spaces in a row make an empty token, which the filter itself skips but this check
        // reports as "(empty)".
        if (!good)
            return qs(tok).isEmpty() ? QStringLiteral("(empty)") : qs(tok);
    }
    return {};
}

// Works on its own copy of the request. A cate_key sent by the caller is removed first, so the
// filter sees just the one worked out here from cate_id.
Json filterForm(const Call& c, Json form)
{
    // Articles hold the keys of their categories, the request names one category by id: its key, which starts
    // the keys of its sub-categories too. An unknown category matches nothing.
    form.erase("cate_key");
    if (const qint64 cate = intOf(form, "cate_id"); cate > 0) {
        auto rec = c.env.store.get("article_cate", cate);
        const std::string key = rec ? textOf(*rec, "uni_key") : std::string();
        // An empty key would count as no filter and let every article through, so a character that
        // no key starts with stands in for it.
        form["cate_key"] = key.empty() ? std::string("\x01") : key;
    }
    return form;
}

// The ids of the records that pass the filter, in id order.
static QList<qint64> filteredIds(const Call& c, const QString& coll, const Json& request, std::string_view rule)
{
    QList<qint64> out;
    const RecordFilter passes(filterForm(c, request), rule, &c.env.store, coll);
    for (const auto& [id, r] : c.env.store.rows(coll))
        if (passes(r))
            out.append(intOf(r, "id"));
    return out;
}

// Resolves what the user ticked into ids. With check_all set, uncheck_ids [4] and records 3, 4 and
// 5 passing the filter, the result is 3 and 5. When ids are named instead, the filter is not
// applied and ids without a record are dropped.
QList<qint64> selection(const Call& c, const QString& coll)
{
    QList<qint64> checked, unchecked;
    bool all = false;
    if (c.row.sel == Sel::Product) {
        checked = idsOf(c.form, "product_check");
        unchecked = idsOf(c.form, "product_un_check");
        // Product requests have no flag of their own: an empty product_check means all that pass
        // the filter, less those in product_un_check.
        all = checked.isEmpty();
    } else if (c.row.sel == Sel::Ids) {
        checked = idsOf(c.form, "check_ids");
        all = checked.isEmpty(); // stopping with no ids stops every task of the filter
    } else {
        checked = idsOf(c.form, "check_ids");
        unchecked = idsOf(c.form, "uncheck_ids");
        all = boolOf(c.form, "check_all");
    }
    QList<qint64> out;
    if (all) {
        // A set, because each filtered id is looked up in it and the lists can be long.
        const QSet<qint64> skipped(unchecked.begin(), unchecked.end());
        for (qint64 id : filteredIds(c, coll, c.form, c.row.filter))
            if (!skipped.contains(id))
                out.append(id);
    } else {
        const std::map<qint64, Json>& stored = c.env.store.rows(coll);
        for (qint64 id : checked)
            if (stored.count(id))
                out.append(id);
    }
    return out;
}

// The records a method acts on: the selection, or the ids in the row's id field.
static QList<qint64> targets(const Call& c, const QString& coll)
{
    // Ids from the id field are handed on as sent, without a look in the store, so callers must
    // cope with one that has no record.
    if (c.row.sel != Sel::None)
        return selection(c, coll);
    return idsOf(c.form, c.row.id);
}

// Walks the collection in id order and returns a copy of the first match, so the lowest id wins
// among equals.
std::optional<Json> findBy(const Call& c, const QString& coll, std::string_view f, const Json& want)
{
    const std::string text = scalarText(want);
    for (const auto& [id, r] : c.env.store.rows(coll))
        if (fieldIs(r, f, text))
            return r;
    return std::nullopt;
}

// ---- generic handlers ---------------------------------------------------------------------------------------

std::pair<qint64, qint64> pageWindow(qint64 total, qint64 page, qint64 size)
{
    // Gives the positions from and to, the second not included. With 95 records and size 20, page
    // 5 starts at 80 and ends at 95, while page 6 gives 95 and 95, an empty page. Sizes outside 1
    // to kMaxPageSize are brought into that range and pages below 1 become 1.
    size = std::clamp<qint64>(size, 1, kMaxPageSize);
    page = std::max<qint64>(1, page);
    total = std::max<qint64>(0, total);
    // Compared before multiplying: a page far past the end must not overflow into a negative offset.
    const qint64 from = page - 1 >= (total + size - 1) / size ? total : (page - 1) * size;
    // The rest, total - from, is taken first, so the sum cannot run past the end of the list.
    return {from, std::min(total, from + std::min(size, total - from))};
}

// A page or size of 0 does not count. Without any of the three the caller gets the whole list,
// even on a row that can page.
bool pagingAsked(const Json& form)
{
    for (const char* key : {"page", "limit", "page_size"})
        if (!noFilter(json::find(form, key)))
            return true;
    return false;
}

// Expects the records oldest first, or sorted against the wanted order, because the list is turned
// here unless the row says asc. The pointers have to stay good until the reply is built.
Json pagedRows(const Call& c, std::vector<const Json*> recs, const char* listKey)
{
    const QString coll = c.coll();
    if (!c.row.asc)
        std::reverse(recs.begin(), recs.end()); // newest first
    Json r = ok();
    const qint64 total = qint64(recs.size());
    qint64 from = 0, to = total;
    if (c.row.paged > 0 && pagingAsked(c.form)) {
        qint64 limit = intOf(c.form, "limit", intOf(c.form, "page_size", 0));
        // Without a usable size in the request the row's own page size applies.
        if (limit <= 0)
            limit = c.row.paged;
        std::tie(from, to) = pageWindow(total, intOf(c.form, "page", 1), limit);
    }
    Json list = Json::array();
    // Records are prepared for showing here, after the cut, so the cost follows the page and not
    // the collection.
    for (qint64 i = from; i < to; ++i)
        list.push_back(present(c, coll, *recs[size_t(i)]));
    r[listKey] = std::move(list);
    // The count is of all that passed the filter, not of this page.
    if (c.row.paged > 0 || c.row.total)
        r["total"] = total;
    return r;
}

// For records made by the caller instead of read from the store: recs is held by value, so the
// pointers into it last through the call.
Json paged(const Call& c, std::vector<Json> recs, const char* listKey)
{
    std::vector<const Json*> held;
    held.reserve(recs.size());
    for (const Json& r : recs)
        held.push_back(&r);
    return pagedRows(c, std::move(held), listKey);
}

// "order_by" as "<table>.<field> desc" (or "asc"): the records in that order, ties newest first. Records of
// one second keep their order by the exact time they were last touched. Sorted against the list's own
// newest-first turn, which paged() then makes.
struct Order {
    std::string field;
    // The direction of the sort itself, before pagedRows turns the list, and so not always the one
    // the request named.
    bool ascending = true;
};
static std::optional<Order> askedOrder(const Call& c, const Json& form);
static void sortRows(std::vector<const Json*>& recs, const Order& order);

// Every record of coll in that order, kept while the collection stays as it is: each page of a list asks again.
static const std::vector<const Json*>& orderedRows(const Call& c, const QString& coll, const Order& order)
{
    struct Kept {
        const Store* store;
        QString coll;
        Order order;
        std::uint64_t revision;
        std::vector<const Json*> recs;
    };
    // Up to eight orders per thread. The pointers lead into the store's rows, so an entry may be
    // used just while its revision equals the collection's.
    thread_local std::deque<Kept> kept;
    const Store& store = c.env.store;
    const std::uint64_t revision = store.revision(coll);
    auto it = std::find_if(kept.begin(), kept.end(), [&](const Kept& k) {
        return k.store == &store && k.coll == coll && k.order.field == order.field && k.order.ascending == order.ascending;
    });
    if (it != kept.end() && it->revision == revision)
        return it->recs;
    if (it == kept.end()) {
        if (kept.size() >= 8)
            kept.pop_front();
        it = kept.insert(kept.end(), Kept{&store, coll, order, 0, {}});
    }
    // The rows come in id order, and the stable sort keeps that order among equals.
    it->recs.clear();
    for (const auto& [id, r] : store.rows(coll))
        it->recs.push_back(&r);
    sortRows(it->recs, order);
    it->revision = revision;
    return it->recs;
}

// Builds the list reply: request completed by the row's defaults, then filter, order and page. A
// field the request does send keeps its value, even an empty one, so a client can switch a default
// off.
Json doList(Call& c)
{
    Json form = filterForm(c, c.form);
    const Json defaults = rowJson(c.row.defaults);
    for (auto it = defaults.begin(); it != defaults.end(); ++it)
        if (!json::find(form, it.key()))
            form[it.key()] = it.value();
    std::vector<const Json*> recs;
    const RecordFilter passes(form, c.row.filter, &c.env.store, c.coll());
    // The filter keeps the order it is given: filtering the sorted whole is sorting what passes.
    const std::optional<Order> order = textOf(form, "order_by").empty() ? std::nullopt : askedOrder(c, form);
    // An order_by that askedOrder turns down is ignored, and the list comes in its usual order.
    if (order) {
        for (const Json* r : orderedRows(c, c.coll(), *order))
            if (passes(*r))
                recs.push_back(r);
    } else {
        for (const auto& [id, r] : c.env.store.rows(c.coll()))
            if (passes(r))
                recs.push_back(&r);
    }
    // The row's key is copied to a string because a string_view need not end in a zero; the copy
    // lives until the call returns.
    return pagedRows(c, std::move(recs), std::string(c.row.key).c_str());
}

// Finds one record either by the value of the field named in the row or by numeric id. An empty
// value finds nothing, so it cannot hit a record whose field happens to be empty.
static std::optional<Json> lookup(const Call& c)
{
    if (c.row.by) {
        const Json* want = json::find(c.form, c.row.id);
        if (noFilter(want))
            return std::nullopt;
        return findBy(c, c.coll(), c.row.id, *want);
    }
    const qint64 id = intOf(c.form, c.row.id);
    return id > 0 ? c.env.store.get(c.coll(), id) : std::nullopt;
}

Json doGet(Call& c)
{
    auto rec = lookup(c);
    if (!rec)
        return fail(1, QStringLiteral("记录不存在"));
    Json shown = present(c, c.coll(), *rec);
    // Here the named fields go straight into the reply, with null for any the record lacks,
    // instead of the record under one key.
    if (!c.row.fields.empty()) {
        Json r = ok();
        for (const QString& f : qs(c.row.fields).split('|'))
            r[f.toStdString()] = shown.value(f.toStdString(), Json());
        return r;
    }
    return c.row.key.empty() ? ok() : ok({{std::string(c.row.key), shown}});
}

// Takes from the request what may be stored. The id is left out because it chooses the record, and
// names starting with an underscore because they are kept for the backend's own fields, such as
// _up_ms. When the row lists allowed fields, others are silently dropped.
Json recordFields(const Call& c)
{
    static const QSet<QString> transport{"method", "access_token"};
    Json rec = Json::object();
    const QString idParam = qs(c.row.id);
    QSet<QString> only;
    if (!c.row.only.empty())
        for (const QString& f : qs(c.row.only).split('|'))
            only.insert(f);
    for (auto it = c.form.begin(); it != c.form.end(); ++it) {
        const QString k = QString::fromStdString(it.key());
        if (transport.contains(k) || k == "id" || k == idParam || k.startsWith('_'))
            continue;
        if (!only.isEmpty() && !only.contains(k))
            continue;
        rec[it.key()] = it.value();
    }
    return rec;
}

// Everything arrives as text, and a whole record sent back holds every field as text: a field the record (or
// a new record's defaults) already holds as a number, a flag or a list keeps that type. The refusal, else empty.
QString keepTypes(const Json& base, Json& fields)
{
    // Converts the fields in place and stops at the first one that does not fit, so after a
    // refusal the set is half converted and should be thrown away, as saveRecord does.
    for (auto it = fields.begin(); it != fields.end(); ++it) {
        const Json* was = json::find(base, it.key());
        Json& v = it.value();
        // A field not known before, a list, an object, null or a value already of the right type
        // is taken as it comes.
        if (!was || v.is_structured() || v.is_null() || (v.type() == was->type()))
            continue;
        bool good = true;
        if (was->is_boolean()) {
            auto b = json::toBool(v);
            good = b.has_value();
            if (good)
                v = *b;
        } else if (was->is_number_integer()) {
            auto n = json::toInt(v);
            // The text "12" becomes 12, but a number with a fraction part is refused and not cut
            // to a whole one.
            good = n.has_value() && !v.is_number_float();
            if (good)
                v = *n;
        } else if (was->is_number_float()) {
            auto d = json::toReal(v);
            good = d.has_value();
            if (good)
                v = *d;
        } else if (was->is_array()) {
            // A single value becomes a list of one, and an empty text an empty list, so "a" is
            // stored as ["a"].
            v = v.is_string() && v.get_ref<const std::string&>().empty() ? Json::array() : Json::array({v});
        }
        if (!good)
            return QStringLiteral("字段格式错误：%1").arg(QString::fromStdString(it.key()).left(80));
    }
    return {};
}

// Both fields come from one reading of the clock: the text for showing, exact to the second, and
// the milliseconds that sortRows uses to order records within the same second.
void touch(const Env& env, Json& rec)
{
    const qint64 now = nowMs(env);
    rec["up_time"] = QDateTime::fromMSecsSinceEpoch(now).toString("yyyy-MM-dd HH:mm:ss").toStdString();
    rec["_up_ms"] = now;
}

static std::optional<Order> askedOrder(const Call& c, const Json& form)
{
    const QStringList parts = qtextOf(form, "order_by").simplified().split(' ');
    // Only what follows the last dot is used, so "web.up_time desc" sorts by up_time whatever the
    // table is called.
    const QString field = parts.value(0).section('.', -1);
    const QString dir = parts.value(1, QStringLiteral("asc")).toLower();
    static const QRegularExpression name(QStringLiteral("^[a-z_]{1,40}$"));
    if (parts.size() > 2 || !name.match(field).hasMatch() || (dir != "asc" && dir != "desc"))
        return std::nullopt;
    // The list is turned later unless the row says asc, so "desc" is sorted ascending on a normal
    // row and descending on an asc row.
    return Order{field.toStdString(), (dir == "desc") != c.row.asc};
}

static void sortRows(std::vector<const Json*>& recs, const Order& order)
{
    const std::string& f = order.field;
    // Other fields have no finer value behind them, and their ties are left to the stable sort.
    const std::string exact = f == "up_time" ? "_up_ms" : "";
    const bool ascending = order.ascending;
    struct Keyed {
        double ms;
        std::string_view text;
        const Json* rec;
    };
    // Each record's key made once, not at every comparison; texts are read in place, others made once.
    std::vector<Keyed> keyed;
    // The keys hold views into these texts. A deque leaves them in place as it grows, while a
    // vector would move them and leave the views pointing at nothing.
    std::deque<std::string> made;
    keyed.reserve(recs.size());
    const FieldRef byField(f), byMs(exact);
    for (const Json* r : recs) {
        const Json* ms = exact.empty() ? nullptr : byMs.in(*r);
        const Json* v = byField.in(*r);
        std::string_view text;
        if (v && v->is_string())
            text = v->get_ref<const std::string&>();
        else if (v)
            text = made.emplace_back(scalarText(*v));
        keyed.push_back({ms ? json::toReal(*ms).value_or(0) : 0.0, text, r});
    }
    // Equal records keep the id order they came in, which the later turn makes newest first.
    std::stable_sort(keyed.begin(), keyed.end(), [&](const Keyed& a, const Keyed& b) {
        const bool lt = a.text != b.text ? a.text < b.text : a.ms < b.ms;
        const bool gt = a.text != b.text ? a.text > b.text : a.ms > b.ms;
        // Both directions use a strict comparison. Using "not less" for descending would call
        // equal records ordered both ways, which the sort does not allow.
        return ascending ? lt : gt;
    });
    for (size_t i = 0; i < keyed.size(); ++i)
        recs[i] = keyed[i].rec;
}

// Updates the record when id is above 0, otherwise makes one from the collection's defaults. The
// new fields are laid over the old, so fields not sent keep their values. A null return means
// nothing was stored; why is filled just when a field was refused, not when the record is missing
// or the store fails.
Json saveRecord(Call& c, const QString& coll, qint64 id, const Json& fields, QString* why)
{
    Json rec;
    if (id > 0) {
        auto old = c.env.store.get(coll, id);
        if (!old)
            return nullptr;
        rec = *old;
    } else {
        rec = newRecordDefaults(coll);
    }
    // A copy, because keepTypes rewrites values in place. Types and secrets are dealt with before
    // the merge, so a refusal leaves the stored record untouched.
    Json f = fields;
    QString bad = keepTypes(rec, f);
    if (bad.isEmpty())
        bad = sealSecrets(c, coll, f);
    if (!bad.isEmpty()) {
        if (why)
            *why = bad;
        return nullptr;
    }
    for (auto it = f.begin(); it != f.end(); ++it)
        rec[it.key()] = it.value();
    if (coll == "web")
        touch(c.env, rec);
    // Made once and then kept, since other records refer to it, as articles do to their
    // categories.
    if (c.row.unikey && textOf(rec, "uni_key").empty())
        rec["uni_key"] = crypto::randomHex(16).toStdString();
    if (id > 0) {
        // Set again after the merge, so an id among the fields cannot redirect the write to
        // another record.
        rec["id"] = id;
        if (!c.env.store.put(coll, rec))
            return nullptr;
    } else if (!c.env.store.insert(coll, rec)) {
        return nullptr;
    }
    return rec;
}

Json doSave(Call& c)
{
    const QString coll = c.coll();
    Json fields = recordFields(c);
    if (!c.row.each.empty()) {
        // One record per item of a list field (code.add, article.keyword.add).
        const QString rule = qs(c.row.each);
        // The rule has the form list:item. With "keywords:word" and keywords ["a","","b"], two
        // records are made, one with word "a" and one with "b".
        const std::string listKey = rule.section(':', 0, 0).toStdString();
        const std::string itemKey = rule.section(':', 1, 1).toStdString();
        Json items = listField(c.form, listKey);
        // The list is not a field of the new records, so it leaves the fields they share.
        fields.erase(listKey);
        Json made = Json::array();
        for (const Json& item : items) {
            if (item.is_string() && item.get<std::string>().empty())
                continue;
            Json f = fields;
            f[itemKey] = item;
            Json rec = saveRecord(c, coll, 0, f);
            if (rec.is_null())
                return fail(1, QStringLiteral("保存失败"));
            made.push_back(present(c, coll, rec));
        }
        return c.row.key.empty() ? ok() : ok({{std::string(c.row.key), made}});
    }
    // A row marked create makes a new record even when the request carries an id.
    const qint64 id = c.row.create ? 0 : intOf(c.form, c.row.id);
    if (c.row.existing && id <= 0)
        return fail(1, QStringLiteral("记录不存在"));
    QString why;
    Json rec = saveRecord(c, coll, id, fields, &why);
    // The reason from the field check comes first; without one, a positive id points to a missing
    // record, and otherwise the insert failed.
    if (rec.is_null())
        return fail(1, !why.isEmpty() ? why : id > 0 ? QStringLiteral("记录不存在") : QStringLiteral("保存失败"));
    return c.row.key.empty() ? ok() : ok({{std::string(c.row.key), present(c, coll, rec)}});
}

Json doDelete(Call& c)
{
    const QString coll = c.coll();
    QList<qint64> ids;
    // Such a row names one record by a field's value. If none matches, the id list stays empty and
    // the reply counts 0 instead of failing.
    if (c.row.by) {
        if (auto rec = lookup(c))
            ids.append(intOf(*rec, "id"));
    } else {
        ids = targets(c, coll);
    }
    const int n = c.env.store.remove(coll, ids);
    return ok({{"total", n}});
}

Json doPatch(Call& c)
{
    const QString coll = c.coll();
    // A client may name the column it wants to change, but the row allows just one, and any other
    // name is refused before a record is touched.
    if (!c.row.column.empty() && json::find(c.form, "column") && textOf(c.form, "column") != c.row.column)
        return fail(1, QStringLiteral("不支持修改该字段"));
    // Built once, since the values come from the request and are the same for all targets.
    const Json patch = substitute(rowJson(c.row.set), c.form);
    const QList<qint64> ids = targets(c, coll);
    // An empty selection is answered with a total of 0, while a row that names its record by id
    // has to have one.
    if (ids.isEmpty() && c.row.sel == Sel::None)
        return fail(1, QStringLiteral("记录不存在"));
    for (qint64 id : ids) {
        auto rec = c.env.store.get(coll, id);
        if (!rec)
            continue;
        for (auto it = patch.begin(); it != patch.end(); ++it)
            (*rec)[it.key()] = it.value();
        c.env.store.put(coll, *rec);
    }
    return ok({{"total", ids.size()}});
}

// Marks each record as busy and queues a job that falls due jobMs from now. Records that are gone
// are skipped, and the return value counts the tasks started.
int startTasks(Call& c, const QString& coll, const QList<qint64>& ids, const QString& msg, const QString& tip,
               Json done)
{
    int n = 0;
    for (qint64 id : ids) {
        auto rec = c.env.store.get(coll, id);
        if (!rec)
            continue;
        (*rec)["msg"] = msg.toStdString();
        (*rec)["tip"] = "";
        if (coll == "web")
            touch(c.env, *rec);
        c.env.store.put(coll, *rec);
        Json d = done;
        // The job carries the fields for the finished record. Unless the row gives its own msg, an
        // empty one goes in, so the busy text goes away at the end.
        if (!d.contains("msg"))
            d["msg"] = "";
        if (!d.contains("tip"))
            d["tip"] = tip.toStdString();
        // With jobMs at 3000 the job is due three seconds after this moment. The length is fixed
        // here, so later changes of jobMs do not reach it.
        c.env.store.addJob({coll, id, nowMs(c.env) + c.env.jobMs, d});
        ++n;
    }
    return n;
}

Json doTaskStart(Call& c)
{
    const QString coll = c.coll();
    const QList<qint64> ids = targets(c, coll);
    // Starting a task on nothing is refused, unlike stopping, where an empty selection simply
    // counts 0.
    if (ids.isEmpty())
        return fail(1, QStringLiteral("请选择要处理的记录"));
    const int n = startTasks(c, coll, ids, c.row.msg.empty() ? QStringLiteral("任务执行中") : qs(c.row.msg),
                             c.row.tip.empty() ? QStringLiteral("任务已完成") : qs(c.row.tip),
                             substitute(rowJson(c.row.done), c.form));
    return ok({{"total", n}});
}

Json doTaskStop(Call& c)
{
    const QString coll = c.coll();
    const QList<qint64> ids = targets(c, coll);
    const Json patch = rowJson(c.row.set);
    int n = 0;
    for (qint64 id : ids) {
        auto rec = c.env.store.get(coll, id);
        if (!rec)
            continue;
        // A record with neither a msg nor a job is idle and is left alone, so the tip of a
        // finished task is not replaced by the stop message. Either sign alone is enough to stop
        // it.
        if (textOf(*rec, "msg").empty() && !c.env.store.hasJob(coll, id))
            continue;
        (*rec)["msg"] = "";
        (*rec)["tip"] = "任务已停止";
        // The row's values are written as they stand here; "@" names are not replaced as they are
        // in doPatch.
        for (auto it = patch.begin(); it != patch.end(); ++it)
            (*rec)[it.key()] = it.value();
        c.env.store.put(coll, *rec);
        // Without this the waiting job would still be there, and its finishing fields could
        // overwrite the stop message.
        c.env.store.dropJob(coll, id);
        ++n;
    }
    return ok({{"total", n}});
}

// Lists the real backend fetches from elsewhere: canned, read once from the resource.
static const Json& fixtures()
{
    // Set up at the first call, once even with several threads asking. A resource that cannot be
    // opened or read gives an empty object, so the lists come out empty instead of failing.
    static const Json all = [] {
        QFile f(QStringLiteral(":/standin/fixtures.json"));
        auto parsed = f.open(QIODevice::ReadOnly) ? json::parse(f.readAll().toStdString()) : std::nullopt;
        return parsed && parsed->is_object() ? *parsed : Json::object();
    }();
    return all;
}

// A missing name and an entry that is not a list both give an empty list; hasFixture tells whether
// the name is there at all.
Json fixture(std::string_view name)
{
    const Json* list = json::find(fixtures(), name);
    return list && list->is_array() ? *list : Json::array();
}

bool hasFixture(std::string_view name) { return json::find(fixtures(), name) != nullptr; }

// May be called at any start: seedDemo itself stops when records are present or the demo was made
// before.
void seedCollections(Env& env)
{
    // A new backend holds nothing of the user's: products, their categories and tags come with an import.
    if (demoWanted())
        seedDemo(env);
}

// The counterpart of doList for canned lists: the same filter rules, turn and page window, but the
// entries are sent as they are, without present().
Json doFixture(Call& c)
{
    std::vector<Json> recs;
    const Json list = fixture(c.row.fixture);
    for (const Json& r : list)
        if (matches(r, c.form, c.row.filter))
            recs.push_back(r);
    if (!c.row.asc)
        std::reverse(recs.begin(), recs.end());
    Json r = ok();
    const qint64 total = qint64(recs.size());
    // Here the total is sent only with a page; a whole list goes without it. It was counted before
    // the cut.
    if (c.row.paged > 0 && pagingAsked(c.form)) {
        const auto [from, to] = pageWindow(total, intOf(c.form, "page", 1), intOf(c.form, "page_size", intOf(c.form, "limit", c.row.paged)));
        // The slice is built as a new vector and then assigned, so the source is not overwritten
        // while it is read.
        recs = std::vector<Json>(recs.begin() + from, recs.begin() + to);
        r["total"] = total;
    }
    r[std::string(c.row.key)] = recs;
    return r;
}

// The records behind selection(), as copies, for methods that need their contents; changing one
// does not change the store until it is put back.
std::vector<Json> selectedRecords(Call& c, const QString& coll)
{
    std::vector<Json> out;
    for (qint64 id : selection(c, coll))
        if (auto r = c.env.store.get(coll, id))
            out.push_back(*r);
    return out;
}

} // namespace standin
