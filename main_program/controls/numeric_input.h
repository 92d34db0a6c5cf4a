#pragma once

// The law editor's numeric field: only digits, plus one decimal point in real mode. No colours,
// no range check on leaving, no OK handling; the bounds only serve IsValid.

#include "main_program/controls/numeric_input_rules.h"

#include <QLineEdit>

namespace ondara {

class CInput final : public QLineEdit {
    Q_OBJECT

public:
    explicit CInput(QWidget* parent = nullptr);

    void SetIntegerRange(int min, int max, bool emptyAllowed);
    void SetRealRange(double min, double max, bool emptyAllowed);
    // Changes the mode alone; the bounds stay.
    void SetRealMode(bool real);
    bool IsValid() const;
    const NumericInputRange& Range() const { return m_range; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    NumericInputRange m_range;
};

} // namespace ondara
