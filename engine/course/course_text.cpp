/*
 * Turns a course into semicolon-separated text in a buffer owned by the caller. For each year the
 * event lines come first, then the year's figures, and a sum line closes the text. TLineBuilder
 * assembles one line in its own storage, and TCourseWriter copies that line whole or refuses it.
 * Once a line is refused the writer stays full, but the loop keeps adding up the years. A builder
 * serves one line only, as nothing resets its field count or length.
 */
#include "engine/course/course_text.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string>
#include <string_view>

namespace korvant::engine {

namespace {

// One line under construction; fields are appended with their separator and cut.
class TLineBuilder {
public:
    explicit TLineBuilder(int fields) : fields_(fields) {}

    // The separator is added while more fields are to follow, so the last field of a line has
    // none. Each call appends at most kCourseFieldWidth characters, which is what bounds line_.
    void Text(std::string_view text) {
        char field[kCourseFieldWidth + 1];
        std::size_t n = std::min(text.size(), kCourseFieldWidth);
        if (n > 0) std::memcpy(field, text.data(), n);
        if (++written_ < fields_) field[n++] = ';';
        Append(field, std::min(n, kCourseFieldWidth));
    }
    // A zero amount is an empty field.
    void Amount(std::int64_t value) {
        if (value == 0) {
            Text({});
            return;
        }
        // Year numbers go through Number directly, so year 0 in the sum line of an empty course is
        // written as "0" and not left blank.
        Number(value);
    }
    void Number(std::int64_t value) {
        // The longest 64-bit value has 20 characters with its sign, so to_chars cannot run out of
        // room and the error code needs no check.
        char digits[24];
        auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
        (void)ec;
        Text(std::string_view(digits, static_cast<std::size_t>(end - digits)));
    }
    void Empty() { Text({}); }
    // Remaining fields empty, then the carriage return.
    std::string_view Finish() {
        while (written_ < fields_) Empty();
        // The view points into this builder, which must outlive its use. At the widest, 10 fields
        // of 30 characters and the carriage return make 301 of the 302 bytes in line_.
        line_[length_++] = '\r';
        return std::string_view(line_, length_);
    }

private:
    void Append(const char* text, std::size_t n) {
        std::memcpy(line_ + length_, text, n);
        length_ += n;
    }

    int fields_;
    int written_ = 0;
    char line_[kLeasingCourseFields * kCourseFieldWidth + 2];
    std::size_t length_ = 0;
};

class TCourseWriter {
public:
    TCourseWriter(char* buffer, std::size_t capacity) : buffer_(buffer), capacity_(capacity) {}

    // False once a line was left out; every later line is then left out too.
    bool Put(std::string_view line) {
        if (full_) return false;
        // Two limits apply. The margin refuses a line by where it starts, so a capacity of 250 or
        // less gets no line at all; the second test is still needed because a line can be longer
        // than the margin. The extra 1 reserves the NUL.
        if (pos_ + kCourseLineMargin >= capacity_ || pos_ + line.size() + 1 > capacity_) {
            full_ = true;
            return false;
        }
        std::memcpy(buffer_ + pos_, line.data(), line.size());
        pos_ += line.size();
        return true;
    }
    bool Full() const { return full_; }
    std::size_t Close() {
        if (capacity_ > 0) buffer_[std::min(pos_, capacity_ - 1)] = '\0';
        return pos_;
    }

private:
    char* buffer_;
    std::size_t capacity_;
    std::size_t pos_ = 0;
    bool full_ = false;
};

int FieldCount(TCourseLayout layout) {
    return layout == TCourseLayout::Leasing ? kLeasingCourseFields : kLoanCourseFields;
}

// Fills four fields; Finish pads the rest, so event lines have as many fields as year lines.
std::string_view EventLine(TLineBuilder& line, const THendelse& e, TCourseLayout layout) {
    line.Text(HendelseCode(e.Kind));
    line.Text(FormatDate(e.Date, "DD.MM.YYYY"));
    line.Amount(e.AmountInclVat());
    if (layout == TCourseLayout::Leasing)
        line.Amount(e.AmountExclVat());
    else
        line.Amount(static_cast<std::int64_t>(e.Interest) + e.Fees);
    return line.Finish();
}

// The figures of a year line and of the sum line.
std::string_view FigureLine(TLineBuilder& line, std::string_view tag, std::int64_t year,
                            const TCourseSums& s, TCourseLayout layout) {
    line.Text(tag);
    line.Number(year);
    line.Amount(s.SumIncl);
    // The branches must match the field counts: leasing writes three figures here and loan two,
    // which with the seven shared fields makes 10 and 9.
    if (layout == TCourseLayout::Leasing) {
        line.Amount(s.SumExcl);
        line.Amount(s.Value(THendelseKind::SkattKostnad));
        line.Amount(s.Value(THendelseKind::SkattForskudd));
    } else {
        line.Amount(s.Interest + s.Fees);
        line.Amount(s.Value(THendelseKind::SkattKostnad));
    }
    line.Amount(s.Value(THendelseKind::SkattAvskrivning) + s.Value(THendelseKind::SkattSalg));
    line.Amount(s.Value(THendelseKind::MvaOppgjor));
    line.Amount(s.Net);
    line.Amount(s.NPV);
    return line.Finish();
}

}  // namespace

std::size_t WriteCourseText(const TForlop& course, TCourseLayout layout, int count, char* buffer,
                            std::size_t capacity) {
    if (buffer == nullptr || capacity == 0) return 0;
    const int fields = FieldCount(layout);
    TCourseWriter out(buffer, capacity);
    TCourseSums total;
    const TListExt<TAar>& years = course.Years();
    for (int i = years.Base(); i < years.End(); ++i) {
        const TAar& year = years[i];
        const TCourseSums sums = year.Sums();
        total += sums;
        if (out.Full()) continue;  // the totals still need every year
        // A count of 0 or less leaves out the event lines but keeps the year lines.
        if (i - years.Base() < count) {
            for (const THendelse& e : year.Events()) {
                if (!e.IsPayment()) continue;
                TLineBuilder line(fields);
                // Leaving the loop is enough, as the full writer also refuses the year line below.
                if (!out.Put(EventLine(line, e, layout))) break;
            }
        }
        TLineBuilder line(fields);
        out.Put(FigureLine(line, "A", year.Year(), sums, layout));
    }
    // An empty course has no last year; its sum line shows year 0.
    const std::int64_t lastYear = years.Empty() ? 0 : years.Last().Year();
    TLineBuilder line(fields);
    out.Put(FigureLine(line, "S", lastYear, total, layout));
    return out.Close();
}

}  // namespace korvant::engine
