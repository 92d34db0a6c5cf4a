/*
 * Watches the edit fields of the rows and turns Enter in an address field, or focus leaving any
 * registered field, into a callback with the row number. Watch enters a field in m_fields and
 * installs the filter; eventFilter looks the sender up there.
 */
#include "main_program/pages/row_field_watch.h"

#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QWidget>

namespace ondara {

RowFieldWatch::RowFieldWatch(AddressEnter addressEnter, FieldLeft fieldLeft)
    : m_addressEnter(std::move(addressEnter)), m_fieldLeft(std::move(fieldLeft)) {}

void RowFieldWatch::Watch(int n, QWidget* address, std::initializer_list<QWidget*> others) {
    m_fields[address] = {n, true};
    address->installEventFilter(this);
    for (QWidget* field : others) {
        m_fields[field] = {n, false};
        field->installEventFilter(this);
    }
}

bool RowFieldWatch::eventFilter(QObject* watched, QEvent* event) {
    const auto it = m_fields.find(watched);
    if (it == m_fields.end()) {
        return QObject::eventFilter(watched, event);
    }
    const Field field = it->second;
    if (event->type() == QEvent::KeyPress && field.address) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            m_addressEnter(field.n);
            return true;
        }
    }
    if (event->type() == QEvent::FocusOut && !m_inFocusOut) {
        // The field must handle the focus loss before m_fieldLeft runs, so the event is sent again
        // from here. The flag lets that nested pass through the filter; returning true then
        // prevents a second delivery.
        m_inFocusOut = true;
        QCoreApplication::sendEvent(watched, event);
        m_inFocusOut = false;
        m_fieldLeft(field.n, watched);
        return true;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace ondara
