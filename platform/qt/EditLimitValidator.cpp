// The text limit of an edit.
#include "platform/qt/EditLimitValidator.h"

#include <algorithm>

CEditLimitValidator::CEditLimitValidator(QObject* pParent, int nLimit)
    : QValidator(pParent)
    , m_nLimit(nLimit)
{
}

bool CEditLimitValidator::SetUserInput(bool bUserInput)
{
    const bool bPrevious = m_bUserInput;
    m_bUserInput = bUserInput;
    return bPrevious;
}

QValidator::State CEditLimitValidator::validate(QString& input, int& pos) const
{
    // A text longer than the limit, set by code, may stay as long as it is.
    const qsizetype nAllowed = std::max<qsizetype>(m_nLimit, m_strText.size());
    if (!m_bUserInput || input.size() <= nAllowed)
        return Acceptable;
    qsizetype nExcess = input.size() - nAllowed;
    qsizetype nCut = std::clamp<qsizetype>(pos, nExcess, input.size()) - nExcess;
    // Never leave half of a surrogate pair behind.
    if (nCut > 0 && input[nCut - 1].isHighSurrogate()) {
        --nCut;
        ++nExcess;
    }
    QString cut = input;
    cut.remove(nCut, nExcess);
    if (cut == m_strText)
        return Invalid; // nothing of the insertion fits
    input = cut;
    pos = static_cast<int>(nCut);
    return Acceptable;
}
