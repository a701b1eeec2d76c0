#include "shared_widgets/filterpattern.h"

#include <QtGlobal>

#include <algorithm>
#include <limits>

// The engine behind QRegularExpression, used directly for what that class
// does not offer: a match limit set for each search, and a count of the work
// of a whole search.
#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

namespace tessaro {
namespace nbk {
namespace shared_toolkit {

namespace {

// A pattern that backtracks without end (such as "(a+)+$") would spend
// about 0.1 s on every text before the engine's default limit stops it,
// freezing the filter for minutes over thousands of rows. This limit stops
// it after well under a millisecond per start position; ordinary filters
// stay far below it.
constexpr quint64 kMatchLimit = 50000;

// The engine's limit holds for each position a search starts from, and a
// search may start from every character: over a 10 KB description a pattern
// such as "(?:w|o|r|d| )*[yz]" stays under the limit at each start and still
// takes a quarter of a second. So each text gets at most this many steps in
// all (some tens of milliseconds), shared out over its start positions.
constexpr quint64 kTextBudget = quint64(1) << 21;

// A search that counts its steps one by one (see Engine::search) stops at
// this many, a few milliseconds: many times what a pattern needs that
// searches a long text from a few starts to its end.
constexpr quint64 kCountedSteps = quint64(1) << 19;

// The work of one search besides its characters, in the same units.
constexpr quint64 kSearchWork = 256;

// Whether a start-of-pattern item may stay in a user's pattern. The items
// that switch off an optimisation (the JIT, the start-up checks, automatic
// possessive repeats, automatic anchoring) change no answer, only multiply
// the work: without the JIT every step costs ten times as much, without the
// start-up checks every text is searched from each of its characters. The
// engine takes the last setting of a limit, so an item that raised one would
// lift the filter's bound; one that lowers it may stay. (The match limit is
// taken out in any case and applied with the filter's own.)
bool keepsTheBound(const QStringRef& item)
{
    if (item == QLatin1String("NO_JIT") || item == QLatin1String("NO_START_OPT")
        || item == QLatin1String("NO_AUTO_POSSESS") || item == QLatin1String("NO_DOTSTAR_ANCHOR"))
        return false;
    for (const QLatin1String limit : {QLatin1String("LIMIT_DEPTH="), QLatin1String("LIMIT_RECURSION=")}) {
        if (item.startsWith(limit)) {
            // More digits than any limit in range has: the engine refuses it anyway.
            const QStringRef digits = item.mid(limit.size());
            return digits.size() <= 10 && digits.toULongLong() <= kMatchLimit;
        }
    }
    return true;
}

// "NAME" or "NAME=digits", in capitals: the form of a start-of-pattern item.
bool isStartItem(const QStringRef& item)
{
    const auto isDigit = [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); };
    const int equals = item.indexOf(QLatin1Char('='));
    const QStringRef name = equals < 0 ? item : item.left(equals);
    if (name.isEmpty())
        return false;
    for (const QChar c : name) {
        if (!(c >= QLatin1Char('A') && c <= QLatin1Char('Z')) && c != QLatin1Char('_') && !isDigit(c))
            return false;
    }
    if (equals < 0)
        return true;
    const QStringRef digits = item.mid(equals + 1);
    return !digits.isEmpty() && std::all_of(digits.begin(), digits.end(), isDigit);
}

// The pattern without the start-of-pattern items, "(*NAME)" or
// "(*NAME=digits)" before everything else, that would lift the filter's
// bound; `ownLimit` receives the pattern's match limit (the largest number
// without one). Only whole items are removed, from a pattern the engine
// accepts, so what it matches stays the same.
QString withinTheBound(const QString& pattern, quint64& ownLimit)
{
    static const QLatin1String matchLimit("LIMIT_MATCH=");
    ownLimit = std::numeric_limits<quint64>::max();
    QString kept;
    int at = 0;
    while (pattern.midRef(at).startsWith(QLatin1String("(*"))) {
        const int end = pattern.indexOf(QLatin1Char(')'), at);
        if (end < 0)
            break;
        const QStringRef item = pattern.midRef(at + 2, end - at - 2);
        if (!isStartItem(item))
            break;
        if (item.startsWith(matchLimit))
            ownLimit = item.mid(matchLimit.size()).toULongLong();
        else if (keepsTheBound(item))
            kept += pattern.midRef(at, end + 1 - at);
        at = end + 1;
    }
    return kept + pattern.midRef(at);
}

struct CodeFree
{
    void operator()(pcre2_code_16* code) const { pcre2_code_free_16(code); }
};
using Code = std::unique_ptr<pcre2_code_16, CodeFree>;

// The pattern compiled as QRegularExpression compiles it with the
// case-insensitive option, and made into machine code where the engine can.
Code compiled(const QString& pattern, uint32_t options, bool machineCode)
{
    int error = 0;
    PCRE2_SIZE errorOffset = 0;
    Code code(pcre2_compile_16(reinterpret_cast<PCRE2_SPTR16>(pattern.utf16()), PCRE2_SIZE(pattern.size()),
                               PCRE2_UTF | PCRE2_CASELESS | options, &error, &errorOffset, nullptr));
    // Without machine code the engine interprets the pattern, with the same
    // answers.
    if (code && machineCode)
        pcre2_jit_compile_16(code.get(), PCRE2_JIT_COMPLETE);
    return code;
}

} // namespace

class FilterPattern::Engine
{
public:
    Engine(Code code, const QString& pattern, quint64 ownLimit)
        : m_code(std::move(code))
        , m_pattern(pattern)
        , m_perStart(qMin(kMatchLimit, ownLimit))
        , m_data(pcre2_match_data_create_16(1, nullptr))
        , m_context(pcre2_match_context_create_16(nullptr))
    { }

