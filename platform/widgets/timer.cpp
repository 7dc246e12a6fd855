/*
 * Wraps a QTimer owned by the owner's widget, so Qt deletes it with that widget; each timeout runs
 * the handler through RunHandler.
 */
#include "platform/widgets/timer.hpp"

#include "platform/widgets/form.hpp"
#include "platform/widgets/qt_bridge.hpp"

#include <QTimer>
#include <stdexcept>

namespace divanel::platform {

TTimer::TTimer(std::string name, TWinControl& owner)
    : TComponent(std::move(name))
    , timer_(new QTimer(widgetOf(owner))) {
    timer_->setObjectName(QString::fromStdString(Name()));
    // The default coarse timer may fire up to 5 % late; the pause must be a second.
    timer_->setTimerType(Qt::PreciseTimer);
    timer_->setInterval(1000);
    QObject::connect(timer_, &QTimer::timeout, timer_, [this] { RunHandler(onTimer_); });
}

TTimer::~TTimer() = default;

void TTimer::SetEnabled(bool enabled) {
    // Enabling a running timer returns here, since start() would restart it and push the next tick
    // a full interval later.
    if (enabled == timer_->isActive()) {
        return;
    }
    if (!enabled) {
        timer_->stop();
        return;
    }
    timer_->start();
    // start() leaves the QTimer inactive when no system timer could be had.
    if (!timer_->isActive()) {
        throw std::runtime_error("Not enough timers available");
    }
}

} // namespace divanel::platform
