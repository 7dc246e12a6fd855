#pragma once

// The platform's timer.

#include "platform/widgets/component.hpp"

#include <string>

class QTimer;

namespace divanel::platform {

// While enabled it fires every Interval milliseconds: 1000, the platform's default.
class TTimer : public TComponent {
public:
    TTimer(std::string name, TWinControl& owner);
    ~TTimer() override;
    // Starts or stops the countdown. Fails with "Not enough timers available" when the
    // system gives no timer.
    void SetEnabled(bool enabled);
    void SetOnTimer(TNotifyEvent handler) { onTimer_ = std::move(handler); }

private:
    QTimer* timer_;
    TNotifyEvent onTimer_;
};

} // namespace divanel::platform
