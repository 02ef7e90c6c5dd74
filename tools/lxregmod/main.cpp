// lxregmod: registers message-handler modules with the COM-like library (under
// HKEY_CLASSES_ROOT of $LEXVAN_ROOT when it is set), and removes them again.
#include "platform/com/ClassRegistry.h"
#include "platform/base/GuidText.h"
#include "platform/base/ToolOptions.h"
#include "platform/base/Utf16.h"
#include "platform/base/WinError.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// Adds or removes the registry record that makes a module the in-process server of a COM class.
// main takes the command off the arguments and hands the rest to Register or Unregister, which
// check them and arrive at a CLSID before they change the registry. Errors are not thrown: Usage
// and Failed print a message and return the exit status, which each caller passes on.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;   // no such module or class, or a registry call failed

constexpr char kUsage[] =
    "usage: lxregmod register MODULE --clsid {CLSID} [--progid PROGID]\n"
    "       lxregmod unregister {CLSID}|PROGID\n"
    "       lxregmod --help | --version\n"
    "\n"
    "register   records MODULE (a shared library exporting LxCreateInstance; a relative\n"
    "           path is taken from the current folder) as the in-process server of the\n"
    "           class CLSID, and PROGID as the class's name, replacing what the class had\n"
    "unregister removes the class's registration and the ProgID that names it\n"
    "\n"
    "CLSID   a GUID in braces, e.g. {508527AC-33ED-4AD0-9334-146606C2C450}\n"
    "PROGID  1 to 39 letters, digits and periods, starting with a letter, e.g. Lexvan.SampleHandler\n"
    "The registry is the one under $LEXVAN_ROOT/registry when LEXVAN_ROOT is set.\n"
    "Exit status: 0 done, 1 no such module or class or the registry call failed, 2 bad usage.\n";

const CToolOptions kOptions("lxregmod", kUsage);

int Usage(const std::string& strError) { return kOptions.UsageError(strError); }

int Failed(const std::string& strWhat, LONG l)
{
    std::fprintf(stderr, "lxregmod: %s: %s\n", strWhat.c_str(), ErrorWordsWithNumber(static_cast<DWORD>(l)).c_str());
    return kExitFailed;
}

// On false clsid must not be used, since either conversion may have failed.
bool ParseClsid(const std::string& text, CLSID& clsid)
{
    std::u16string w;
    return Utf8ToUtf16Strict(text, w) && CLSIDFromString(w.c_str(), &clsid) == S_OK;
}

int Register(const std::vector<std::string>& args)
{
    std::string strModule, strClsid, strProgID;
    for (size_t i = 0; i < args.size(); ++i) {
        // The next argument is taken as the value even if it starts with dashes, and a repeated
        // option replaces the earlier value. Options may stand before or after MODULE.
        if (args[i] == "--clsid" && i + 1 < args.size())
            strClsid = args[++i];
        else if (args[i] == "--progid" && i + 1 < args.size())
            strProgID = args[++i];
        else if (args[i] == "--clsid" || args[i] == "--progid")
            return Usage(args[i] + " needs a value");
        else if (const std::optional<int> status = kOptions.Answer(args[i]))
            return *status;
        else if (strModule.empty() && !args[i].empty())
            strModule = args[i];
        else
            return Usage("unexpected argument " + args[i]);
    }
    CLSID clsid;
    if (strModule.empty() || strClsid.empty())
        return Usage("register needs MODULE and --clsid");
    if (!ParseClsid(strClsid, clsid))
        return Usage("not a CLSID in braces: " + strClsid);
    // Stays empty without --progid; otherwise the check below also fills it for the registration.
    std::u16string strProgIDW;
    if (!strProgID.empty() && (!Utf8ToUtf16Strict(strProgID, strProgIDW) || !IsValidProgID(strProgIDW)))
        return Usage("not a valid ProgID: " + strProgID);

    std::error_code ec;
    // The recorded path must not depend on the current folder. From /opt, ./lib/../mod.so becomes
    // /opt/mod.so; this works on the text alone and resolves no links. With ec a failure is
    // reported here instead of thrown.
    std::string strPath = std::filesystem::absolute(strModule, ec).lexically_normal().string();
    // The keyword struct is needed because a function has the same name. stat follows links, so a
    // link to a regular file is accepted, while a folder is refused.
    struct stat st {};
    if (ec || stat(strPath.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return Failed(strModule, ERROR_MOD_NOT_FOUND);
    if (LONG l = RegisterInprocServer(clsid, strPath, strProgIDW); l != ERROR_SUCCESS)
        return Failed("register " + strClsid, l);
    return kExitOk;
}

int Unregister(const std::vector<std::string>& args)
{
    if (args.size() != 1)
        return Usage("unregister needs one CLSID or ProgID");
    if (const std::optional<int> status = kOptions.Answer(args[0]))
        return *status;
    CLSID clsid;
    // The opening brace alone decides how the argument is read; a malformed CLSID is not tried as
    // a ProgID.
    if (args[0].starts_with('{')) {
        if (!ParseClsid(args[0], clsid))
            return Usage("not a CLSID in braces: " + args[0]);
    } else {
        std::u16string w;
        if (!Utf8ToUtf16Strict(args[0], w) || !IsValidProgID(w))
            return Usage("not a valid ProgID: " + args[0]);
        // Removal works by CLSID, so a ProgID is first looked up; one that is not registered ends
        // here with status 1.
        if (HRESULT hr = CLSIDFromProgID(w.c_str(), &clsid); hr != S_OK)
            return Failed(args[0], hr);
    }
    if (LONG l = UnregisterInprocServer(clsid); l != ERROR_SUCCESS)
        return Failed("unregister " + args[0], l);
    return kExitOk;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty())
        return Usage("no command");
    if (const std::optional<int> status = kOptions.Answer(args[0]))
        return *status;
    // A copy, because the erase below moves the next argument into args[0].
    std::string strCommand = args[0];
    args.erase(args.begin());
    if (strCommand == "register")
        return Register(args);
    if (strCommand == "unregister")
        return Unregister(args);
    return Usage("unknown command " + strCommand);
}
