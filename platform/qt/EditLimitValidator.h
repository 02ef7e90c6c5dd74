// The text limit of an edit (CEdit): what the user types, pastes or drops stops at the limit,
// while a text set by code is taken whole, even a longer one (the user can then shorten it
// but not lengthen it). Kept as the edit's validator, it cuts the part of an insertion that
// does not fit, just before the caret where the insertion ends; an insertion of which nothing
// fits is refused, and the edit is left as it was.
#pragma once

#include <QValidator>

class CEditLimitValidator : public QValidator {
    Q_OBJECT

public:
    explicit CEditLimitValidator(QObject* pParent, int nLimit);

    void SetLimit(int nLimit) { m_nLimit = nLimit; }
    int GetLimit() const { return m_nLimit; }
    // The edit's text before the change that is validated next (the edit tells it after every
    // change).
    void SetText(const QString& text) { m_strText = text; }
    // TRUE while the change comes from the user (a key, a paste, a drop, an input method);
    // changes by code are never cut. The previous value.
    bool SetUserInput(bool bUserInput);

    State validate(QString& input, int& pos) const override;

private:
    int m_nLimit;
    QString m_strText;
    bool m_bUserInput = false;
};
