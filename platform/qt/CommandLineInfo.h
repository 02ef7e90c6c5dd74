// The framework's reading of a program's command line: what the program is asked to do at
// start (ParseCommandLine fills it, CWinApp::ProcessShellCommand does it).
//
// The words, after Qt has taken its own options: a file name (the first word that is not an
// option; a later one is ignored) opens that file; "-p" or "--print" with a file prints it;
// "-pt" or "--print-to" with a file, then a printer, driver and port, prints it there; "--" ends the
// options, so that a file whose name starts with '-' can be named. Any other word starting
// with '-' is an error (GetError names it). '/' starts a path on Linux, never an option.
#pragma once

#include "platform/base/WinTypes.h"

#include <QString>
#include <QStringList>

class CCommandLineInfo {
public:
    enum ShellCommand { FileNew, FileOpen, FilePrint, FilePrintTo, FileNothing };

    CCommandLineInfo() = default;
    virtual ~CCommandLineInfo() = default;

    // One word: bFlag when it is an option (given without its leading dashes), bLast for the
    // last word.
    virtual void ParseParam(const QString& strParam, BOOL bFlag, BOOL bLast);

    // Reads the words (the program's name first, as QCoreApplication::arguments gives them).
    void ParseWords(const QStringList& astrWords);

    // The option that was not understood; empty when every word was.
    const QString& GetError() const { return m_strError; }

    ShellCommand m_nShellCommand = FileNew;
    QString m_strFileName;
    QString m_strPrinterName;
    QString m_strDriverName;
    QString m_strPortName;

private:
    void ParseLast(BOOL bLast);

    bool m_bPrint = false;
    bool m_bPrintTo = false;
    QString m_strError;
};
