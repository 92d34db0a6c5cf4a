#pragma once

// The row fields both connection-parameter pages watch: Enter in a row's address is checked at
// once and goes no further; leaving a field lets the field's own leave handling come first, then
// tells the page, as the notification follows it.

#include <QObject>

#include <functional>
#include <initializer_list>
#include <unordered_map>

class QWidget;

namespace ondara {

class RowFieldWatch final : public QObject {
public:
    using AddressEnter = std::function<void(int n)>;
    using FieldLeft = std::function<void(int n, const QObject* field)>;

    // The page owns the watch and ends it before its state.
    RowFieldWatch(AddressEnter addressEnter, FieldLeft fieldLeft);

    // Watches the fields of row n, `address` first.
    void Watch(int n, QWidget* address, std::initializer_list<QWidget*> others);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Field {
        int n = -1;
        bool address = false;
    };
    AddressEnter m_addressEnter;
    FieldLeft m_fieldLeft;
    std::unordered_map<const QObject*, Field> m_fields;
    bool m_inFocusOut = false;
};

} // namespace ondara
