/*
 * Decides whether the condition of an IF holds. Search calls are first replaced by the constant
 * comparisons (1=1) or (1=0), so the reader needs no rule for them. The result is put in
 * parentheses and read by recursive descent, with one position shared by all the steps: a group
 * holds terms, and a term is another group or a single comparison. Characters are matched while
 * still marked and operands are unmarked only once cut out, so signs inside field values never act
 * as syntax.
 */
#include "report/merge_condition.h"

#include <string>

#include "report/merge_errors.h"
#include "report/merge_format.h"
#include "report/merge_text.h"
#include "text/cp1252_case.h"
#include "text/numbers.h"

namespace korvant::report {
namespace {

// Looks at the characters only, not their order, so an empty text and "24.12.2020" count as
// numeric too.
bool isNumeric(std::string_view s) {
    for (char c : s)
        if (!(c == ' ' || c == '+' || c == ',' || c == '-' || c == '.' || (c >= '0' && c <= '9')))
            return false;
    return true;
}

// A collation for upper-cased Windows-1252 text close to the Norwegian one: letters in
// alphabet order with Æ, Ø, Å after Z, digits before letters.
int collationKey(unsigned char c) {
    switch (c) {
        case 0xC6: return 'Z' + 1;  // Æ
        case 0xD8: return 'Z' + 2;  // Ø
        case 0xC5: return 'Z' + 3;  // Å
        // Other letters beyond ASCII come after Å: É, 0xC9, gets 0x1C9.
        default: return c < 0x80 ? c : c + 0x100;
    }
}

int compareTexts(std::string_view a, std::string_view b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        // Without the cast a byte such as 0xC6 could be negative and miss its case.
        const int ka = collationKey(static_cast<unsigned char>(a[i]));
        const int kb = collationKey(static_cast<unsigned char>(b[i]));
        if (ka != kb) return ka < kb ? -1 : 1;
    }
    // With an equal beginning the shorter text comes first: "AB" before "ABC".
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// Expects upper-cased text, as Operand returns it: "12" and "JA" are true, "0,00" and "NEI" are
// false.
bool singleOperandTrue(const std::string& op) {
    if (isNumeric(op)) return text::CommaStrToFloat(op) != 0;
    return !(op.empty() || op == "NEI" || op == "0" || op == "NO" || op == "FALSE" || op == "-");
}

class TConditionReader {
public:
    explicit TConditionReader(TMergeText text) : s_(std::move(text)) {}

    bool Run() {
        pos_ = 0;
        const bool r = Group(0);
        return r;
    }

private:
    static constexpr int kMaxDepth = 200;

    [[noreturn]] static void ParenError() { throw ERtfIfCmd("Parantees error in IF-statement"); }

    void SkipSpaces() {
        while (pos_ < s_.size() && s_[pos_] == ' ') ++pos_;
    }

    // A group: "(" term { operator term } ")".
    bool Group(int depth) {
        // Bounds the recursion, so deeply nested parentheses end in an error and not in a stack
        // overflow.
        if (depth > kMaxDepth) ParenError();
        SkipSpaces();
        if (pos_ >= s_.size() || s_[pos_] != '(') ParenError();
        ++pos_;
        bool result = Term(depth);
        for (;;) {
            SkipSpaces();
            if (pos_ >= s_.size()) ParenError();
            if (s_[pos_] == ')') {
                ++pos_;
                return result;
            }
            const std::string op = Operator();
            SkipSpaces();
            if (pos_ >= s_.size() || s_[pos_] != '(') ParenError();
            // Read even when the result is already settled, because the position must move past
            // the term. There is no precedence: (1=1) OR (1=1) AND (1=0) is true after OR and
            // false after AND.
            const bool next = Term(depth);
            if (op == "AND" || op == "&")
                result = result && next;
            else if (op == "OR" || op == "|")
                result = result || next;
            else
                result = result != next;  // XOR
        }
    }

