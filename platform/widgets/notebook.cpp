#include "platform/widgets/notebook.hpp"

#include "platform/widgets/qt_bridge.hpp"

#include <QStackedWidget>
#include <stdexcept>

namespace divanel::platform {

TNotebook::TNotebook(std::string name, TWinControl& parent)
    : TWinControl(std::move(name), new QStackedWidget(widgetOf(parent)))
    , stack_(static_cast<QStackedWidget*>(widgetOf(*this))) {}

TPage& TNotebook::AddPage(std::string pageName) {
    auto* widget = new QWidget(stack_);
    widget->setProperty(kPageProperty, true);
    stack_->addWidget(widget);
    pages_.push_back(std::unique_ptr<TPage>(new TPage(std::move(pageName), widget)));
    return *pages_.back();
}

TPage& TNotebook::Page(std::string_view pageName) const {
    for (const auto& page : pages_) {
        if (page->Name() == pageName) {
            return *page;
        }
    }
    throw std::invalid_argument("Page '" + std::string(pageName) + "' not found");
}

void TNotebook::SetActivePage(std::string_view pageName) {
    stack_->setCurrentWidget(widgetOf(Page(pageName)));
}

std::string TNotebook::ActivePage() const {
    return stack_->currentWidget() == nullptr ? std::string()
                                              : stack_->currentWidget()->objectName().toStdString();
}

} // namespace divanel::platform