    ~Engine()
    {
        pcre2_match_context_free_16(m_context);
        pcre2_match_data_free_16(m_data);
    }

    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    bool isUsable() const { return m_data && m_context; }

    // The outcome for the text; `work` receives the steps counted.
    Outcome search(const QString& text, quint64& work)
    {
        // Most searches take a share of the text's steps at each start, so
        // that however many positions they start from, the text's steps stay
        // within its budget.
        const quint64 share
            = qMin(qBound<quint64>(1, kTextBudget / quint64(qMax(text.size(), 1)), kMatchLimit), m_perStart);
        int result = run(m_code.get(), text, share, m_stack);
        if (result == PCRE2_ERROR_MATCHLIMIT && share < m_perStart) {
            // A start needed more than its share. The work of a pattern that
            // searches to the end from one start, or a few, does not grow
            // with the starts: search again with the full limit at each
            // start, and count the steps of the whole search instead.
            if (!m_counted && !m_countedTried) {
                m_countedTried = true;
                m_counted = compiled(m_pattern, PCRE2_AUTO_CALLOUT, true);
            }
            if (!m_counted)
                return TooCostly;
            m_steps = 0;
            pcre2_set_callout_16(m_context, &FilterPattern::Engine::countStep, this);
            result = run(m_counted.get(), text, m_perStart, m_countedStack);
            pcre2_set_callout_16(m_context, nullptr, nullptr);
            work += m_steps;
        }
        if (result >= 0)
            return Match;
        // A search that stopped with another error reached a bound, unless
        // the text itself is no valid UTF-16, which the engine refuses.
        return result == PCRE2_ERROR_NOMATCH || !text.isValidUtf16() ? NoMatch : TooCostly;
    }

private:
    // The stack of the machine code for deeper searches than its own small
    // one allows, made when a search first needs it.
    struct Stack
    {
        explicit Stack(PCRE2_SIZE size)
            : size(size)
        { }
        ~Stack() { pcre2_jit_stack_free_16(stack); }
        Stack(const Stack&) = delete;
        Stack& operator=(const Stack&) = delete;

        const PCRE2_SIZE size;
        pcre2_jit_stack_16* stack = nullptr;
    };

    int run(const pcre2_code_16* code, const QString& text, quint64 limit, Stack& stack)
    {
        pcre2_set_match_limit_16(m_context, uint32_t(limit));
        pcre2_jit_stack_assign_16(m_context, nullptr, stack.stack);
        const auto subject = reinterpret_cast<PCRE2_SPTR16>(text.utf16());
        int result = pcre2_match_16(code, subject, PCRE2_SIZE(text.size()), 0, 0, m_data, m_context);
        if (result == PCRE2_ERROR_JIT_STACKLIMIT && !stack.stack) {
            stack.stack = pcre2_jit_stack_create_16(32 * 1024, stack.size, nullptr);
            if (stack.stack) {
                pcre2_jit_stack_assign_16(m_context, nullptr, stack.stack);
                result = pcre2_match_16(code, subject, PCRE2_SIZE(text.size()), 0, 0, m_data, m_context);
            }
        }
        return result;
    }

    // Called before each item of the pattern the search reaches.
    static int countStep(pcre2_callout_block_16*, void* engine)
    {
        quint64& steps = static_cast<Engine*>(engine)->m_steps;
        return ++steps > kCountedSteps ? PCRE2_ERROR_CALLOUT : 0;
    }

    Code m_code;
    // The same pattern with a step count at each item, compiled when a
    // search first needs it.
    Code m_counted;
    bool m_countedTried = false;
    QString m_pattern;
    quint64 m_perStart;
    pcre2_match_data_16* m_data;
    pcre2_match_context_16* m_context;
    // As large as QRegularExpression makes it.
    Stack m_stack {512 * 1024};
    // A step count at each item takes up to twice the room: what the first
    // search finds room for, the counted one does too.
    Stack m_countedStack {1024 * 1024};
    quint64 m_steps = 0;
};

FilterPattern::FilterPattern(const QString& pattern)
    : m_empty(pattern.isEmpty())
{
    if (m_empty)
        return;
    // A pattern the engine refuses stays refused, whatever its items.
    Code code = compiled(pattern, 0, false);
    if (!code)
        return;
    quint64 ownLimit = 0;
    const QString kept = withinTheBound(pattern, ownLimit);
    if (kept == pattern)
        pcre2_jit_compile_16(code.get(), PCRE2_JIT_COMPLETE);
    else
        code = compiled(kept, 0, true);
    if (!code)
        return;
    auto engine = std::make_unique<Engine>(std::move(code), kept, ownLimit);
    if (engine->isUsable())
        m_engine = std::move(engine);
}

FilterPattern::~FilterPattern() = default;

FilterPattern::Outcome FilterPattern::outcome(const QString& text) const
{
    if (m_empty)
        return Match;
    if (!m_engine)
        return NoMatch;
    if (text.isEmpty() && m_emptyOutcome >= 0)
        return Outcome(m_emptyOutcome);
    m_work += quint64(text.size()) + kSearchWork;
    const Outcome result = m_engine->search(text, m_work);
    if (result == TooCostly) {
        m_tooCostly = true;
        m_work += kCostlyWork;
    }
    if (text.isEmpty())
        m_emptyOutcome = result;
    return result;
}

} // namespace shared_toolkit
} // namespace nbk
} // namespace tessaro
