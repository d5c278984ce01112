// The course of events: events grouped into calendar years, with the sums of a year and of the
// whole course that the course text, the SUM results and the comparison read.
#ifndef KORVANT_ENGINE_COURSE_FORLOP_H
#define KORVANT_ENGINE_COURSE_FORLOP_H

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "engine/course/hendelse.h"
#include "engine/course/listext.h"
#include "engine/dates.h"

namespace korvant::engine {

// The last year a course date may have: dates are written with four digits.
inline constexpr std::int32_t kLastCourseYear = 9999;

// Sums of one year or of the whole course. 64 bits, so no input can make them overflow.
struct TCourseSums {
    std::int64_t SumIncl = 0;  // paid including VAT
    std::int64_t SumExcl = 0;  // paid excluding VAT
    std::int64_t Principal = 0;
    std::int64_t Fees = 0;
    std::int64_t Interest = 0;
    std::array<std::int64_t, 5> Values{};  // value sums of kinds 10..14
    std::int64_t Net = 0;                  // SumIncl - value sum of all kinds
    std::int64_t NPV = 0;                  // Net discounted to the start of the course
    int TermCount = 0;                     // number of "T" events

    // Value sum of one of the kinds 10-14; 0 for any other kind.
    std::int64_t Value(THendelseKind kind) const;
    std::int64_t ValueAll() const;

    TCourseSums& operator+=(const TCourseSums& other);
};

class TForlop;

// One calendar year of the course.
class TAar {
public:
    TAar(TForlop* owner, std::int32_t year) : owner_(owner), year_(year) {}
    TAar(const TAar&) = delete;
    TAar& operator=(const TAar&) = delete;

    std::int32_t Year() const { return year_; }
    TForlop* Owner() const { return owner_; }
    // Ordered by date; an event dated like existing ones comes after them.
    const TListExt<THendelse>& Events() const { return events_; }

    THendelse& Add(const THendelse& event);

    // Sums of the year with its present value (which needs the owner's discount rate and start).
    TCourseSums Sums() const;

private:
    TForlop* owner_;
    std::int32_t year_;
    TListExt<THendelse> events_{0};
};

// The six sums that the calculation objects give as results.
enum class TCourseSum {
    Tot,       // "SUMTOT": total paid incl. VAT
    TotExMva,  // "SUMTOTEXMVA": total paid excl. VAT
    SkattEff,  // "SUMSKATTEFF": tax effects of kinds 12, 11 and 13
    Mva,       // "SUMMVA": VAT settlement, kind 10
    Netto,     // "SUMNETTO": total net
    NettoNv,   // "SUMNETTONV": total present value
};

// The result key ("SUMTOT" ... "SUMNETTONV", any case, whole name) of a sum.
std::optional<TCourseSum> CourseSumFromKey(std::string_view key);
std::int64_t CourseSumOf(const TCourseSums& totals, TCourseSum which);

class TForlop;
// Whether every figure the course gives (its year lines, sum line, SUM results and the
// comparison's tax effects) fits 32 bits, as all amounts of the interface must.
bool CourseFitsInt32(const TForlop& course);

class TForlop {
public:
    TForlop() = default;
    TForlop(const TForlop&) = delete;
    TForlop& operator=(const TForlop&) = delete;

    // Percent per year; 0 means present values equal net amounts.
    double DiscountRate() const { return discountRate_; }
    void SetDiscountRate(double percent) { discountRate_ = percent; }
    // The calendar of the run that made the course; present values count its days.
    TCalendar Calendar() const { return calendar_; }
    void SetCalendar(TCalendar mode) { calendar_ = mode; }

    // Files the event in its year, creating the bucket when it is the year's first event.
    THendelse& Add(const THendelse& event);
    void Clear() { years_.Clear(); }

    // Year buckets in year order, numbered from 0.
    const TListExt<TAar>& Years() const { return years_; }
    int YearCount() const { return years_.Count(); }
    const TAar& Year(int index) const { return years_[index]; }
    const TAar* FindYear(std::int32_t year) const;

    // Date of the first event of the first year; 0 for an empty course.
    TPackedDate FirstDate() const;

    TCourseSums YearSums(int index) const { return years_[index].Sums(); }
    // Sums over all years, present values included.
    TCourseSums Totals() const;
    std::int64_t Sum(TCourseSum which) const { return CourseSumOf(Totals(), which); }

    // Present value of a year's net amount, days counted in the course's calendar.
    std::int64_t PresentValue(std::int32_t year, std::int64_t net) const;

private:
    double discountRate_ = 0.0;
    TCalendar calendar_ = TCalendar::Days360;
    TListExt<TAar> years_{0};
};

}  // namespace korvant::engine

#endif
