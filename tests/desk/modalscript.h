#pragma once
// Answers the modal windows a test makes appear, one scripted step each.

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>

#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace pagesfixture {

// Answers the modal widgets that appear, one step each, and records the message boxes' texts.
class ModalScript {
public:
    using Step = std::function<void(QWidget*)>;
    explicit ModalScript(std::vector<Step> steps) : m_steps(std::move(steps)) {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { poll(); });
        m_timer.start(20);
    }
    std::vector<std::string> messages;
    std::size_t done() const { return m_next; }

private:
    void poll() {
        QWidget* w = QApplication::activeModalWidget();
        if (!w || w == m_last || m_next >= m_steps.size())
            return;
        m_last = w;
        if (auto* box = qobject_cast<QMessageBox*>(w))
            messages.push_back(box->text().toStdString());
        m_steps[m_next++](w);
    }
    std::vector<Step> m_steps;
    std::size_t m_next = 0;
    QWidget* m_last = nullptr;
    QTimer m_timer;
};

}  // namespace pagesfixture
