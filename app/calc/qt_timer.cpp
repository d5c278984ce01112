#include "app/calc/timer.h"

#include <QTimer>

namespace korvant::calc {
namespace {

class TQtTimer final : public TDebounceTimer {
public:
    TQtTimer() {
        timer_.setSingleShot(true);
        QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] { fire(); });
    }
    void start(int ms) override { timer_.start(ms); }
    void stop() override { timer_.stop(); }
    bool isActive() const override { return timer_.isActive(); }

private:
    QTimer timer_;
};

}  // namespace

std::unique_ptr<TDebounceTimer> makeQtTimer() { return std::make_unique<TQtTimer>(); }

}  // namespace korvant::calc
