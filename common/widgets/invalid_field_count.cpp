/*
 * Finds or makes the count object that hangs below a scope as a direct child, and reads a scope
 * without one as 0.
 */
#include "common/widgets/invalid_field_count.h"

namespace ondara {

InvalidFieldCount& InvalidFieldCount::Of(QObject* scope) {
    if (InvalidFieldCount* count = Find(scope)) {
        return *count;
    }
    return *new InvalidFieldCount(scope);
}

InvalidFieldCount* InvalidFieldCount::Find(const QObject* scope) {
    if (scope == nullptr) {
        return nullptr;
    }
    // Direct children only: the count of a page nested in this scope must not pass for the scope's
    // own.
    return scope->findChild<InvalidFieldCount*>(QString(), Qt::FindDirectChildrenOnly);
}

bool InvalidFieldCount::MarkValid() {
    if (m_count <= 0) {
        return false;
    }
    --m_count;
    return true;
}

int InvalidFieldsOf(const QObject* scope) {
    const InvalidFieldCount* count = InvalidFieldCount::Find(scope);
    return count == nullptr ? 0 : count->Count();
}

} // namespace ondara