    std::string Operator() {
        std::string word;
        while (pos_ < s_.size()) {
            const TMergeChar c = s_[pos_];
            const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                                (c >= 0xC0 && c <= 0xFF) || c == '&' || c == '|';
            if (!letter) break;
            word += ByteOf(c);
            ++pos_;
        }
        // An empty word, when no operator stands here, also ends in the error below.
        const std::string up = text::UpperCaseCp1252(word);
        if (up == "AND" || up == "&" || up == "OR" || up == "|" || up == "XOR") return up;
        throw ERtfIfCmd("Unknown operator used in IF-statement");
    }

    // A comparison runs up to its ")", so operators join parenthesised groups only.
    bool Term(int depth) {
        SkipSpaces();
        if (pos_ < s_.size() && s_[pos_] == '(') return Group(depth + 1);
        return Comparison();
    }

    // The left operand ends at a comparison sign, the right one only at ")": "a=b=c" compares "A"
    // with "B=C".
    std::string Operand(bool stopAtComparison) {
        const size_t start = pos_;
        while (pos_ < s_.size()) {
            const TMergeChar c = s_[pos_];
            if (c == u')' || (stopAtComparison && (c == u'<' || c == u'=' || c == u'>'))) break;
            ++pos_;
        }
        // Guarantees that the caller finds a character at the position.
        if (pos_ >= s_.size()) ParenError();
        return text::UpperCaseCp1252(
            UnescapeCommandChars(TrimBlanks(TMergeTextView(s_).substr(start, pos_ - start))));
    }

    bool Comparison() {
        const std::string left = Operand(true);
        if (s_[pos_] == ')') return singleOperandTrue(left);
        std::string op;
        while (pos_ < s_.size() && (s_[pos_] == u'<' || s_[pos_] == u'=' || s_[pos_] == u'>') &&
               op.size() < 2)
            op += ByteOf(s_[pos_++]);
        const std::string right = Operand(false);
        int cmp;
        // Two numbers compare by value, so 10 is above 9; as texts "10" would come before "9".
        if (isNumeric(left) && isNumeric(right)) {
            const double a = text::CommaStrToFloat(left), b = text::CommaStrToFloat(right);
            cmp = a < b ? -1 : (a > b ? 1 : 0);
        } else {
            cmp = compareTexts(left, right);
        }
        if (op == "=") return cmp == 0;
        if (op == "<>") return cmp != 0;
        if (op == "<") return cmp < 0;
        if (op == ">") return cmp > 0;
        if (op == "<=") return cmp <= 0;
        if (op == ">=") return cmp >= 0;
        return false;
    }

    TMergeText s_;
    size_t pos_ = 0;
};

}  // namespace

TMergeText ReplaceSearchCalls(TMergeTextView condition) {
    TMergeText text(condition);
    for (;;) {
        // The bytes without marks have the same positions as the marked text.
        const std::string bytes = UnescapeCommandChars(text);
        const std::string up = text::UpperCaseCp1252(bytes);
        const size_t at = up.find("SEARCH(");
        if (at == std::string::npos) return text;
        // The 7 skips "SEARCH(". In "search(b; abc)" the needle is "B" and the haystack "ABC",
        // which gives (1=1).
        const size_t semi = text.find(u';', at + 7);
        const size_t close = text.find(u')', semi == TMergeText::npos ? at + 7 : semi);
        if (semi == TMergeText::npos || close == TMergeText::npos) return text;
        const std::string needle = text::UpperCaseCp1252(
            TrimBlanks(std::string_view(bytes).substr(at + 7, semi - at - 7)));
        const std::string haystack = text::UpperCaseCp1252(
            TrimBlanks(std::string_view(bytes).substr(semi + 1, close - semi - 1)));
        // An empty needle is found in any haystack.
        const bool found = haystack.find(needle) != std::string::npos;
        // Each round removes one call and adds none, so the loop ends. The parentheses let an
        // operator follow the result.
        text.replace(at, close - at + 1, found ? u"(1=1)" : u"(1=0)");
    }
}

bool EvaluateIfCondition(TMergeTextView condition) {
    // The parameter handler has used up the outer parentheses, but the reader expects a group, so
    // a pair is added again.
    return TConditionReader(u"(" + ReplaceSearchCalls(condition) + u")").Run();
}

}  // namespace korvant::report
