/*
 * Sorts the words after the program's name into options and plain words and settles the shell
 * command at the last one. ParseWords hands each word except the first "--" to the virtual
 * ParseParam, which gathers names and flags and ends in ParseLast. An override must therefore pass
 * the last word on to the base, or the command is not chosen; with no words it stays FileNew.
 */
#include "platform/qt/CommandLineInfo.h"

void CCommandLineInfo::ParseWords(const QStringList& astrWords)
{
    bool bOptions = true;
    for (qsizetype i = 1; i < astrWords.size(); ++i) {
        const QString& strWord = astrWords[i];
        const BOOL bLast = i + 1 == astrWords.size() ? TRUE : FALSE;
        if (bOptions && strWord == u"--") {
            bOptions = false;
            ParseLast(bLast);
            continue;
        }
        // A lone "-" is too short for an option and counts as a plain word.
        if (bOptions && strWord.size() > 1 && strWord.startsWith(u'-')) {
            const qsizetype cDashes = strWord.startsWith(u"--") ? 2 : 1;
            ParseParam(strWord.mid(cDashes), TRUE, bLast);
        } else {
            ParseParam(strWord, FALSE, bLast);
        }
    }
}

void CCommandLineInfo::ParseParam(const QString& strParam, BOOL bFlag, BOOL bLast)
{
    if (bFlag) {
        if (strParam == u"p" || strParam == u"print") {
            m_bPrint = true;
        } else if (strParam == u"pt" || strParam == u"print-to") {
            m_bPrintTo = true;
        } else if (m_strError.isEmpty()) {
            m_strError = strParam;
        }
    } else if (m_strFileName.isEmpty()) {
        m_strFileName = strParam;
    } else if (m_bPrintTo) {
        // After the file: the printer, its driver and its port.
        for (QString* pWord : {&m_strPrinterName, &m_strDriverName, &m_strPortName}) {
            // The first empty name takes the word, so the order of the words decides; a fourth is
            // dropped.
            if (pWord->isEmpty()) {
                *pWord = strParam;
                break;
            }
        }
    }
    ParseLast(bLast);
}

void CCommandLineInfo::ParseLast(BOOL bLast)
{
    if (!bLast)
        return;
    if (m_strFileName.isEmpty())
        m_nShellCommand = FileNew;
    else if (m_bPrintTo)
        m_nShellCommand = FilePrintTo;
    else if (m_bPrint)
        m_nShellCommand = FilePrint;
    else
        m_nShellCommand = FileOpen;
}
