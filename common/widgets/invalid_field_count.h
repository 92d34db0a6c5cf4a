#pragma once

// How many fields of one dialog (or Automation command page) are out of range. A dialog's OK
// stays disabled while its count is above 0. The count is a child of the dialog, made when its
// first field is counted and deleted with it, so a new dialog never inherits a closed one's
// count and there is no limit on open dialogs. GUI thread only, like the fields themselves.

#include <QObject>

namespace ondara {

class InvalidFieldCount final : public QObject {
    Q_OBJECT

public:
    // The scope's count, made on first use.
    static InvalidFieldCount& Of(QObject* scope);
    // The scope's count, or nullptr while none of its fields was ever counted.
    static InvalidFieldCount* Find(const QObject* scope);

    void MarkInvalid() { ++m_count; }
    // Counts one field less; false when no field was counted.
    bool MarkValid();
    int Count() const { return m_count; }

private:
    explicit InvalidFieldCount(QObject* scope) : QObject(scope) {}

    int m_count = 0;
};

// Out-of-range fields the scope counts now; 0 for a scope that never counted one.
int InvalidFieldsOf(const QObject* scope);

} // namespace ondara
