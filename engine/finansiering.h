// The calculation objects behind the engine's handles: one leasing agreement or one loan,
// fed with text inputs, calculated on the first result request.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "engine/inputs.h"
#include "engine/text.h"

namespace korvant::engine {

class TSimulering;
class TSimLaan;
class TSimLeasing;
class TForlop;

// What the front end's unknown result names receive.
inline constexpr std::string_view kUnknownFunction = "<Ukjent funksjon>";
// Status of a calculation that raised a failure.
inline constexpr std::int32_t kStatusInternalError = -1;

// A status word of the simulation core as the calculation's status. The core's "term amount
// became negative" (1) would show the calculation's own text of code 1, so it has a code of
// its own.
std::int32_t FromCore(std::uint16_t status);

// The recipes: a simulation set up from the inputs of a leasing agreement or of a loan, as
// Calculate sets it up before the run (the course tests and benchmarks start from them too).
void SetUpLeasingSimulation(TSimLeasing& sim, const TInputs& inputs);
void SetUpLoanSimulation(TSimLaan& sim, const TInputs& inputs);

class TFinansiering {
public:
    TFinansiering(const TFinansiering&) = delete;
    TFinansiering& operator=(const TFinansiering&) = delete;
    virtual ~TFinansiering();

    // A new, empty simulation of the class's own kind; sets Dirty.
    virtual void CreateSimulation() = 0;
    // Validates the inputs and runs the simulation.
    virtual void Calculate() = 0;
    // The course text of the last calculation.
    virtual void WriteCourse(int count, const TOutBuffer& out) = 0;
    // Stores the value when it differs from the stored text; always 0.
    virtual std::int16_t SetInput(std::string_view name, std::string_view value);
    // Answers a result key into the buffer; the low 16 bits of Status.
    virtual std::int16_t GetResult(std::string_view name, int count, const TOutBuffer& out);

    // Frees the current simulation with everything it owns.
    void ClearSimulation();
    // Calculates when Dirty; then, when Status is 0, takes over the simulation's status word.
    void EnsureCalculated();

    bool Dirty() const { return Dirty_; }
    std::int32_t Status() const { return Status_; }
    void SetStatus(std::int32_t status) { Status_ = status; }
    std::int16_t StatusCode() const { return static_cast<std::int16_t>(Status_ & 0xFFFF); }
    TInputs& Inputs() { return Inputs_; }
    const TInputs& Inputs() const { return Inputs_; }
    TSimulering* Simulation() const { return Simulation_.get(); }

    // A new, empty calculation of the same kind.
    virtual std::unique_ptr<TFinansiering> NewOfSameKind() const = 0;

    // The course of the last calculation; null before one has run.
    virtual const TForlop* Course() const = 0;
    // The start date of the course (the payout date); 0 before a calculation.
    virtual TPackedDate CourseStart() const = 0;

protected:
    TFinansiering();

    // Asks the simulation core for "EFFRNT" or "TERMBELOP" and stores its status word.
    void CoreResult(std::string_view key, const TOutBuffer& out);
    // Takes ownership of a new simulation and marks the object dirty.
    void AdoptSimulation(std::unique_ptr<TSimulering> simulation);
    // The simulation's own status word (0 when there is none).
    std::int32_t SimulationStatus() const;

    std::unique_ptr<TSimulering> Simulation_;
    bool Dirty_ = true;
    TInputs Inputs_;
    std::int32_t Status_ = 0;
};

class TLeasing final : public TFinansiering {
public:
    TLeasing();
    ~TLeasing() override;

    void CreateSimulation() override;
    void Calculate() override;
    void WriteCourse(int count, const TOutBuffer& out) override;
    std::int16_t GetResult(std::string_view name, int count, const TOutBuffer& out) override;
    std::unique_ptr<TFinansiering> NewOfSameKind() const override;
    const TForlop* Course() const override;
    TPackedDate CourseStart() const override;

    TSimLeasing* SimLeasing() const { return SimLeasing_; }

private:
    TSimLeasing* SimLeasing_ = nullptr;  // the same object as Simulation_
};

class TLaan final : public TFinansiering {
public:
    TLaan();
    ~TLaan() override;

    void CreateSimulation() override;
    void Calculate() override;
    void WriteCourse(int count, const TOutBuffer& out) override;
    std::unique_ptr<TFinansiering> NewOfSameKind() const override;
    const TForlop* Course() const override;
    TPackedDate CourseStart() const override;

    TSimLaan* SimLaan() const { return SimLaan_; }

private:
    TSimLaan* SimLaan_ = nullptr;  // the same object as Simulation_
};

}  // namespace korvant::engine
