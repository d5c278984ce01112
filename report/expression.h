// The small arithmetic evaluator behind the template commands FOR and SET and the desk
// calculator. It is a strict left-to-right scanner over a compacted character buffer, not a
// parser with a syntax tree: results depend on the exact order of the scan, so keep it that way.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace korvant::report {

// Every failure of an evaluation: an unmatched ")", division by zero, an invalid number, a
// result outside the range of a double, nesting too deep.
class EExpression : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The scanner with its overridable arithmetic. Variables are looked up through GetVariable,
// which gives the empty text here.
class TExpressionLL {
public:
    TExpressionLL();
    explicit TExpressionLL(std::string_view text);
    virtual ~TExpressionLL() = default;
    TExpressionLL(const TExpressionLL&) = default;
    TExpressionLL& operator=(const TExpressionLL&) = default;

    // Keeps the text without spaces, with "," as ".", in upper case.
    virtual void SetText(std::string_view text);
    // Looks up a variable by its name; the text found is evaluated as an expression in turn.
    virtual void GetVariable(std::string_view name, std::string& text);
    virtual double Add(double sum, double term);
    virtual double Subtract(double sum, double term);
    // A run of digits and dots as a number with a decimal dot.
    virtual double ParseNumber(std::string_view text);

    // Evaluates the whole text; throws EExpression.
    double Evaluate();

    // The compacted text, as the error message shows it.
    std::string_view Text() const;

    // How deep parentheses, function arguments and variables referring to variables may nest.
    static constexpr int MaxDepth = 256;
    // How many variables one evaluation may look up, counting those inside variables.
    static constexpr int MaxVariableLookups = 10000;

private:
    struct TBuffer {
        // One space byte, the compacted text, one zero byte.
        std::string Chars;
        // For every "(" the position of its matching ")", or npos.
        std::vector<std::size_t> Match;
        std::vector<std::size_t> Open;  // scratch of Prepare
        std::string Source;             // a variable's text before it is prepared
        void Prepare(std::string_view text);
    };

    double Scan(const TBuffer& buf, std::size_t begin, std::size_t end, int depth);
    double ScanStretch(const TBuffer& buf, std::size_t begin, std::size_t end, int depth);
    double ScanOperand(const TBuffer& buf, std::size_t& pos, std::size_t end, int depth);
    double Name(const TBuffer& buf, std::size_t begin, std::size_t end, int depth);
    double Function(const TBuffer& buf, std::size_t args, std::size_t end, int kind, int depth);
    double Variable(std::string_view name, int depth);
    double EvaluateBuffer(const TBuffer& buf, int depth);

    TBuffer buffer_;
    bool unbalanced_ = false;
    int lookups_ = 0;
    std::deque<TBuffer> variableBuffers_;
    std::size_t variableLevel_ = 0;
};

// Called with a variable's name (upper case); returns the variable's text.
using TVariableEvent = std::function<std::string(std::string_view name)>;

class TExpression : public TExpressionLL {
public:
    using TExpressionLL::TExpressionLL;

    void SetOnVariable(TVariableEvent event) { onVariable_ = std::move(event); }
    const TVariableEvent& OnVariable() const { return onVariable_; }

    // The event's text with "," as "." and upper-cased; empty without an event.
    void GetVariable(std::string_view name, std::string& text) override;

private:
    TVariableEvent onVariable_;
};

// Convenience: evaluates one text, looking variables up through `event` when given.
double EvaluateExpression(std::string_view text, TVariableEvent event = {});

}  // namespace korvant::report
