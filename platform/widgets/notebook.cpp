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
    QWidget* page = widgetOf(Page(pageName));
    // Hiding the page that holds the focus would pass it to the first control of the new page,
    // and a screen reader would say that control on the way to wherever the program puts it.
    QWidget* focus = QApplication::focusWidget();
    if (focus != nullptr && stack_->currentWidget() != page &&
        stack_->currentWidget()->isAncestorOf(focus)) {
        focus->clearFocus();
    }
    stack_->setCurrentWidget(page);
}

} // namespace divanel::platform
