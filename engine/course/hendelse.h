// One event of the course: a payment, purchase, sale or a yearly VAT or tax entry.
#ifndef KORVANT_ENGINE_COURSE_HENDELSE_H
#define KORVANT_ENGINE_COURSE_HENDELSE_H

#include <cstdint>
#include <string_view>

#include "engine/dates.h"

namespace korvant::engine {

enum class THendelseKind : std::uint8_t {
    Utbetaling = 1,         // "U": loan payout, amount = -loan amount
    Forskudd = 2,           // "F": advance payment of a lease
    Etablering = 3,         // "G": establishment fee paid at the start
    Termin = 4,             // "T": term payment
    VidereLeie = 5,         // "VL": continued rent after the agreement
    Kjop = 6,               // "KJ": purchase of the object
    ImportKjop = 7,         // "IM": purchase of an imported object
    ImportAvgift = 8,       // "IA": one-off import duty
    Salg = 9,               // "SA": sale of the object, amount = -sale price
    MvaOppgjor = 10,        // VAT settlement
    SkattForskudd = 11,     // tax effect of the advance
    SkattKostnad = 12,      // tax effect of interest and fees, or of the lease costs
    SkattAvskrivning = 13,  // tax effect of depreciation
    SkattSalg = 14,         // tax effect of a gain or loss on sale
};

inline constexpr int kFirstEntryKind = 10;  // kinds 10-14 carry a value, not a payment
inline constexpr int kLastKind = 14;

// How the amount of an event relates to VAT.
enum class TVatMode : std::int32_t {
    None = 0,     // no VAT
    ExclVat = 1,  // the amount is excluding VAT
    InclVat = 2,  // the amount is including VAT
};

inline constexpr double kCourseVatFactor = 1.25;

struct THendelse {
    THendelseKind Kind = THendelseKind::Termin;
    TPackedDate Date = 0;
    TVatMode VatMode = TVatMode::None;
    std::int32_t Amount = 0;     // money moved; positive = paid by the customer
    std::int32_t Principal = 0;  // principal part (terms, continued rent)
    std::int32_t Fees = 0;
    std::int32_t Interest = 0;
    std::int32_t Value = 0;  // kinds 10-14: VAT or tax amount, positive = in the customer's favour

    std::int64_t AmountInclVat() const;
    std::int64_t AmountExclVat() const;
    // Kinds 1-9 are written as event lines of the course text.
    bool IsPayment() const;
};

// The course text's code of a payment kind ("U", "F", ... "SA"); "" for kinds 10-14.
std::string_view HendelseCode(THendelseKind kind);

// Nearest integer, halves to even; NaN gives 0 and values beyond the range saturate.
std::int64_t RoundKr64(double value);
std::int32_t RoundKr(double value);

}  // namespace korvant::engine

#endif
